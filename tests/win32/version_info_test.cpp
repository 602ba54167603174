// Version resources read through the Windows file seam, and the Startup details built on them.
#include <windows.h>

#include <gtest/gtest.h>

#include "app/setup.h"
#include "base/paths.h"
#include "engine/startup.h"

namespace velocis {
namespace {

class VersionInfoOnWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    platform = std::move(open_platform({}).value());
    exe = platform.environment->executable_path().value();
    folder = join_path(platform.environment->temp_folder().value(),
                       "velocis-version-" + std::to_string(GetCurrentProcessId()));
    ASSERT_TRUE(platform.files->create_directories(folder));
    text = join_path(folder, "notes.txt");
    ASSERT_TRUE(platform.files->write_file(text, "not a program"));
  }
  void TearDown() override {
    (void)platform.files->delete_file(text);
    RemoveDirectoryW(std::wstring(folder.begin(), folder.end()).c_str());
  }
  FileSystem& files() { return *platform.files; }

  Platform platform;
  std::string exe, folder, text;
};

// This test program carries a German string table (tests/win32/version_fixture.rc), not US
// English: the strings come from the translation the file lists.
TEST_F(VersionInfoOnWindows, ReadsTheStringsOfTheListedTranslation) {
  auto info = files().version_info(exe);
  ASSERT_TRUE(info) << os_error_text(info.error());
  EXPECT_EQ(info->company, "Velocis Testwerkstatt M\xC3\xBCller GmbH");
  EXPECT_EQ(info->description, "Velocis Win32-Tests");
}

TEST_F(VersionInfoOnWindows, AFileWithoutOneAndAMissingFileFailWithTheirCodes) {
  // A program built without a version resource, and a file that is no program at all.
  for (const auto& path : {join_path(parent_path(exe), "argv-echo.exe"), text}) {
    auto none = files().version_info(path);
    ASSERT_FALSE(none) << path;
    EXPECT_NE(none.error().code, win_error::file_not_found) << path;
    EXPECT_NE(none.error().code, win_error::path_not_found) << path;
  }
  auto missing = files().version_info(join_path(folder, "gone.exe"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, win_error::file_not_found);
}

TEST_F(VersionInfoOnWindows, StartupDetailsAnswerForEveryKindOfCommand) {
  auto& env = *platform.environment;
  auto details = program_details("\"" + exe + "\" --gtest_list_tests", env, files());
  EXPECT_EQ(details, (ProgramDetails{"Velocis Testwerkstatt M\xC3\xBCller GmbH", "Velocis Win32-Tests", true}));
  EXPECT_EQ(program_details(text, env, files()), (ProgramDetails{std::nullopt, std::nullopt, true}));
  EXPECT_EQ(program_details("\"" + join_path(folder, "gone.exe") + "\" /s", env, files()), ProgramDetails{});
  // Found in the system folder by its bare name, as Windows starts it.
  EXPECT_TRUE(program_details("rundll32.exe shell32.dll,Control_RunDLL", env, files()).exists);
  // Never opened: a share, a pipe, a device path.
  for (const auto& path : {"\\\\localhost\\C$\\windows\\system32\\rundll32.exe", "\\\\.\\pipe\\velocis-test",
                           "\\\\?\\C:\\windows\\system32\\rundll32.exe", "garbage <>|"})
    EXPECT_EQ(program_details(path, env, files()), ProgramDetails{}) << path;
}

}  // namespace
}  // namespace velocis
