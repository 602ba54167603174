#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/update_files.h"

namespace velocis::win32 {

// %ProgramData%\Velocis\Updates, where a verified update package waits for msiexec. Velocis
// runs elevated and msiexec opens the package by name after the signature check, so no program
// of the user may be able to change the folder: %ProgramData% is the known folder (not the
// variable, which the user's environment may redefine); each level is created with owner
// Administrators and a protected DACL of Administrators and SYSTEM only; a level that exists
// already is used only when it is a plain folder owned by Administrators or SYSTEM, and gets
// that DACL again.
Result<std::string> prepare_update_folder();

// %ProgramData%\Velocis\WebView2\<user_sid>: the browser's data folder. The runtime runs its
// browser as the desktop user at medium integrity even when Velocis is elevated, so that user
// needs the folder too: the last level gives full control to Administrators, SYSTEM and that user
// only; the levels above are made and checked as the update folder's are.
Result<std::string> prepare_webview_data_folder(std::string_view user_sid);

// The account of the person at the desktop, as a SID string (desktop_user.h), whose browser
// uses the data folder; fails with what could not be found, never taking Velocis' own account.
Result<std::string> desktop_user_sid();

// %ProgramData%\Velocis\<name>, made and checked as the update folder is: for a file that an
// elevated program writes by path (PresentMon's frame log). `name` is one plain folder name.
Result<std::string> prepare_admin_folder(std::string_view name);

// FOLDERID_ProgramData, the system's record (the variable is the user's to redefine).
Result<std::string> program_data_folder();

// The package file in that folder (UpdateFiles::create_update_file).
OsResult<std::unique_ptr<HeldFile>> create_update_file(std::string_view path, std::string_view bytes);

}  // namespace velocis::win32
