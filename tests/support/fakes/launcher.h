// A launcher that records the programs it is asked to start instead of starting them, and
// whether the update file (of `files`, when given) was still held at each start.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/launcher.h"
#include "tests/support/fakes/update_files.h"

namespace velocis::fakes {

class RecordingLauncher final : public ProcessLauncher {
 public:
  explicit RecordingLauncher(const WatchedUpdateFiles* files = nullptr) : files_(files) {}

  // (program, command line) per start, taken under `mutex` when another thread starts.
  std::vector<std::pair<std::string, std::string>> started;
  std::vector<bool> held_while_starting;  // per start: was the update file still held?
  std::mutex mutex;

 protected:
  OsResult<RawRun> run_hidden_known(std::string_view, std::string_view) override { return os_fail(2); }
  OsResult<void> start_detached_known(std::string_view program, std::string_view command_line) override {
    std::lock_guard lock(mutex);
    started.emplace_back(program, command_line);
    held_while_starting.push_back(files_ != nullptr && files_->holding());
    return {};
  }

 private:
  const WatchedUpdateFiles* files_;
};

}  // namespace velocis::fakes
