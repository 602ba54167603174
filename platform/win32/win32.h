#pragma once

#include <memory>
#include <string>
#include <string_view>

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

// UTF-8 <-> UTF-16 at the Win32 boundary.
std::wstring wide(std::string_view text);
std::string narrow(std::wstring_view text);

}  // namespace velocis::win32
