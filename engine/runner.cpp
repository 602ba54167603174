#include "engine/runner.h"

#include "engine/text.h"

namespace velocis {

std::string quote_argument(std::string_view arg) {
  bool wrap = arg.empty() || arg.find_first_of(" \t") != std::string_view::npos;
  std::string out;
  out.reserve(arg.size() + 2);
  if (wrap) out += '"';
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  // Backslashes before the closing quote are doubled; elsewhere they stand as they are.
  out.append(wrap ? backslashes * 2 : backslashes, '\\');
  if (wrap) out += '"';
  return out;
}

std::string build_command_line(std::string_view program, std::span<const std::string> args) {
  std::string line = program.find_first_of(" \t") != std::string_view::npos
                         ? "\"" + std::string(program) + "\""
                         : std::string(program);
  for (const auto& arg : args) {
    line += ' ';
    line += quote_argument(arg);
  }
  return line;
}

std::vector<std::string> split_command_line(std::string_view line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  // The program name: up to the next quote when quoted, else up to white space; no escapes.
  std::string program;
  if (i < line.size() && line[i] == '"') {
    ++i;
    while (i < line.size() && line[i] != '"') program += line[i++];
    if (i < line.size()) ++i;
  } else {
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') program += line[i++];
  }
  args.push_back(std::move(program));

  auto blank = [&](std::size_t k) { return line[k] == ' ' || line[k] == '\t'; };
  while (true) {
    while (i < line.size() && blank(i)) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || !blank(i))) {
      if (line[i] == '\\') {
        std::size_t run = 0;
        while (i < line.size() && line[i] == '\\') { ++run; ++i; }
        if (i < line.size() && line[i] == '"') {
          arg.append(run / 2, '\\');
          if (run % 2 == 1) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(run, '\\');
        }
        continue;
      }
      if (line[i] == '"') {
        ++i;
        // Inside quotes, a doubled quote stands for one literal quote.
        if (quoted && i < line.size() && line[i] == '"') {
          arg += '"';
          ++i;
        } else {
          quoted = !quoted;
        }
        continue;
      }
      arg += line[i++];
    }
    args.push_back(std::move(arg));
  }
  return args;
}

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
