#pragma once

#include <memory>

#include "platform/platform.h"
#include "platform/sim/pc.h"

namespace velocis::sim {

// One factory per seam of the simulated PC.
std::unique_ptr<Registry> make_registry(std::shared_ptr<SimPc> pc);
std::unique_ptr<FileSystem> make_file_system(std::shared_ptr<SimPc> pc);
std::unique_ptr<Environment> make_environment(std::shared_ptr<SimPc> pc);
std::unique_ptr<ProcessLauncher> make_launcher(std::shared_ptr<SimPc> pc);
std::unique_ptr<Processes> make_processes(std::shared_ptr<SimPc> pc);
std::unique_ptr<SystemInfo> make_system_info(std::shared_ptr<SimPc> pc);
std::unique_ptr<GpuCounters> make_gpu_counters(std::shared_ptr<SimPc> pc);
std::unique_ptr<SimControl> make_control(std::shared_ptr<SimPc> pc);

// The world's hand on the registry: no elevation check, no faults.
void world_set_value(SimPc& pc, Hive root, std::string_view path, std::string_view name, const RawValue& value);
bool world_delete_value(SimPc& pc, Hive root, std::string_view path, std::string_view name);

}  // namespace velocis::sim
