#pragma once

// Starting a program elevated: Windows only.
#include <windows.h>

#include <string>

#include "base/result.h"

namespace velocis {

// This process's own file, whatever the length of its path.
Result<std::wstring> own_file();

// Starts `file` with `arguments` through the Shell's "runas" verb, so that Windows asks the user
// for administrator rights in a prompt owned by `owner`: true once it started, false when the
// user declined the prompt; an error with the system's text otherwise. No error dialog of the
// Shell's own: the caller says what went wrong.
Result<bool> run_elevated(const std::wstring& file, const std::wstring& arguments, HWND owner);

}  // namespace velocis
