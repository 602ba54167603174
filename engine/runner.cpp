/*
 * Builds and runs Windows tools. checked_command_line refuses a program or argument holding a NUL
 * and otherwise quotes the line. run_hidden starts the tool hidden through the launcher and
 * decodes what it captured. run_powershell and run_powercfg go through any CommandRunner, so tests
 * can swap the runner for the launcher.
 */
#include "engine/runner.h"

#include "base/text.h"

namespace velocis {

Result<std::string> checked_command_line(std::string_view program, std::span<const std::string> args) {
  // Windows ends the command line at a NUL: the rest of the arguments would be lost unseen.
  auto refused = [&] {
    // The program name in the message is cut at its first NUL, so the text shows only what Windows
    // would have seen.
    return fail("cannot run " + decode_utf8_lossy(program.substr(0, program.find('\0'))) +
                ": the program or an argument contains a NUL character");
  };
  if (program.find('\0') != std::string_view::npos) return refused();
  for (const auto& arg : args)
    if (arg.find('\0') != std::string::npos) return refused();
  return build_command_line(program, args);
}

Result<RunOutput> run_hidden(ProcessLauncher& launcher, std::string_view program, std::span<const std::string> args) {
  auto line = TRY(checked_command_line(program, args));
  auto raw = launcher.run_hidden(program, line);
  if (!raw) return fail(raw.error());
  return RunOutput{decode_utf8_lossy(raw->stdout_bytes), decode_utf8_lossy(raw->stderr_bytes), raw->status};
}

Result<RunOutput> run_powershell(CommandRunner& runner, std::string_view script) {
  // The UTF-8 output prefix and the script form one -Command argument, so the encoding is set
  // before the script prints anything.
  const std::string args[] = {"-NoProfile",       "-NonInteractive",
                              "-ExecutionPolicy", "Bypass",
                              "-Command",         std::string(powershell_utf8_output) + std::string(script)};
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
  // The arguments are joined by single spaces: args {"/setactive", "x"} give "powercfg /setactive
  // x: " followed by trimmed stderr, then trimmed stdout with no separator.
  return fail("powercfg " + joined + ": " + std::string(trim_unicode_whitespace(output.stderr_text)) +
              std::string(trim_unicode_whitespace(output.stdout_text)));
}

}  // namespace velocis
