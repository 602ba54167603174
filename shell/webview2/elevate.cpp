/*
 * Finds this executable's own path and restarts a program through the Shell's "runas" verb, which
 * shows Windows' administrator prompt.
 */
#include "shell/webview2/elevate.h"

#include <shellapi.h>

#include "base/os_error.h"

namespace velocis {

Result<std::wstring> own_file() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return fail("cannot find Velocis' own file: " + os_error_text(GetLastError()));
    // A return equal to the buffer size means the path was cut short. A shorter return is the full
    // length.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    // For example, 260 characters becomes 520, then 1040, until the path fits.
    path.resize(path.size() * 2);  // cut short: ask again with room for more
  }
}

Result<bool> run_elevated(const std::wstring& file, const std::wstring& arguments, HWND owner) {
  SHELLEXECUTEINFOW request{};
  request.cbSize = sizeof request;
  // NOASYNC makes the call finish its launch before returning. NO_UI suppresses the Shell's own
  // error dialogs.
  request.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  request.hwnd = owner;
  request.lpVerb = L"runas";
  request.lpFile = file.c_str();
  request.lpParameters = arguments.empty() ? nullptr : arguments.c_str();
  request.nShow = SW_SHOWNORMAL;
  if (ShellExecuteExW(&request)) return true;
  DWORD error = GetLastError();
  // ERROR_CANCELLED is what Windows reports when the user declines the prompt.
  if (error == ERROR_CANCELLED) return false;
  return fail(os_error_text(error));
}

}  // namespace velocis
