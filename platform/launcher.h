#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/os_error.h"

namespace velocis {

// What a hidden run captured, as raw bytes.
struct RawRun {
  std::string stdout_bytes;
  std::string stderr_bytes;
  std::uint32_t status = 0;
};

// Starting Windows programs. `command_line` is complete and already quoted (engine/runner).
class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // No window, null stdin, both outputs captured, waits for the exit.
  virtual OsResult<RawRun> run_hidden(std::string_view program, std::string_view command_line) = 0;
  // Starts a program and does not wait for it.
  virtual OsResult<void> start_detached(std::string_view program, std::string_view command_line) = 0;
  // A folder that no program of the user can change, for a file that a program started later
  // opens by name: an update's installer, which runs elevated. Windows: the Updates folder in
  // %ProgramData%\Velocis, Administrators and SYSTEM only (platform/win32/update_folder.h);
  // the simulated PC: the same path on its drive.
  virtual Result<std::string> update_folder() { return fail("this launcher keeps no update folder"); }
};

}  // namespace velocis
