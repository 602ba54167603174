// Our quoting against the real decoder: 100,000 random argument lists run through run_hidden
// to argv-echo, whose CommandLineToArgvW gives them back. A process start costs tens of
// milliseconds under Wine, so each run carries as many lists as fit in one command line,
// split by a separator argument that no generated argument can equal; the quoting of each
// argument does not depend on its neighbours.
#include <windows.h>

#include <gtest/gtest.h>

#include <random>

#include "base/paths.h"
#include "engine/runner.h"
#include "base/text.h"
#include "platform/platform.h"

namespace velocis {
namespace {

constexpr std::size_t list_count = 100000;
// CreateProcessW takes 32,767 UTF-16 units; UTF-8 bytes are never fewer than those.
constexpr std::size_t line_budget = 30000;
const std::string separator = "<velocis-next-list>";

// Quotes, runs of backslashes, spaces, tabs, letters and characters outside ASCII (two-, three-
// and four-byte UTF-8, the last a surrogate pair in UTF-16).
std::string random_argument(std::mt19937& random) {
  static const std::vector<std::string> pieces = {"\"", "\\", "\\\\", "\\\\\\", " ",  "\t", "a",    "Z",    "9", "-",
                                                  "/",  "'",  "é",    "ß",      "名", "😀", "\"\"", "\\\"", "%", "^"};
  std::string arg;
  for (auto n = random() % 9; n > 0; --n) arg += pieces[random() % pieces.size()];  // empty one time in nine
  return arg;
}

TEST(QuotingOnWindows, RandomArgumentListsComeBackFromTheRealDecoder) {
  auto opened = open_platform({});
  ASSERT_TRUE(opened);
  auto echo = join_path(parent_path(opened->environment->executable_path().value()), "argv-echo.exe");

  std::mt19937 random(20261215);
  std::size_t sent = 0, runs = 0, mismatches = 0;
  while (sent < list_count) {
    std::vector<std::vector<std::string>> lists;
    std::vector<std::string> args;
    std::size_t length = echo.size();
    while (sent + lists.size() < list_count) {
      std::vector<std::string> list(random() % 7);
      for (auto& arg : list) arg = random_argument(random);
      std::size_t extra = separator.size() + 1;
      for (const auto& arg : list) extra += quote_argument(arg).size() + 1;
      if (length + extra > line_budget) break;
      length += extra;
      if (!lists.empty()) args.push_back(separator);
      args.insert(args.end(), list.begin(), list.end());
      lists.push_back(std::move(list));
    }
    auto run = run_hidden(*opened->launcher, echo, args);
    ASSERT_TRUE(run) << run.error();
    auto echoed = parse_json(run->stdout_text);
    ASSERT_TRUE(echoed) << run->stdout_text;
    std::vector<std::vector<std::string>> back(1);
    for (const auto& arg : *echoed) {
      if (arg == separator)
        back.emplace_back();
      else
        back.back().push_back(arg.get<std::string>());
    }
    ASSERT_EQ(back.size(), lists.size()) << "run " << runs;
    for (std::size_t k = 0; k < lists.size(); ++k) {
      if (back[k] == lists[k]) continue;
      if (++mismatches <= 5) ADD_FAILURE() << "list came back different: " << build_command_line(echo, lists[k]);
    }
    sent += lists.size();
    ++runs;
  }
  std::printf("quoting: %zu lists in %zu runs, %zu mismatches\n", sent, runs, mismatches);
  RecordProperty("runs", static_cast<int>(runs));
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
}  // namespace velocis
