#pragma once

#include <memory>

#include "app/app_state.h"

namespace velocis {

// Loads the persisted state into a new AppState and starts the boost watcher. A damaged
// snapshots.json fails it, leaving the file untouched. `updates` is the shell's updater, behind
// the update_check and update_install commands (none: they answer that there is none).
Result<std::unique_ptr<AppState>> setup(Platform platform, std::shared_ptr<EventSink> events,
                                        std::unique_ptr<UpdateService> updates = nullptr);

// What the program prints and shows when start-up fails.
std::string startup_failure_text(std::string_view setup_error);

}  // namespace velocis
