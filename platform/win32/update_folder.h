#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/launcher.h"

namespace velocis::win32 {

// %ProgramData%\Velocis\Updates, where a verified update package waits for msiexec. Velocis
// runs elevated and msiexec opens the package by name after the signature check, so no program
// of the user may be able to change the folder: %ProgramData% is the known folder (not the
// variable, which the user's environment may redefine); each level is created with owner
// Administrators and a protected DACL of Administrators and SYSTEM only; a level that exists
// already is used only when it is a plain folder owned by Administrators or SYSTEM, and gets
// that DACL again.
Result<std::string> prepare_update_folder();

// The package file in that folder (ProcessLauncher::create_update_file).
OsResult<std::unique_ptr<HeldFile>> create_update_file(std::string_view path, std::string_view bytes);

}  // namespace velocis::win32
