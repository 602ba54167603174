#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/os_error.h"
#include "platform/platform.h"

namespace velocis::win32 {

// One factory per seam of the real PC.
std::unique_ptr<Registry> make_registry();
std::unique_ptr<FileSystem> make_file_system();
std::unique_ptr<Environment> make_environment();
std::unique_ptr<ProcessLauncher> make_launcher();
std::unique_ptr<Processes> make_processes();
std::unique_ptr<SystemInfo> make_system_info();
std::unique_ptr<GpuCounters> make_gpu_counters();
std::unique_ptr<UpdateFiles> make_update_files();

// GetLastError, as our error, for the call that has just failed.
std::uint32_t last_error_code();
std::unexpected<OsError> last_error();

// The UTF-16 answer of a call that fills a buffer and says the length it needs
// (base/os_error.h: grow_until_fits); fails with GetLastError.
template <class Call>
OsResult<std::wstring> filled_buffer(Call call) {
  return grow_until_fits<wchar_t>(call, last_error_code);
}

// Where a system program lies: the system folder (System32), the Windows folder, or
// Windows PowerShell's folder below the system folder.
OsResult<std::wstring> system_folder(SystemFolder folder);

// UTF-8 <-> UTF-16 at the Win32 boundary.
std::wstring wide(std::string_view text);
std::string narrow(std::wstring_view text);

}  // namespace velocis::win32
