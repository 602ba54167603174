#pragma once

#include <string_view>

#include "platform/file_system.h"

namespace velocis::win32 {

// The CompanyName and FileDescription of a file's version resource: the strings of its first
// listed translation, then of US English, the table most programs carry.
OsResult<ProgramVersionInfo> read_version_info(std::string_view path);

}  // namespace velocis::win32
