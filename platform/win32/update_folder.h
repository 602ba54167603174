#pragma once

#include <string>

#include "base/result.h"

namespace velocis::win32 {

// %ProgramData%\Velocis\Updates, where a verified update package waits for msiexec. Velocis
// runs elevated and msiexec opens the package by name after the signature check, so no program
// of the user may be able to change the folder: %ProgramData% is the known folder (not the
// variable, which the user's environment may redefine); each level is created with owner
// Administrators and a protected DACL of Administrators and SYSTEM only; a level that exists
// already is used only when it is a plain folder owned by Administrators or SYSTEM, and gets
// that DACL again.
Result<std::string> prepare_update_folder();

}  // namespace velocis::win32
