#include "app/setup.h"

#include "app/boost_watcher.h"

#include "engine/monitor.h"
#include "engine/restore.h"
#include "base/paths.h"
#include "engine/store.h"

namespace velocis {

Result<std::unique_ptr<AppState>> setup(Platform platform, std::shared_ptr<EventSink> events,
                                        std::unique_ptr<UpdateService> updates) {
  auto state = std::make_unique<AppState>();
  state->data_dir = TRY(prepare_data_dir(*platform.files, *platform.environment));
  // A damaged snapshots.json stops start-up and stays as it is, so undo data is never lost; the
  // text says what the user can do about it, and what removing it costs.
  const auto snapshots = join_path(state->data_dir, "snapshots.json");
  auto store =
      load_snapshot_store(*platform.files, snapshots, std::make_shared<SystemRegistryAccess>(*platform.registry),
                          std::make_shared<HiddenRunner>(*platform.launcher));
  if (!store && store.error().starts_with(damaged_file_text(snapshots, "")))
    return fail(store.error() + ". Velocis will not start until " + snapshots +
                " is repaired or removed. Removing it forgets the undo records: the tweaks it lists can then no "
                "longer be reverted.");
  *state->store.lock() = TRY(std::move(store));
  // A restore point that was being made when Velocis last ended left the creation frequency at
  // 0. Putting it back is best effort: a failure here must not keep Velocis from starting.
  if (auto records = left_restore_records(*platform.files, *platform.environment); records && *records) {
    SystemRegistryAccess registry(*platform.registry);
    (void)put_back_recorded_frequency(registry, **records);
  }
  // The boost files fall back to their defaults on any failure.
  *state->boost_config.lock() = load_boost_config(*platform.files, state->data_dir);
  *state->boost_state.lock() = load_boost_state(*platform.files, state->data_dir);
  // Primed now, so that the first sample of the page already has CPU figures.
  *state->monitor.lock() = make_monitor_sampler(*platform.system_info, *platform.gpu);
  state->runner = std::make_unique<HiddenRunner>(*platform.launcher);
  state->platform = std::move(platform);
  state->events = std::move(events);
  state->updates = std::move(updates);
  TRY(start_boost_watcher(*state));
  return state;
}

std::string startup_failure_text(std::string_view setup_error) {
  return "error while running Velocis: error encountered during setup hook: " + std::string(setup_error);
}

}  // namespace velocis
