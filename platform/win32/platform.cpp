/*
 * Builds the Windows platform by filling each service of a Platform from its factory. It also
 * holds the helpers those services share: conversion between UTF-8 and Windows wide strings, the
 * thread's last error as an OsError, and the paths of system folders.
 */
#include <windows.h>

#include "platform/win32/win32.h"

#include "base/text.h"

namespace velocis {

// The options are not read on Windows.
Result<Platform> open_platform(const PlatformOptions&) {
  Platform platform;
  platform.registry = win32::make_registry();
  platform.files = win32::make_file_system();
  platform.environment = win32::make_environment();
  platform.launcher = win32::make_launcher();
  platform.processes = win32::make_processes();
  platform.system_info = win32::make_system_info();
  platform.gpu = win32::make_gpu_counters();
  platform.http = make_http_client();
  platform.update_files = win32::make_update_files();
  return platform;
}

namespace win32 {

std::wstring wide(std::string_view text) {
  auto u16 = utf8_to_utf16(text);
  // wchar_t is 16 bits on Windows, so each char16_t copies across unchanged.
  return std::wstring(u16.begin(), u16.end());
}

std::string narrow(std::wstring_view text) {
  return utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

std::uint32_t last_error_code() { return GetLastError(); }

std::unexpected<OsError> last_error() { return os_fail(last_error_code()); }

OsResult<std::wstring> system_folder(SystemFolder folder) {
  switch (folder) {
    case SystemFolder::System:
      return filled_buffer([](wchar_t* data, UINT size) { return GetSystemDirectoryW(data, size); });
    case SystemFolder::Windows:
      return filled_buffer([](wchar_t* data, UINT size) { return GetWindowsDirectoryW(data, size); });
    // PowerShell's folder is built as a folder below the System folder.
    case SystemFolder::PowerShell: return TRY(system_folder(SystemFolder::System)) + L"\\" + wide(powershell_folder);
  }
  // Reached only for a value outside the enumeration.
  return os_fail(win_error::invalid_parameter);
}

}  // namespace win32
}  // namespace velocis
