#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/os_error.h"
#include "base/result.h"

namespace velocis {

// What an elevated Velocis says instead of acting on its own account's settings and files,
// which may not be those of the person at the desktop (os_error_text's for no_desktop_user).
inline constexpr std::string_view no_desktop_user_text =
    "the person signed in at the desktop cannot be found (neither the desktop shell's account nor the desktop "
    "session's user can be read), so nothing of theirs was read or changed";

// Who sits at the desktop, decided from what Windows answers (platform/win32/desktop_user asks).
// Elevated with an administrator's password typed over the shoulder, or under Administrator
// Protection, the desktop shell runs as another account than Velocis, and its token may refuse
// to be read even with SeDebugPrivilege; then the desktop session's signed-in user is asked for.
// Velocis' own account is never taken in their place.

struct AccountName {
  std::string domain;
  std::string name;  // empty: nobody is signed in at the desktop session
};

// The questions, asked in this order and only as far as needed.
struct DesktopUserLookups {
  std::function<OsResult<std::string>()> shell_sid;                 // the desktop shell's token's user, "S-1-5-…"
  std::function<OsResult<AccountName>()> session_user;              // WTSUserName and WTSDomainName
  std::function<OsResult<std::string>(const AccountName&)> sid_of;  // LookupAccountNameW
  // HKLM ProfileList\<sid> ProfileImagePath as written (REG_SZ or REG_EXPAND_SZ).
  std::function<OsResult<std::string>(const std::string& sid)> profile_image_path;
  std::string windows_folder;  // GetWindowsDirectoryW: what %SystemRoot% and %SystemDrive% stand for
};

struct DesktopAccount {
  std::string sid;
  // Their profile folder, expanded and checked. From the shell's token it is asked for only
  // where it is used, so it may have failed (ERROR_INVALID_DATA when the record is odd); from
  // the desktop session it is required: without their token it is where their folders are.
  OsResult<std::string> profile;
  bool from_shell = true;  // false: the desktop session's user, whose token Velocis does not hold
};

// The desktop shell's account, else the desktop session's; fails with a text saying what could
// not be found.
Result<DesktopAccount> find_desktop_account(const DesktopUserLookups& lookups);

// ProfileImagePath expanded (only %SystemDrive% and %SystemRoot%, from the Windows folder, never
// from this process's variables) and checked as data: an absolute folder on a drive letter, no
// "." or ".." or empty part, nothing of a device, stream or network path. ERROR_INVALID_DATA else.
OsResult<std::string> profile_folder_of(std::string_view written, std::string_view windows_folder);

}  // namespace velocis
