#pragma once

// Restore points: the three PowerShell scripts, and the creation-frequency override with its
// records in %ProgramData%\Velocis\SystemRestore.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "engine/registry.h"
#include "base/result.h"
#include "engine/runner.h"
#include "platform/environment.h"
#include "platform/file_system.h"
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
  std::string detail;     // Failed only
  std::string note;       // Created only: why no new point was made, when the recent one stands
  bool no_point = false;  // Failed only: Windows ended without error but made no point
  friend bool operator==(const RestoreStatus&, const RestoreStatus&) = default;
};
inline constexpr std::array<std::string_view, 3> restore_status_names = {"Created", "ProtectionOff", "Failed"};

// {"status": "Created"}, {"status": "ProtectionOff"}, {"status": "Failed", "detail": text};
// {"status": "Created", "note": text} when a recent point stands for the one asked for;
// {"status": "Failed", "detail": text, "no_point": true} when Windows made none.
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

// What a creation writes down in an admin-only folder (FileSystem::admin_folder), since the
// elevated process acts on it: the frequency to put back while it is held at 0, so that a start
// after a crash or a forced end puts it back, and when the last point was made.
struct RestoreRecords {
  FileSystem& files;
  std::string folder;
};
inline constexpr std::string_view restore_records_folder = "SystemRestore";
inline constexpr std::string_view frequency_record_file = "creation-frequency.json";
inline constexpr std::string_view last_point_file = "last-point.json";
Result<RestoreRecords> restore_records(FileSystem& files);
// The records' place at start, without making its folder: nullopt when the folder is not
// there (no creation ever ran, so nothing can be left to put back).
Result<std::optional<RestoreRecords>> left_restore_records(FileSystem& files, Environment& environment);

// Velocis makes at most one restore point per 10 minutes, whoever asks: each point is a shadow
// copy, and Windows deletes the oldest ones, the user's own, to make room for new ones.
inline constexpr std::int64_t restore_point_interval = 10 * 60;

// Holds SystemRestorePointCreationFrequency at 0 while Windows creates the point, then puts
// the value back as it was and drops the record. The record is written before the 0; when it
// cannot be, nothing is changed and the creation fails. Creations never overlap within the
// process. Protection off (RPSessionInterval 0) is answered before the records' folder is
// made, so that a run which cannot make it still hears that. Within 10 minutes (by `clock`)
// of the last point made, answers Created with a note and asks Windows for nothing. Never an
// error. Windows may end the creation without error and make no point (inside its own
// creation window, or short of space): a creation counts only when, listed after it, a point
// with our description is newer than the newest listed before it.
RestoreStatus make_restore_point(RegistryAccess& registry, CommandRunner& runner, FileSystem& files, Environment& clock,
                                 std::string_view description);

// At start: a record left behind means a creation did not finish. When the value still is the
// creation's 0 it is put back to the recorded one; the record goes either way (a value that
// is no longer 0 was set by someone since). No record: nothing to do.
Result<void> put_back_recorded_frequency(RegistryAccess& registry, const RestoreRecords& records);

Result<void> enable_system_protection(CommandRunner& runner);

// Starts rstrui.exe as an ordinary window and does not wait for it.
Result<void> open_system_restore(ProcessLauncher& launcher);

}  // namespace velocis
