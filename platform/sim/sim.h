#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/sim/pc.h"

namespace velocis::sim {

// KnownFolder's values by name, as the "environment" section's "known_folders" names them.
inline constexpr std::array<std::string_view, 4> known_folder_names = {"RoamingAppData", "LocalAppData", "ProgramData",
                                                                       "Windows"};

// One factory per seam of the simulated PC.
std::unique_ptr<Registry> make_registry(std::shared_ptr<SimPc> pc);
std::unique_ptr<FileSystem> make_file_system(std::shared_ptr<SimPc> pc);
std::unique_ptr<Environment> make_environment(std::shared_ptr<SimPc> pc);
std::unique_ptr<ProcessLauncher> make_launcher(std::shared_ptr<SimPc> pc);
std::unique_ptr<Processes> make_processes(std::shared_ptr<SimPc> pc);
std::unique_ptr<SystemInfo> make_system_info(std::shared_ptr<SimPc> pc);
std::unique_ptr<GpuCounters> make_gpu_counters(std::shared_ptr<SimPc> pc);
std::unique_ptr<UpdateFiles> make_update_files(std::shared_ptr<SimPc> pc);
std::unique_ptr<SimControl> make_control(std::shared_ptr<SimPc> pc);

// Who sits at the desktop, from the "environment" section's "desktop_user": absent, the
// program's own account; {"account": name, "profile": "C:\\Users\\name"}, another account,
// whose hive is the registry section's "HKU\<name>" and whose folders are below its profile;
// {"account": null}, nobody (no desktop shell runs).
struct SimDesktopUser {
  bool found = true;
  std::string account;                       // their account's name
  std::optional<std::string> other_account;  // set when it is not the program's own account
  std::string hive = "HKCU";                 // the registry section's key of their hive
  std::optional<std::string> profile;        // their profile folder, when another account
};
SimDesktopUser desktop_user_of(SimPc& pc);

// The PC's clock in seconds since 1970: the "machine" section's "clock" once the world set it
// (control action set_clock), the host's until then.
std::int64_t sim_now(SimPc& pc);

// The program's own account: the "environment" section's "account" and "profile".
std::string own_account(SimPc& pc);
std::string own_profile(SimPc& pc);

// The account that owns a folder of the sim drive: the nearest entry at or above it of the
// "environment" section's "folder_owners" (path -> account, control action set_owner), else the
// account whose profile (C:\Users\<name>) holds it, else "Administrators".
std::string folder_owner(SimPc& pc, std::string_view path);

// Whether a drive letter is a local fixed disk: the "machine" section's "drive_types" (letter ->
// "fixed", "remote", "removable"; control action set_drive_type), fixed when not named.
bool fixed_drive(SimPc& pc, char letter);

// The RID of an integrity level named in the process table ("Low", "Medium", "High",
// "System", "Untrusted"); none for any other value.
std::optional<std::uint32_t> integrity_rid(const Json& name);

// The world's hand on the registry: no elevation check, no faults.
void world_set_value(SimPc& pc, Hive root, std::string_view path, std::string_view name, const RawValue& value);
bool world_delete_value(SimPc& pc, Hive root, std::string_view path, std::string_view name);

}  // namespace velocis::sim
