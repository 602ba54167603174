#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/os_error.h"

namespace velocis {

// Folders as the system records them for this user and this PC. The variables of the same names
// (APPDATA, LOCALAPPDATA, TEMP, TMP, SystemRoot, ProgramData) are the user's to change, so
// nothing that Velocis writes or deletes is found through them.
enum class KnownFolder {
  RoamingAppData,  // FOLDERID_RoamingAppData
  LocalAppData,    // FOLDERID_LocalAppData; the user's temporary files are in its "Temp"
  ProgramData,     // FOLDERID_ProgramData
  Windows,         // GetWindowsDirectoryW
};

class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> variable(std::string_view name) = 0;
  // Velocis's own account's: its data folder lives there.
  virtual OsResult<std::string> known_folder(KnownFolder folder) = 0;
  // The same folder of the person at the desktop (the account of the desktop shell's process),
  // for everything done for the gamer: their temp files, caches, Startup folder and games.
  // Elevated with another account's password, or under Windows 11's Administrator Protection,
  // Velocis runs as another account than theirs. Fails with win_error::no_desktop_user when
  // nobody can be found at the desktop (neither the shell's account nor the desktop session's).
  virtual OsResult<std::string> desktop_user_folder(KnownFolder folder) = 0;
  // The desktop user's profile folder as the machine records it (HKLM ProfileList\<SID>
  // ProfileImagePath, which only administrators can change); their known folders are theirs to
  // point anywhere. Fails as desktop_user_folder does when nobody is at the desktop.
  virtual OsResult<std::string> desktop_user_profile() = 0;
  // GetTempPathW: follows the user's TMP and TEMP, so it is a place for scratch files of the
  // user's own, never one to delete from.
  virtual OsResult<std::string> temp_folder() = 0;
  virtual OsResult<std::string> executable_path() = 0;
  // Seconds since 1970-01-01 UTC (0 for a clock before it).
  virtual std::int64_t now() = 0;
};

}  // namespace velocis
