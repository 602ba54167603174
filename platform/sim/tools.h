#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/launcher.h"
#include "platform/sim/pc.h"

namespace velocis::sim {

// A Windows tool as the simulated PC runs it: the decoded arguments in, what it printed out.
using SimTool = RawRun (*)(SimPc& pc, std::span<const std::string> args);

// The tool at that full path (ASCII case ignored; PresentMon and argv-echo.exe by file name in
// any folder), or nullptr.
SimTool find_tool(std::string_view program);

// Tools, each beside the module that needs it.
RawRun argv_echo_tool(SimPc& pc, std::span<const std::string> args);

}  // namespace velocis::sim
