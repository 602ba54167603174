#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/command_line.h"
#include "base/result.h"
#include "platform/launcher.h"

namespace velocis {

// What one finished run of a tool yields. (`stdout`/`stderr` are macros of the C library,
// hence the suffix.)
struct RunOutput {
  std::string stdout_text;
  std::string stderr_text;
  std::uint32_t status = 0;
};

// Runs a Windows tool; an error only when the tool cannot be started at all.
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  virtual Result<RunOutput> run(std::string_view program, std::span<const std::string> args) = 0;
};

// The quoted command line; refused when the program or an argument holds a NUL character,
// at which Windows would cut the line short. Error: "cannot run {program}: the program or an
// argument contains a NUL character".
Result<std::string> checked_command_line(std::string_view program, std::span<const std::string> args);

// Hidden, output captured (decoded as UTF-8 with U+FFFD for invalid bytes), waits for the end.
Result<RunOutput> run_hidden(ProcessLauncher& launcher, std::string_view program, std::span<const std::string> args);

class HiddenRunner final : public CommandRunner {
 public:
  explicit HiddenRunner(ProcessLauncher& launcher) : launcher_(launcher) {}
  Result<RunOutput> run(std::string_view program, std::span<const std::string> args) override {
    return run_hidden(launcher_, program, args);
  }

 private:
  ProcessLauncher& launcher_;
};

// powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass -Command <script>
// Windows PowerShell 5.1 writes redirected output in the console's OEM code page (CP932 on a
// Japanese PC, whose second bytes can be backslashes); every script starts with this.
inline constexpr std::string_view powershell_utf8_output =
    "[Console]::OutputEncoding = [Text.UTF8Encoding]::new($false); ";

Result<RunOutput> run_powershell(CommandRunner& runner, std::string_view script);

// stdout on exit code 0; otherwise "powercfg {args}: {stderr}{stdout}", both trimmed.
Result<std::string> run_powercfg(CommandRunner& runner, std::span<const std::string> args);

}  // namespace velocis
