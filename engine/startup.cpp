#include "engine/startup.h"

#include <algorithm>
#include <cctype>

#include "base/command_line.h"
#include "base/paths.h"
#include "base/text.h"

namespace velocis {

namespace {

constexpr std::string_view approved_root = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved";
// 100 ns ticks between 1601-01-01 and 1970-01-01.
constexpr std::int64_t filetime_unix_epoch = 116'444'736'000'000'000;

struct RunKey {
  StartupSource source;
  Hive hive;
  std::string_view path;
};
constexpr RunKey run_keys[] = {
    {StartupSource::UserRun, Hive::Hkcu, "Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
    {StartupSource::MachineRun, Hive::Hklm, "Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
    {StartupSource::MachineRun32, Hive::Hklm, "Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run"},
};

// Below the known folders of the person at the desktop, not the variables of the same names,
// which say what the user's programs made them say.
struct StartupFolder {
  StartupSource source;
  KnownFolder folder;
  std::string_view below;
};
constexpr StartupFolder startup_folders[] = {
    {StartupSource::UserFolder, KnownFolder::RoamingAppData, "Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
    {StartupSource::MachineFolder, KnownFolder::ProgramData, "Microsoft\\Windows\\Start Menu\\Programs\\StartUp"},
};

// An item's approval flag. A value of a type or length that no flag has (a REG_QWORD, a
// REG_MULTI_SZ, a REG_DWORD of three bytes) is no flag, as Task Manager shows it, and the rest
// is still listed: list_values leaves out such types and lists such data as Missing, so a read
// that failed for a value the key's list does not hold, or holds as Missing, is one of them.
// Any other failure is the list's.
Result<RegValue> read_flag(RegistryAccess& registry, const ApprovalKey& key, std::string_view name) {
  auto flag = registry.read_value(key.hive, key.path, name);
  if (flag) return flag;
  auto listed = registry.list_values(key.hive, key.path);
  if (!listed) return flag;
  bool readable = std::any_of(listed->begin(), listed->end(),
                              [&](const NamedValue& value) { return value.name == name && !value.value.is_missing(); });
  if (readable) return flag;
  return RegValue(RegValue::Missing{});
}

// %NAME% replaced by the variable; an unset one stays as written, as Windows leaves it.
std::string expand_variables(std::string_view text, Environment& env) {
  std::string out;
  while (!text.empty()) {
    auto open = text.find('%');
    auto close = open == std::string_view::npos ? open : text.find('%', open + 1);
    if (close == std::string_view::npos) break;
    out += text.substr(0, open);
    auto name = text.substr(open + 1, close - open - 1);
    auto value = name.empty() ? std::nullopt : env.variable(name);
    if (value) {
      out += *value;
      text.remove_prefix(close + 1);
    } else {
      // The closing % may open the next reference.
      out += text.substr(open, close - open);
      text.remove_prefix(close);
    }
  }
  out += text;
  return out;
}

// "X:\...": a path on a drive. Anything else (\\server\share, \\.\pipe\..., \\?\..., a
// relative name, a second colon naming a stream) would let a command make the elevated process
// open something other than a file of this PC.
bool drive_path(std::string_view path) {
  return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && path[2] == '\\' &&
         path.find(':', 2) == std::string_view::npos && path.find('\0') == std::string_view::npos;
}

bool names_file(FileSystem& files, std::string_view path) {
  if (!drive_path(path)) return false;
  auto attributes = files.attributes(path);
  return attributes && !attributes->directory;
}

bool has_extension(std::string_view path) { return file_name(path).find('.') != std::string_view::npos; }

// The file a program name stands for, with ".exe" tried when it has no extension.
std::optional<std::string> program_file(FileSystem& files, std::string_view path) {
  if (names_file(files, path)) return std::string(path);
  if (!has_extension(path) && names_file(files, std::string(path) + ".exe")) return std::string(path) + ".exe";
  return std::nullopt;
}

// No file name is longer than 255 UTF-16 units, which UTF-8 writes in at most 765 bytes.
constexpr std::size_t max_file_name_bytes = 765;

// The shortest run of words of `line` that names a file. A run can name one only when its
// folder exists and its last component fits a file name, so each folder on the way is looked
// at once and the first missing one ends the search: the work grows with the line's length,
// not with its words times its length.
std::optional<std::string> shortest_run_naming_a_file(std::string_view line, FileSystem& files) {
  if (line.size() < 3 || !drive_path(line.substr(0, 3))) return std::nullopt;
  // A colon past the drive or a NUL: no run that holds it is a path on a drive.
  line = line.substr(0, line.find_first_of(std::string_view(":\0", 2), 2));
  std::size_t folder_end = 2;          // the separator before the run's last component
  std::size_t looked_at = folder_end;  // the drive's root needs no look
  for (std::size_t i = 3; i < line.size(); ++i) {
    if (line[i] == '\\' || line[i] == '/') folder_end = i;
    if (line[i] != ' ' || i - folder_end - 1 > max_file_name_bytes) continue;
    if (folder_end != looked_at) {
      auto folder = files.attributes(line.substr(0, folder_end));
      if (!folder || !folder->directory) return std::nullopt;
      looked_at = folder_end;
    }
    if (auto run = program_file(files, line.substr(0, i))) return run;
  }
  return std::nullopt;
}

bool not_there(std::uint32_t code) { return is_not_found(OsError{code}) || code == win_error::invalid_name; }

std::optional<std::string> non_empty(std::string text) {
  auto trimmed = trim_unicode_whitespace(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

constexpr std::tuple startup_item_fields{
    field("name", &StartupItem::name),
    field("command", &StartupItem::command),
    field("source", &StartupItem::source, enum_codec<StartupSource>(startup_source_names)),
    field("enabled", &StartupItem::enabled),
    field("command_unreadable", &StartupItem::command_unreadable),
};

constexpr std::tuple program_details_fields{
    field("publisher", &ProgramDetails::publisher),
    field("description", &ProgramDetails::description),
    field("exists", &ProgramDetails::exists),
};

}  // namespace

Result<StartupSource> read_startup_source(const Json& json) {
  return read_enum<StartupSource>(json, startup_source_names);
}

Json to_json(const StartupItem& item) {
  auto json = write_record(item, startup_item_fields);
  // Only an entry whose command could not be read says so.
  if (!item.command_unreadable) json.erase("command_unreadable");
  return json;
}

ApprovalKey startup_approved_key(StartupSource source) {
  switch (source) {
    case StartupSource::UserRun: return {Hive::Hkcu, std::string(approved_root) + "\\Run"};
    case StartupSource::MachineRun: return {Hive::Hklm, std::string(approved_root) + "\\Run"};
    case StartupSource::MachineRun32: return {Hive::Hklm, std::string(approved_root) + "\\Run32"};
    case StartupSource::UserFolder: return {Hive::Hkcu, std::string(approved_root) + "\\StartupFolder"};
    case StartupSource::MachineFolder: return {Hive::Hklm, std::string(approved_root) + "\\StartupFolder"};
  }
  return {};
}

std::vector<std::uint8_t> approval_flag(bool enabled, std::int64_t unix_seconds) {
  std::vector<std::uint8_t> flag(12, 0);
  if (enabled) {
    flag[0] = 0x02;
    return flag;
  }
  flag[0] = 0x03;
  auto ticks = static_cast<std::uint64_t>(std::max<std::int64_t>(unix_seconds, 0) * 10'000'000 + filetime_unix_epoch);
  for (int i = 0; i < 8; ++i) flag[4 + i] = static_cast<std::uint8_t>(ticks >> (8 * i));
  return flag;
}

bool approval_enabled(const RegValue& flag) {
  auto* binary = std::get_if<RegValue::Binary>(&flag.data);
  return binary == nullptr || binary->bytes.empty() || (binary->bytes[0] & 1) == 0;
}

bool is_machine_source(StartupSource source) {
  return source == StartupSource::MachineRun || source == StartupSource::MachineRun32 ||
         source == StartupSource::MachineFolder;
}

Result<std::vector<StartupItem>> list_startup_items(RegistryAccess& registry, Environment& env, FileSystem& files) {
  std::vector<StartupItem> items;
  for (const auto& key : run_keys)
    for (auto& value : TRY(registry.list_values(key.hive, key.path))) {
      if (const std::string* text = value.value.str()) items.push_back({value.name, *text, key.source, true});
      if (value.value.is_missing()) items.push_back({value.name, "", key.source, true, true});
    }

  for (const auto& folder : startup_folders) {
    auto base = env.desktop_user_folder(folder.folder);
    if (!base && base.error().code == win_error::no_desktop_user) return fail(base.error());
    if (!base) continue;
    // The user's programs can put a link in the folder's place or on its way: opened without
    // passing one, so that only the Startup folder itself is ever listed.
    auto opened = files.open_folder(*base, folder.below);
    auto entries = opened ? (*opened)->list() : OsResult<std::vector<DirEntry>>(std::unexpected(opened.error()));
    if (!entries) continue;  // missing, not readable or a link: nothing to list
    auto path = join_path(*base, folder.below);
    for (const auto& entry : *entries) {
      if (ascii_iequals(entry.name, "desktop.ini")) continue;
      auto name = decode_utf8_lossy(entry.name);
      items.push_back({name, join_path(path, name), folder.source, true});
    }
  }

  for (auto& item : items) {
    auto key = startup_approved_key(item.source);
    item.enabled = approval_enabled(TRY(read_flag(registry, key, item.name)));
  }

  std::vector<std::pair<std::string, StartupItem>> keyed;
  for (auto& item : items) keyed.emplace_back(unicode_lower(item.name), std::move(item));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  items.clear();
  for (auto& [key, item] : keyed) items.push_back(std::move(item));
  return items;
}

Result<void> set_startup_enabled(RegistryAccess& registry, Processes& processes, Environment& env, FileSystem& files,
                                 StartupSource source, std::string_view name, bool enabled) {
  if (is_machine_source(source) && !processes.is_elevated()) return fail("Needs administrator rights.");
  if (name.empty()) return fail("empty startup item name");
  // Windows ends a value name at a NUL: the flag would land on another entry.
  if (name.find('\0') != std::string_view::npos) return fail("startup item name contains a NUL character");
  // The name comes from the page, whose browser any program of the user can drive: a flag of
  // any other name would switch off, for every account, what no list showed.
  auto items = TRY(list_startup_items(registry, env, files));
  if (std::none_of(items.begin(), items.end(),
                   [&](const StartupItem& item) { return item.source == source && item.name == name; }))
    return fail("No startup entry of " + std::string(enum_name(source, startup_source_names)) +
                " has that name; only the entries that the list shows can be switched.");
  auto key = startup_approved_key(source);
  return registry.write_value(key.hive, key.path, name, RegValue::Binary{approval_flag(enabled, env.now())});
}

Json to_json(const ProgramDetails& details) { return write_record(details, program_details_fields); }

std::string program_of_command(std::string_view command, Environment& env, FileSystem& files) {
  std::string line = expand_variables(trim_unicode_whitespace(command), env);
  if (line.empty()) return {};
  if (line.front() == '"') {
    std::string quoted = split_command_line(line).front();
    return program_file(files, quoted).value_or(quoted);
  }
  if (drive_path(line) && files.attributes(line)) return line;  // a Startup folder's file or subfolder
  if (auto whole = program_file(files, line)) return *whole;
  if (auto run = shortest_run_naming_a_file(line, files)) return *run;
  std::string first = split_command_line(line).front();
  if (first.find_first_of("\\/:") == std::string::npos) {
    if (auto root = env.variable("SystemRoot"))
      for (const auto& folder : {join_path(*root, "System32"), *root})
        if (auto found = program_file(files, join_path(folder, first))) return *found;
  }
  return first;
}

Result<std::vector<ProgramDetails>> startup_program_details(RegistryAccess& registry, Environment& env,
                                                            FileSystem& files, std::span<const std::string> commands) {
  auto items = TRY(list_startup_items(registry, env, files));
  std::vector<ProgramDetails> details;
  for (const auto& command : commands) {
    if (std::none_of(items.begin(), items.end(), [&](const StartupItem& item) { return item.command == command; }))
      return fail("Details are given only for the commands of the startup entries listed now; entry " +
                  std::to_string(details.size() + 1) + " of " + std::to_string(commands.size()) + " is none of them.");
    details.push_back(program_details(command, env, files));
  }
  return details;
}

ProgramDetails program_details(std::string_view command, Environment& env, FileSystem& files) {
  auto path = program_of_command(command, env, files);
  ProgramDetails details;
  if (!drive_path(path)) return details;
  auto attributes = files.attributes(path);
  if (!attributes) {
    details.exists = !not_there(attributes.error().code);  // there, but not readable
    return details;
  }
  details.exists = true;
  // A link (a user's, in a Startup folder or in a program's place) is there; what it leads to
  // is not read.
  if (attributes->directory || attributes->reparse_point) return details;
  if (auto info = files.version_info(path)) {
    details.publisher = non_empty(std::move(info->company));
    details.description = non_empty(std::move(info->description));
  }
  return details;
}

}  // namespace velocis
