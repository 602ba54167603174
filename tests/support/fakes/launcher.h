// A launcher that records the programs it is asked to start instead of starting them; the
// update folder and its files are the wrapped launcher's (the simulated PC's or Windows').
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/launcher.h"

namespace velocis::fakes {

class RecordingLauncher final : public ProcessLauncher {
 public:
  explicit RecordingLauncher(ProcessLauncher& inner) : inner_(inner) {}

  // (program, command line) per start, taken under `mutex` when another thread starts.
  std::vector<std::pair<std::string, std::string>> started;
  std::vector<bool> held_while_starting;  // per start: was the update file still held?
  std::mutex mutex;

  OsResult<RawRun> run_hidden(std::string_view, std::string_view) override { return os_fail(2); }
  OsResult<void> start_detached(std::string_view program, std::string_view command_line) override {
    std::lock_guard lock(mutex);
    started.emplace_back(program, command_line);
    held_while_starting.push_back(*holding_);
    return {};
  }
  Result<std::string> update_folder() override { return inner_.update_folder(); }
  OsResult<std::unique_ptr<HeldFile>> create_update_file(std::string_view path, std::string_view bytes) override {
    // Wraps the inner held file to see when it is let go.
    struct Watched final : HeldFile {
      std::unique_ptr<HeldFile> inner;
      std::shared_ptr<bool> holding;
      ~Watched() override { *holding = false; }
    };
    auto inner = TRY(inner_.create_update_file(path, bytes));
    *holding_ = true;
    auto watched = std::make_unique<Watched>();
    watched->inner = std::move(inner);
    watched->holding = holding_;
    return watched;
  }

 private:
  ProcessLauncher& inner_;
  std::shared_ptr<bool> holding_ = std::make_shared<bool>(false);
};

}  // namespace velocis::fakes
