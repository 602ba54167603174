#pragma once

#include <memory>

#include "app/app_state.h"

namespace velocis {

// Loads the persisted state into a new AppState and starts the boost watcher. A damaged
// snapshots.json fails it, leaving the file untouched.
Result<std::unique_ptr<AppState>> setup(Platform platform, std::shared_ptr<EventSink> events);

// What the program prints and shows when start-up fails.
std::string startup_failure_text(std::string_view setup_error);

}  // namespace velocis
