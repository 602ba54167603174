#pragma once

// Startup entries. The Startup folders are listed through open_folder (no link in their place
// or on their way); only the StartupApproved flags are written, through RegistryAccess. A flag
// of a type or length no flag has (REG_QWORD, REG_MULTI_SZ, REG_NONE, a REG_DWORD of three
// bytes) reads as no flag, as Task Manager shows it. program_details takes publisher and
// description from FileSystem::version_info (Windows: GetFileVersionInfoW, the strings of the
// first listed translation, then US English), and its search for the shortest run of words
// looks at each folder on the way once.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "engine/registry.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/process_table.h"

namespace velocis {

enum class StartupSource { UserRun, MachineRun, MachineRun32, UserFolder, MachineFolder };
inline constexpr std::array<std::string_view, 5> startup_source_names = {"UserRun", "MachineRun", "MachineRun32",
                                                                         "UserFolder", "MachineFolder"};

Result<StartupSource> read_startup_source(const Json& json);

struct StartupItem {
  std::string name;     // value name, or file name with its extension
  std::string command;  // the value's text unexpanded, or the file's full path
  StartupSource source = StartupSource::UserRun;
  bool enabled = true;
  bool command_unreadable = false;  // a Run value whose data does not fit its type; command empty
  friend bool operator==(const StartupItem&, const StartupItem&) = default;
};

Json to_json(const StartupItem& item);

struct ApprovalKey {
  Hive hive = Hive::Hkcu;
  std::string path;
  friend bool operator==(const ApprovalKey&, const ApprovalKey&) = default;
};

// Where Windows keeps the on/off flag of an entry of that source (value name: the entry's name).
ApprovalKey startup_approved_key(StartupSource source);

// 02 and eleven zero bytes when enabled; 03, three zeros and the time of the change as a
// little-endian FILETIME when disabled.
std::vector<std::uint8_t> approval_flag(bool enabled, std::int64_t unix_seconds);

// Only bit 0 of the first byte of a non-empty binary value switches an entry off.
bool approval_enabled(const RegValue& flag);

bool is_machine_source(StartupSource source);

// Run keys, then Startup folders, sorted by lower-cased name (stable). A text Run value is an
// entry; one whose data does not fit its type (a REG_DWORD of other than four bytes) is an
// entry whose command cannot be read; other values are no programs.
Result<std::vector<StartupItem>> list_startup_items(RegistryAccess& registry, Environment& env, FileSystem& files);

// Writes only the approval flag, and only of an entry that list_startup_items lists now under
// that source; the entry itself is never touched. Errors: "Needs administrator rights.",
// "empty startup item name", no such entry, the registry's text.
Result<void> set_startup_enabled(RegistryAccess& registry, Processes& processes, Environment& env, FileSystem& files,
                                 StartupSource source, std::string_view name, bool enabled);

// What an entry's program is: the publisher and description from its file's version resource
// (none when it has none) and whether the file is there at all.
struct ProgramDetails {
  std::optional<std::string> publisher;
  std::optional<std::string> description;
  bool exists = false;
  friend bool operator==(const ProgramDetails&, const ProgramDetails&) = default;
};

Json to_json(const ProgramDetails& details);

// The program file a Run value's command or a Startup folder's path names, as Windows finds it:
// %variables% expanded; a quoted program up to its closing quote; a path that names a file as
// it stands; else the shortest run of words that names a file (".exe" added to a name without
// an extension); a bare name in the system folders. Empty when the command is empty.
std::string program_of_command(std::string_view command, Environment& env, FileSystem& files);

// Only read, never run. Only paths on a drive are read (never a share or a device such as a
// named pipe), and never through a link in the program's place; a missing file, a file without a version resource and a path that names
// nothing each give an answer of their own, never an error.
ProgramDetails program_details(std::string_view command, Environment& env, FileSystem& files);

// program_details of each command, in order, for the commands of entries that
// list_startup_items lists now only: any other command fails the whole call, read nothing.
Result<std::vector<ProgramDetails>> startup_program_details(RegistryAccess& registry, Environment& env,
                                                            FileSystem& files, std::span<const std::string> commands);

}  // namespace velocis
