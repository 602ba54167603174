// How the person at the desktop is found (platform/win32/desktop_user), call by call under Wine:
// the privilege that opens another account's shell, and the desktop session's user with their
// SID and the profile folder the machine records for them. Wine runs one account, so both ways
// name the account of this test.
#include <windows.h>
#include <sddl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/platform.h"
#include "platform/win32/desktop_user.h"
#include "platform/win32/handles.h"
#include "platform/win32/win32.h"

namespace velocis {
namespace {

// SE_PRIVILEGE_ENABLED and the rest of the privilege's attributes in `token`; nullopt when the
// token lacks it.
std::optional<DWORD> debug_privilege(HANDLE token) {
  LUID debug{};
  if (!LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &debug)) return std::nullopt;
  DWORD size = 0;
  GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size)) return std::nullopt;
  const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
  for (DWORD i = 0; i < privileges->PrivilegeCount; ++i)
    if (privileges->Privileges[i].Luid.LowPart == debug.LowPart &&
        privileges->Privileges[i].Luid.HighPart == debug.HighPart)
      return privileges->Privileges[i].Attributes;
  return std::nullopt;
}

std::optional<DWORD> process_debug_privilege() {
  win32::UniqueHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out())) return std::nullopt;
  return debug_privilege(token.get());
}

bool thread_has_token() {
  win32::UniqueHandle token;
  return OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, token.out()) != FALSE;
}

std::string own_sid() {
  win32::UniqueHandle token;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out()));
  auto standing = win32::standing_of(token.get());
  if (!standing) return "";
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(standing->sid.data(), &text)) return "";
  std::string out = win32::narrow(text);
  LocalFree(text);
  return out;
}

// Enabled on the thread only, for the call only: the process's token is as it was, and the
// thread wears no token after.
TEST(DesktopUserOnWindows, SeDebugPrivilegeIsEnabledForTheLookupOnlyAndOnThisThreadOnly) {
  auto before = process_debug_privilege();
  if (!before) GTEST_SKIP() << "this account holds no SeDebugPrivilege";
  ASSERT_FALSE(thread_has_token());
  std::optional<DWORD> during, process_during;
  win32::with_debug_privilege([&] {
    win32::UniqueHandle token;
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, token.out())) during = debug_privilege(token.get());
    process_during = process_debug_privilege();
    SetLastError(ERROR_ACCESS_DENIED);
  });
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));  // the work's error reaches its caller
  ASSERT_TRUE(during.has_value());
  EXPECT_TRUE(*during & SE_PRIVILEGE_ENABLED);
  EXPECT_EQ(process_during, before);
  EXPECT_FALSE(thread_has_token());
  EXPECT_EQ(process_debug_privilege(), before);

  // The lookup itself leaves the same.
  auto user = win32::find_desktop_user();
  ASSERT_TRUE(user) << user.error();
  EXPECT_FALSE(thread_has_token());
  EXPECT_EQ(process_debug_privilege(), before);
}

// What is asked when the shell's token cannot be read, each call against Wine's: the desktop
// session's user is this account, by name and SID, and ProfileList records their profile.
TEST(DesktopUserOnWindows, TheDesktopSessionsUserIsNamedResolvedAndHasTheProfileOnRecord) {
  auto session = win32::session_user();
  ASSERT_TRUE(session) << os_error_text(session.error());
  wchar_t name[256];
  DWORD size = 256;
  ASSERT_TRUE(GetUserNameW(name, &size));
  EXPECT_TRUE(ascii_iequals(session->name, win32::narrow(name))) << session->name;
  EXPECT_FALSE(session->domain.empty());

  auto sid = win32::sid_of_account(*session);
  ASSERT_TRUE(sid) << os_error_text(sid.error());
  EXPECT_EQ(*sid, own_sid());

  auto written = win32::profile_image_path(*sid);
  ASSERT_TRUE(written) << os_error_text(written.error());
  wchar_t windows[MAX_PATH + 1];
  ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH + 1), 0u);
  auto profile = profile_folder_of(*written, win32::narrow(windows));
  ASSERT_TRUE(profile) << *written;
  auto shell = win32::find_desktop_user();
  ASSERT_TRUE(shell) << shell.error();
  EXPECT_TRUE(ascii_iequals(win32::narrow((*shell)->sid), *sid));
  EXPECT_TRUE((*shell)->token);  // Wine's shell's token is read: the same account
  ASSERT_TRUE((*shell)->profile) << os_error_text((*shell)->profile.error());
  EXPECT_TRUE(ascii_iequals(*(*shell)->profile, *profile)) << *(*shell)->profile;
}

// Found without their token, the person at the desktop stands as an unelevated program of theirs
// at medium integrity: this elevated test process is beyond their reach, so a boost would
// neither end nor re-prioritise it for them.
TEST(DesktopUserOnWindows, WithoutTheirTokenAnElevatedProcessIsBeyondTheirReach) {
  win32::UniqueHandle token;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out()));
  auto own = win32::standing_of(token.get());
  ASSERT_TRUE(own);
  if (!own->elevated) GTEST_SKIP() << "this process is not elevated";
  EXPECT_TRUE(win32::within_reach_of(*own, GetCurrentProcess()));
  win32::Standing from_session{own->sid, own->session, false, 0x2000};
  EXPECT_FALSE(win32::within_reach_of(from_session, GetCurrentProcess()));
  EXPECT_FALSE(win32::within_reach_of(win32::Standing{}, GetCurrentProcess()));
}

TEST(DesktopUserOnWindows, ANameOfNoAccountOrOfAGroupIsNobodysDesktop) {
  auto session = win32::session_user();
  ASSERT_TRUE(session) << os_error_text(session.error());
  EXPECT_EQ(win32::sid_of_account({session->domain, "velocis-nobody-by-this-name"}).error().code,
            static_cast<std::uint32_t>(ERROR_NONE_MAPPED));
  EXPECT_EQ(win32::sid_of_account({"BUILTIN", "Administrators"}).error().code,
            static_cast<std::uint32_t>(ERROR_NONE_MAPPED));
  EXPECT_EQ(win32::profile_image_path("S-1-5-21-1-2-3-999999").error().code,
            static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace velocis
