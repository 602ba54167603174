// Windows command lines: the arguments (the input split at NUL bytes, which no argument can hold)
// quoted into one line and split by CommandLineToArgvW's rules come back as they were. The first
// byte picks a program path with or without a space.
#include <string>
#include <vector>

#include "engine/runner.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string program = data[0] % 2 == 0 ? "C:\\Windows\\System32\\tool.exe" : "C:\\Program Files\\Tool\\tool.exe";
  std::vector<std::string> args;
  auto text = fuzz_text(data + 1, size - 1);
  if (!text.empty()) {
    std::size_t start = 0;
    while (true) {
      auto nul = text.find('\0', start);
      args.emplace_back(text.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
      if (nul == std::string_view::npos) break;
      start = nul + 1;
    }
  }
  auto line = velocis::build_command_line(program, args);
  auto back = velocis::split_command_line(line);
  std::vector<std::string> expected{program};
  expected.insert(expected.end(), args.begin(), args.end());
  FUZZ_CHECK(back == expected);
  return 0;
}
