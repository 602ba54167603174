#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/os_error.h"
#include "base/result.h"

namespace velocis {

// A file kept open, and so unchanged, until this is destroyed.
class HeldFile {
 public:
  virtual ~HeldFile() = default;
};

// Where a verified update waits for its installer, which runs elevated and opens it by name:
// the updater's alone.
class UpdateFiles {
 public:
  virtual ~UpdateFiles() = default;
  // A folder that no program of the user can change. Windows: the Updates folder in
  // %ProgramData%\Velocis, Administrators and SYSTEM only (platform/win32/update_folder.h);
  // the simulated PC: the same path on its drive.
  virtual Result<std::string> update_folder() = 0;
  // Saves `bytes` at `path` in the update folder for an installer started next: an earlier file
  // there is deleted, the new one is created new (never an existing one opened; Windows:
  // Administrators and SYSTEM only) and held open with writing and deleting denied to anyone
  // else until the answer is destroyed, once the installer has started. What the held file
  // holds is read back and must be `bytes`.
  virtual OsResult<std::unique_ptr<HeldFile>> create_update_file(std::string_view path, std::string_view bytes) = 0;
};

}  // namespace velocis
