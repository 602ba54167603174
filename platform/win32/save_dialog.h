#pragma once

#include <string_view>

#include "base/os_error.h"
#include "platform/file_system.h"

namespace velocis::win32 {

// The common Save As dialog for a CSV file over this process's foreground window, so that it
// stays over it and the window waits for it. It asks before replacing a file and leaves the
// current folder as it was. It runs on a thread of its own, a single-threaded apartment as the
// shell's folder views need, and the caller waits: never call it on the window's own thread,
// whose messages the dialog needs (a modal loop inside a web view's event handler is the
// re-entrance WebView2 does not support, so the command that shows it runs in the background).
// While one is open, another is refused (ERROR_BUSY).
OsResult<SaveChoice> show_save_dialog(std::string_view suggested_name);

}  // namespace velocis::win32
