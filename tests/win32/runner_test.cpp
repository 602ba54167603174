// run_hidden against real Windows processes (under Wine): CreateProcessW, the two pipes, the
// quoting that CommandLineToArgvW undoes in the child.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/runner.h"
#include "base/paths.h"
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

// Velocis runs elevated: a tool planted in its own folder or in the current folder must not run.
TEST_F(RunHiddenOnWindows, BareNamesAreFoundOnPathOnly) {
  auto folder = platform.environment->temp_folder().value() + "\\velocis-path-" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(platform.files->create_directories(folder));
  auto own = join_path(parent_path(echo), "velocis-planted.exe");
  auto here = join_path(folder, "velocis-planted.exe");
  auto bytes = platform.files->read_file(echo).value();
  ASSERT_TRUE(platform.files->write_file(own, bytes));
  ASSERT_TRUE(platform.files->write_file(here, bytes));
  std::wstring wfolder(folder.begin(), folder.end());
  wchar_t previous_dir[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous_dir);
  SetCurrentDirectoryW(wfolder.c_str());

  auto planted = run_hidden(*platform.launcher, "velocis-planted.exe", {});
  EXPECT_FALSE(planted);
  if (!planted) {
    EXPECT_THAT(planted.error(), EndsWith("(os error 2)"));
  }

  // The same program in a folder of PATH is found.
  std::wstring path(32767, L'\0');
  path.resize(GetEnvironmentVariableW(L"PATH", path.data(), 32767));
  SetEnvironmentVariableW(L"PATH", (path + L";" + wfolder).c_str());
  auto found = run_hidden(*platform.launcher, "velocis-planted.exe", {});
  EXPECT_TRUE(found) << (found ? "" : found.error());

  SetEnvironmentVariableW(L"PATH", path.c_str());
  SetCurrentDirectoryW(previous_dir);
  (void)platform.files->delete_file(own);
  (void)platform.files->delete_file(here);
  RemoveDirectoryW(wfolder.c_str());
}

}  // namespace
}  // namespace velocis
