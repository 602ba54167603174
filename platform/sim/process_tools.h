#pragma once

// The simulated PC's process tools. taskkill.exe and explorer.exe are here as a PC has them;
// Velocis runs neither. presentmon.exe makes each capture a run of its own, seeded by its
// count: the model's mean frame time drawn with the spread run_spread_pct and times the
// set_effect factors of what is applied, written as PresentMon writes it for our arguments
// (UTF-8 byte-order mark, CRLF, the --v1_metrics columns and its row formats).

#include <span>
#include <string>
#include <vector>

#include "platform/launcher.h"
#include "platform/sim/pc.h"

namespace velocis::sim {

// Adds a process to the "processes" section and answers its pid.
std::uint32_t start_sim_process(SimPc& pc, std::string_view name, std::string_view exe);

// taskkill.exe /PID n /F: ends a process of the table; a missing or protected one fails.
RawRun taskkill_tool(SimPc& pc, std::span<const std::string> args);
// explorer.exe <path>: starts the program at the path, when it exists on the sim drive.
RawRun explorer_tool(SimPc& pc, std::span<const std::string> args);
// presentmon.exe --process_name N --output_file P --timed S ...: writes the frame log of a
// running simulated game at once, from the game's frame model in the "processes" section, as
// PresentMon writes it with --v1_metrics; or, once, the log left by "presentmon_replay".
RawRun presentmon_tool(SimPc& pc, std::span<const std::string> args);

// The tweaks Velocis has applied, as its snapshots name them.
std::vector<std::string> sim_applied_tweaks(SimPc& pc);

}  // namespace velocis::sim
