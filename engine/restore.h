#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "engine/registry.h"
#include "base/result.h"
#include "engine/runner.h"
#include "platform/launcher.h"

namespace velocis {

struct RestorePoint {
  std::uint32_t sequence_number = 0;
  std::string description;
  std::string created;  // local time, yyyy-MM-ddTHH:mm:ss
  friend bool operator==(const RestorePoint&, const RestorePoint&) = default;
};

// {"SequenceNumber", "Description", "Created"}; other keys are ignored when reading.
Json to_json(const RestorePoint& point);
Result<RestorePoint> read_restore_point(const Json& json);

// The outcome of asking Windows for a restore point.
struct RestoreStatus {
  enum class Kind { Created, ProtectionOff, Failed };
  Kind kind = Kind::Failed;
  std::string detail;  // Failed only
  friend bool operator==(const RestoreStatus&, const RestoreStatus&) = default;
};
inline constexpr std::array<std::string_view, 3> restore_status_names = {"Created", "ProtectionOff", "Failed"};

// {"status": "Created"}, {"status": "ProtectionOff"}, {"status": "Failed", "detail": text}.
Json to_json(const RestoreStatus& status);

inline constexpr std::string_view restore_description_before_optimizing = "Velocis before optimizing";
inline constexpr std::string_view restore_description_manual = "Velocis manual restore point";

inline constexpr std::string_view system_restore_key = R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\SystemRestore)";

// The three PowerShell scripts, exactly.
extern const std::string_view list_restore_points_script;
extern const std::string_view enable_protection_script;
// Checkpoint-Computer with the description reduced to A-Z, a-z, 0-9 and the space.
// Starts each HRESULT line the creation script prints on failure.
inline constexpr std::string_view hresult_marker = "velocis-hresult: ";

std::string create_restore_point_script(std::string_view description);
std::string sanitise_description(std::string_view description);

// Newest first (highest sequence number).
Result<std::vector<RestorePoint>> list_restore_points(CommandRunner& runner);

// Holds SystemRestorePointCreationFrequency at 0 while Windows creates the point, then puts
// the value back as it was. Creations never overlap within the process. Never an error.
RestoreStatus make_restore_point(RegistryAccess& registry, CommandRunner& runner, std::string_view description);

Result<void> enable_system_protection(CommandRunner& runner);

// Starts rstrui.exe as an ordinary window and does not wait for it.
Result<void> open_system_restore(ProcessLauncher& launcher);

}  // namespace velocis
