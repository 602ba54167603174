/*
 * Connects the shared state to the engine's boost pass. Each tick builds the seams from the
 * platform, runs one pass under the boost locks and forwards any event it returns to the page;
 * start_boost_watcher installs the periodic thread that drives these ticks.
 */
#include "app/boost_watcher.h"

#include "app/wire.h"

namespace velocis {

BoostContext boost_context(AppState& state) {
  auto windows = state.platform.environment->known_folder(KnownFolder::Windows);
  // Detection is wrapped in a lambda, so the registry and folder walk happens only when a pass
  // calls it.
  auto games = [&state] {
    SystemRegistryAccess registry(*state.platform.registry);
    return detect_installed_games(registry, *state.platform.files, *state.platform.environment);
  };
  return {*state.platform.processes, *state.platform.launcher, *state.platform.files, windows.value_or(""), games};
}

void run_boost_pass(AppState& state, bool& timer_on) {
  auto context = boost_context(state);
  auto event = boost_pass(context, state.boost_config, state.boost_state, timer_on);
  if (event && state.events) state.events->emit(boost_event, to_json(*event));
}

Result<void> start_boost_watcher(AppState& state, std::chrono::milliseconds period) {
  // timer_on belongs to the watcher alone; the pass is its only user.
  auto watcher =
      TRY(BoostWatcher::start([&state, timer_on = false]() mutable { run_boost_pass(state, timer_on); }, period));
  state.boost_watcher = std::move(watcher);
  return {};
}

}  // namespace velocis
