#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/events.h"
#include "app/updates.h"
#include "engine/boost.h"
#include "engine/catalog.h"
#include "base/guarded.h"
#include "engine/monitor.h"
#include "engine/runner.h"
#include "engine/tweaks.h"
#include "platform/platform.h"

namespace velocis {

// The one state shared by every command and the boost watcher. Each field has its own lock;
// no code holds two of them at once, except boost_config then boost_state (in that order).
struct AppState {
  std::string data_dir;  // never changes during a run
  Platform platform;
  std::unique_ptr<CommandRunner> runner;  // run_hidden over the platform's launcher
  std::shared_ptr<EventSink> events;

  Guarded<SnapshotStore> store;  // held for a whole apply walk
  Guarded<bool> restore_point_made{false};
  // Windows takes tens of seconds for a point and the frequency is held at 0 meanwhile: the
  // window waits for this to drop to 0 before it closes.
  std::atomic<int> restore_points_in_progress{0};
  Guarded<std::optional<PcClass>> pc_class;  // from the latest system_scan; Mid until then
  Guarded<MonitorSampler> monitor;           // the live monitor's sampler, primed at setup
  std::atomic<bool> fps_running{false};
  Guarded<BoostConfig> boost_config;
  Guarded<BoostStateFile> boost_state;     // with the path of boost-state.json
  std::mutex fps_history;                  // the writers of fps-results.json take turns
  std::unique_ptr<UpdateService> updates;  // the shell's, given at setup
  std::atomic<bool> update_installing{false};

  // Declared last so that it stops first: the watcher uses the fields above.
  std::unique_ptr<BoostWatcher> boost_watcher;
};

}  // namespace velocis
