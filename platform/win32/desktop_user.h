#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/os_error.h"
#include "base/result.h"
#include "platform/desktop_user.h"
#include "platform/win32/handles.h"

namespace velocis::win32 {

// What Windows weighs when one program acts on another.
struct Standing {
  std::vector<BYTE> sid;  // the account's SID, as bytes
  DWORD session = 0;
  bool elevated = false;
  DWORD integrity = 0;  // the RID of the mandatory label: 0x2000 medium, 0x3000 high, …
};

// The person at the desktop (platform/desktop_user.h decides who): the account of the desktop
// shell's process (the shell window's, or the taskbar's where no shell window is registered),
// read with SeDebugPrivilege enabled for the lookup; where its token still cannot be read, the
// user signed in at the desktop session (WTSQuerySessionInformationW, LookupAccountNameW) with
// the profile folder HKLM's ProfileList records for them. Velocis elevated with an
// administrator's password (over-the-shoulder) or under Windows 11's Administrator Protection
// runs as another account, whose HKEY_CURRENT_USER and profile are not theirs.
struct DesktopUser {
  std::wstring sid;               // "S-1-5-21-…": their hive's key below HKEY_USERS
  Standing standing;              // the shell token's; from the desktop session: unelevated, medium
  bool is_this_account = false;   // the account Velocis runs as: HKEY_CURRENT_USER is theirs
  UniqueHandle token;             // TOKEN_QUERY | TOKEN_IMPERSONATE of the shell; none from the session
  OsResult<std::string> profile;  // ProfileList's record, expanded and checked
};

// Found when first asked and kept for the process's life (a restarted shell runs as the same
// person; the kept token stays valid); asked again, at most every 5 s, while nobody is found.
// Fails with a text that says what could not be found (the window shows it).
Result<const DesktopUser*> find_desktop_user();

// The same for the seams: win_error::no_desktop_user when nobody is found.
OsResult<const DesktopUser*> desktop_user();

// The user signed in at the session Velocis runs in (the console's, or a remote desktop's), by
// name, SID and profile: what is asked when the shell's token cannot be read.
OsResult<AccountName> session_user();
OsResult<std::string> sid_of_account(const AccountName& account);
OsResult<std::string> profile_image_path(const std::string& sid);

// Runs `work` on this thread with SeDebugPrivilege enabled (open any process and its token, as
// OpenProcess documents for it), on a copy of the process's token that only this thread wears
// and puts off after, so that no other thread, and no later call, holds the privilege enabled.
// `work` runs without it where it cannot be enabled.
void with_debug_privilege(const std::function<void()>& work);

// What a token's account may do: its SID, session, elevation and integrity; nullopt when the
// token cannot be read.
std::optional<Standing> standing_of(HANDLE token);

// True when a program standing as `desktop` could end or re-prioritise `process` (opened with
// PROCESS_QUERY_LIMITED_INFORMATION) itself: the process runs as that account, in its session,
// is not elevated unless `desktop` is (as with UAC off), and its integrity level is at most
// `desktop`'s. False when the process's token cannot be read.
bool within_reach_of(const Standing& desktop, HANDLE process);
// The same with a token's standing; false when it cannot be read.
bool within_reach_of(HANDLE shell_token, HANDLE process);

// Opens `program` through the desktop's shell view (IShellWindows, the view's
// IShellFolderViewDual, IShellDispatch2::ShellExecute): the shell starts it as the person at the
// desktop, unelevated. Any thread; COM is set up for the call when the thread has none.
OsResult<void> open_through_desktop_shell(std::string_view program, std::string_view folder);

}  // namespace velocis::win32
