// PresentMon in memory: records each run (the program, then its arguments), writes a frame log
// at the path after --output_file and says `stderr_text`. The log is `log` when set, else
// `frames` frames of `ms` for the process after --process_name; `during` runs first (to hold
// a test in progress).
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/runner.h"
#include "platform/file_system.h"

namespace velocis::fakes {

class FakePresentMon final : public CommandRunner {
 public:
  explicit FakePresentMon(FileSystem& files) : files_(files) {}
  std::vector<std::vector<std::string>> calls;
  int runs = 0;
  std::optional<std::string> log;
  int frames = 10;
  std::string ms = "16";
  bool writes_log = true;  // false: PresentMon ends without a log
  std::string stderr_text;
  bool startable = true;
  std::function<void()> during;

  Result<RunOutput> run(std::string_view program, std::span<const std::string> args) override {
    std::vector<std::string> call{std::string(program)};
    call.insert(call.end(), args.begin(), args.end());
    calls.push_back(call);
    ++runs;
    if (!startable) return fail("The system cannot find the file specified. (os error 2)");
    if (during) during();
    if (!writes_log) return RunOutput{"", stderr_text, 0};
    (void)files_.write_file(after(args, "--output_file"), log ? *log : generated(after(args, "--process_name")));
    return RunOutput{"", stderr_text, 0};
  }

 private:
  static std::string after(std::span<const std::string> args, std::string_view flag) {
    auto it = std::find(args.begin(), args.end(), flag);
    return it == args.end() || it + 1 == args.end() ? std::string() : *(it + 1);
  }
  std::string generated(const std::string& process) const {
    std::string out = "Application,SwapChainAddress,MsBetweenPresents\n";
    for (int i = 0; i < frames; ++i) out += process + ",0x1," + ms + "\n";
    return out;
  }
  FileSystem& files_;
};

}  // namespace velocis::fakes
