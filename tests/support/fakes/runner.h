// The command runner in memory: every run is recorded (the program in `programs`, its
// arguments in `calls`) and answered by a script of (program, arguments), or by one fixed
// answer. With neither, every run succeeds with no output.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/runner.h"

namespace velocis::fakes {

class ScriptedRunner : public CommandRunner {
 public:
  using Script = std::function<Result<RunOutput>(std::string_view, const std::vector<std::string>&)>;
  explicit ScriptedRunner(Script script = {}) : script_(std::move(script)) {}
  explicit ScriptedRunner(Result<RunOutput> answer) : answer_(std::move(answer)) {}

  Result<RunOutput> run(std::string_view program, std::span<const std::string> args) override {
    std::vector<std::string> list(args.begin(), args.end());
    calls.push_back(list);
    programs.emplace_back(program);
    if (script_) return script_(program, list);
    if (answer_) return *answer_;
    return RunOutput{};
  }
  std::vector<std::vector<std::string>> calls;
  std::vector<std::string> programs;

 private:
  Script script_;
  std::optional<Result<RunOutput>> answer_;
};

}  // namespace velocis::fakes
