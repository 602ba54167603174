#pragma once

#include <string_view>

#include "base/os_error.h"
#include "platform/file_system.h"

namespace velocis::win32 {

// The common Save As dialog for a CSV file, owned by the calling thread's active window (the
// window's, as commands that show it run on the window's thread), so that it stays over it and
// the window waits for it. It asks before replacing a file, and leaves the current folder as it
// was.
OsResult<SaveChoice> show_save_dialog(std::string_view suggested_name);

}  // namespace velocis::win32
