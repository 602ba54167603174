/*
 * Simulates msiexec by appending each call's full argument list, as a JSON array, to the installs
 * list of the updates section.
 */
#include "platform/sim/update_tools.h"

namespace velocis::sim {

RawRun msiexec_tool(SimPc& pc, std::span<const std::string> args) {
  Json call = Json::array();
  for (const auto& arg : args) call.push_back(arg);
  pc.change("updates", [&](Json& updates) {
    if (!updates.contains("installs")) updates["installs"] = Json::array();
    updates["installs"].push_back(call);
  });
  return {};
}

}  // namespace velocis::sim
