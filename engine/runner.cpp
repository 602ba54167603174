#include "engine/runner.h"

#include "base/text.h"

namespace velocis {

Result<RunOutput> run_hidden(ProcessLauncher& launcher, std::string_view program, std::span<const std::string> args) {
  auto raw = launcher.run_hidden(program, build_command_line(program, args));
  if (!raw) return fail(os_error_text(raw.error()));
  return RunOutput{decode_utf8_lossy(raw->stdout_bytes), decode_utf8_lossy(raw->stderr_bytes), raw->status};
}

Result<RunOutput> run_powershell(CommandRunner& runner, std::string_view script) {
  const std::string args[] = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command",
                              std::string(script)};
  return runner.run("powershell.exe", args);
}

Result<std::string> run_powercfg(CommandRunner& runner, std::span<const std::string> args) {
  auto output = TRY(runner.run("powercfg.exe", args));
  if (output.status == 0) return std::move(output.stdout_text);
  std::string joined;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += args[i];
  }
  return fail("powercfg " + joined + ": " + std::string(trim_unicode_whitespace(output.stderr_text)) +
              std::string(trim_unicode_whitespace(output.stdout_text)));
}

}  // namespace velocis
