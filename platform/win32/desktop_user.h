#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/os_error.h"
#include "platform/win32/handles.h"

namespace velocis::win32 {

// The person at the desktop: the account of the desktop shell's process (the shell window's,
// or the taskbar's where no shell window is registered). Velocis elevated with
// an administrator's password (over-the-shoulder) or under Windows 11's Administrator
// Protection runs as another account, whose HKEY_CURRENT_USER and profile are not theirs.
struct DesktopUser {
  std::wstring sid;              // "S-1-5-21-…": their hive's key below HKEY_USERS
  std::vector<BYTE> token_user;  // TOKEN_USER of their token
  bool is_this_account = false;  // the account Velocis runs as: HKEY_CURRENT_USER is theirs
  UniqueHandle token;            // TOKEN_QUERY | TOKEN_IMPERSONATE: their known folders
};

// Found when first asked and kept for the process's life (a restarted shell runs as the same
// person; the kept token stays valid); asked again, at most every 5 s, while nobody is found. Fails with
// win_error::no_desktop_user when no desktop shell runs.
OsResult<const DesktopUser*> desktop_user();

// True when a program running with `shell_token` (TOKEN_QUERY) could end or re-prioritise
// `process` (opened with PROCESS_QUERY_LIMITED_INFORMATION) itself: the process runs as that
// token's account, in its session, is not elevated unless that token is (as with UAC off), and
// its integrity level is at most that token's. False when either token cannot be read.
bool within_reach_of(HANDLE shell_token, HANDLE process);

// Opens `program` through the desktop's shell view (IShellWindows, the view's
// IShellFolderViewDual, IShellDispatch2::ShellExecute): the shell starts it as the person at the
// desktop, unelevated. Any thread; COM is set up for the call when the thread has none.
OsResult<void> open_through_desktop_shell(std::string_view program, std::string_view folder);

}  // namespace velocis::win32
