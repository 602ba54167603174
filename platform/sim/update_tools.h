#pragma once

#include <span>
#include <string>

#include "platform/launcher.h"
#include "platform/sim/pc.h"

namespace velocis::sim {

// msiexec.exe: records each install it was asked for in the "updates" section, so tests and
// demos can see the updater hand its verified package over.
RawRun msiexec_tool(SimPc& pc, std::span<const std::string> args);

}  // namespace velocis::sim
