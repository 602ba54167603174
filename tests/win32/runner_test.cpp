// run_hidden against real Windows processes (under Wine): CreateProcessW, the two pipes, the
// quoting that CommandLineToArgvW undoes in the child.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/runner.h"
#include "engine/paths.h"
#include "platform/platform.h"

namespace velocis {
namespace {

using ::testing::EndsWith;

class RunHiddenOnWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_platform({});
    ASSERT_TRUE(opened);
    platform = std::move(*opened);
    // The stand-in tool sits beside the test executable.
    echo = join_path(parent_path(platform.environment->executable_path().value()), "argv-echo.exe");
  }
  Platform platform;
  std::string echo;
};

TEST_F(RunHiddenOnWindows, AMissingProgramIsNotFound) {
  auto run = run_hidden(*platform.launcher, "velocis-no-such-tool.exe", {});
  ASSERT_FALSE(run);
  EXPECT_THAT(run.error(), EndsWith("(os error 2)"));
}

TEST_F(RunHiddenOnWindows, ArgumentsArriveAsTheyWereGiven) {
  const std::vector<std::string> args = {"", "two words", R"(say "hi")", R"(C:\dir\)", R"(C:\my dir\)", "tab\tin",
                                         R"($x = "a b"; 'it''s' "C:\d\")", "ünï 名前"};
  auto run = run_hidden(*platform.launcher, echo, args);
  ASSERT_TRUE(run) << run.error();
  Json expected = Json::array();
  for (const auto& a : args) expected.push_back(a);
  EXPECT_EQ(parse_json(run->stdout_text).value(), expected) << run->stdout_text;
  EXPECT_EQ(run->status, 0u);
}

TEST_F(RunHiddenOnWindows, BothStreamsAreDrainedAndTheStatusKept) {
  const std::string args[] = {"--act", "fill", "300000", "err", "ff", "exit", "3"};
  auto run = run_hidden(*platform.launcher, echo, args);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->stdout_text.size(), 300000u);
  EXPECT_EQ(run->stderr_text, std::string(300000, 'e') + "\xEF\xBF\xBD");
  EXPECT_EQ(run->status, 3u);
}

}  // namespace
}  // namespace velocis
