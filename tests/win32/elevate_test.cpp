// The restart as administrator's Shell call, on the real shell32 under Wine. Wine asks no one:
// a declined prompt (ERROR_CANCELLED) cannot be played here.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "base/os_error.h"
#include "shell/webview2/elevate.h"

namespace velocis {
namespace {

std::wstring system_file(const wchar_t* name) {
  wchar_t system[MAX_PATH];
  EXPECT_NE(GetSystemDirectoryW(system, MAX_PATH), 0u);
  return std::wstring(system) + L"\\" + name;
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(Elevate, OwnFileIsThisProgramsExe) {
  auto file = own_file();
  ASSERT_TRUE(file) << file.error();
  EXPECT_TRUE(file->ends_with(L"\\velocis_win32_tests.exe"));
  EXPECT_TRUE(exists(*file));
}

// The arguments reach the program as given: it writes the file they name.
TEST(Elevate, RunsTheFileWithItsArgumentsThroughTheRunasVerb) {
  wchar_t temp[MAX_PATH];
  ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring marker = std::wstring(temp) + L"velocis elevate " + std::to_wstring(GetCurrentProcessId());
  DeleteFileW(marker.c_str());
  auto started = run_elevated(system_file(L"cmd.exe"), L"/c echo ran> \"" + marker + L"\"", nullptr);
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(*started);
  // cmd runs on its own; wait for what it writes, with a bound so that a fault cannot hang.
  for (int i = 0; i < 600 && !exists(marker); ++i) Sleep(50);
  EXPECT_TRUE(exists(marker));
  DeleteFileW(marker.c_str());
}

TEST(Elevate, AFileThatIsNotThereIsAnErrorWithTheSystemsText) {
  auto started = run_elevated(system_file(L"velocis-no-such-program.exe"), L"", nullptr);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), os_error_text(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace velocis
