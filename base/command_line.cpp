/*
 * Converts between an argument list and one Windows command line in the quoting that
 * CommandLineToArgvW undoes: quote_argument and build_command_line write it, and
 * split_command_line reads it back. Backslashes are special only when a run of them reaches a
 * quote, so both directions count a whole run before deciding what it means.
 */
#include "base/command_line.h"

namespace velocis {

std::string quote_argument(std::string_view arg) {
  // An empty argument must be wrapped, else it would vanish from the line; it becomes a pair of
  // quotes.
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
      // A run before a quote is doubled, plus one to escape the quote itself: one backslash then a
      // quote is written as three backslashes and the quote.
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
  std::string line = program.find_first_of(" \t") != std::string_view::npos ? "\"" + std::string(program) + "\""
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
    // An unclosed quote runs the program name to the end of the line.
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
    // White space ends an argument only outside quotes, so a"b c"d reads as the single argument ab
    // cd.
    while (i < line.size() && (quoted || !blank(i))) {
      if (line[i] == '\\') {
        std::size_t run = 0;
        while (i < line.size() && line[i] == '\\') {
          ++run;
          ++i;
        }
        // Half the run survives as backslashes; an odd run also makes the quote literal. Three
        // backslashes and a quote give one backslash and a quote; two give one backslash, and the
        // quote then toggles quoting.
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

}  // namespace velocis
