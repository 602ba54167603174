/*
 * Checks the Windows command-line helpers: quote_argument against a table of expected quotings,
 * and build_command_line fed back through split_command_line. A round trip passes only if the
 * split gives the program name followed by exactly the original arguments. Fixed hard cases are
 * tested together with 2000 lists from a seeded generator, so any failure repeats on every run.
 */
#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/command_line.h"

namespace velocis {
namespace {

using ::testing::ElementsAre;

struct QuoteCase {
  std::string arg;
  std::string quoted;
};

TEST(QuoteArgument, FollowsTheWindowsRules) {
  // Only an empty argument or one holding a space or tab is wrapped in quotes. Backslashes are
  // doubled only where a quote follows them: a literal quote, or the closing quote added by
  // wrapping, as in `C:\my dir\` ending with two backslashes.
  const QuoteCase cases[] = {
      {"plain", "plain"},
      {"", R"("")"},
      {"two words", R"("two words")"},
      {"tab\there", "\"tab\there\""},
      {R"(say"hi")", R"(say\"hi\")"},
      {R"(C:\dir\)", R"(C:\dir\)"},
      {R"(C:\my dir\)", R"("C:\my dir\\")"},
      {R"(a\"b)", R"(a\\\"b)"},
      {R"(a\\b)", R"(a\\b)"},
      {"\"", R"(\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_argument(c.arg), c.quoted) << c.arg;
}

TEST(SplitCommandLine, GivesBackWhatBuildCommandLineQuoted) {
  std::vector<std::vector<std::string>> lists = {
      {},
      {""},
      {"", ""},
      {"a b", "c"},
      {R"(Checkpoint-Computer -Description "Velocis before optimizing")"},
      {R"("quoted" 'single' trailing\)", R"(C:\Program Files\)", "\\\\server\\share"},
      {"ünïcødé 名前", "\t", " "},
  };
  // A deterministic spread of hostile lists: quotes, backslash runs, blanks, empties.
  std::mt19937 random(7);
  // The escaped literal holds three backslashes, so backslash runs before quotes come up often.
  // Picks are by byte, so the bytes of é can land alone and the round trip must still keep them.
  const std::string alphabet = "ab \t\"\\\\\\é";
  for (int i = 0; i < 2000; ++i) {
    // Each list has 0 to 4 arguments and each argument 0 to 7 bytes, so empty lists and empty
    // arguments both occur.
    std::vector<std::string> args(random() % 5);
    for (auto& arg : args)
      for (int n = random() % 8; n > 0; --n) arg += alphabet[random() % alphabet.size()];
    lists.push_back(args);
  }
  for (const auto& args : lists) {
    auto split = split_command_line(build_command_line("tool.exe", args));
    // ASSERT leaves the test here, so front() is never called on an empty result.
    ASSERT_FALSE(split.empty());
    EXPECT_EQ(split.front(), "tool.exe");
    EXPECT_EQ(std::vector<std::string>(split.begin() + 1, split.end()), args) << build_command_line("tool.exe", args);
  }
}

TEST(SplitCommandLine, ReadsDoubledQuotesInsideQuotesAsOneQuote) {
  EXPECT_THAT(split_command_line(R"(x.exe "a""b" c)"), ElementsAre("x.exe", "a\"b", "c"));
  // Two backslashes before a quote become one backslash, and the quote still opens or closes the
  // quoted part, so `a b` stays one argument.
  EXPECT_THAT(split_command_line(R"("C:\Program Files\x.exe" \\"a b\\")"),
              ElementsAre(R"(C:\Program Files\x.exe)", R"(\a b\)"));
}

}  // namespace
}  // namespace velocis
