#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "base/os_error.h"

namespace velocis::sim {

// Maps a Windows path (C:\Users\...) onto the sim's drive folder: drive_root/C/Users/...
// Components match case-insensitively, as on Windows; "." and ".." are refused so that no
// path can leave the drive folder.
OsResult<std::filesystem::path> host_path(const std::filesystem::path& drive_root, std::string_view windows_path);

// Windows error code for an errno value.
std::uint32_t win_code_of_errno(int error);

// Creates profile entries: [{"path": "C:\\...", "size": n | "text": "...", "age_days": n,
// "dir": true, "link": "C:\\target"}].
Result<void> create_drive_entries(const std::filesystem::path& drive_root, const Json& entries);

}  // namespace velocis::sim
