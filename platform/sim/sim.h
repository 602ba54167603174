#pragma once

#include <memory>
#include <optional>
#include <string>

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

// Who sits at the desktop, from the "environment" section's "desktop_user": absent, the
// program's own account; {"account": name, "profile": "C:\\Users\\name"}, another account,
// whose hive is the registry section's "HKU\<name>" and whose folders are below its profile;
// {"account": null}, nobody (no desktop shell runs).
struct SimDesktopUser {
  bool found = true;
  std::optional<std::string> other_account;  // set when it is not the program's own account
  std::string hive = "HKCU";                 // the registry section's key of their hive
  std::optional<std::string> profile;        // their profile folder, when another account
};
SimDesktopUser desktop_user_of(SimPc& pc);

// The RID of an integrity level named in the process table ("Low", "Medium", "High",
// "System", "Untrusted"); none for any other value.
std::optional<std::uint32_t> integrity_rid(const Json& name);

// The world's hand on the registry: no elevation check, no faults.
void world_set_value(SimPc& pc, Hive root, std::string_view path, std::string_view name, const RawValue& value);
bool world_delete_value(SimPc& pc, Hive root, std::string_view path, std::string_view name);

}  // namespace velocis::sim
