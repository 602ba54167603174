#pragma once

#include <string_view>

#include "platform/file_system.h"
#include "platform/sim/pc.h"

namespace velocis::sim {

// Programs of the simulated PC carry their version strings in the "versions" section, by path
// (letter case ignored): {"C:\\...\\steam.exe": {"company": "...", "description": "..."}}.
// A file the section does not name has no version resource (os error 1813), as on Windows.
OsResult<ProgramVersionInfo> version_info_of(SimPc& pc, std::string_view path);

}  // namespace velocis::sim
