#pragma once

#include <span>
#include <string>

#include "platform/launcher.h"
#include "platform/sim/pc.h"

namespace velocis::sim {

// powercfg.exe over the "power" section: /getactivescheme, /setactive G, -duplicatescheme G,
// /delete G, /list. Failures exit 1 with powercfg's kind of message.
RawRun powercfg_tool(SimPc& pc, std::span<const std::string> args);
// powershell.exe running exactly the three restore-point scripts over the "restore" section;
// any other command line fails as an unknown command would.
RawRun powershell_tool(SimPc& pc, std::span<const std::string> args);
// rstrui.exe: System Restore opens (counted in the "restore" section) and the call returns.
RawRun rstrui_tool(SimPc& pc, std::span<const std::string> args);

// Switches System Protection of the system drive, as the Windows settings page does: the
// "restore" section and RPSessionInterval together.
void set_system_protection(SimPc& pc, bool on);

}  // namespace velocis::sim
