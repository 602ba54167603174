#include "engine/startup.h"

#include <algorithm>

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

struct StartupFolder {
  StartupSource source;
  std::string_view variable;
  std::string_view below;
};
constexpr StartupFolder startup_folders[] = {
    {StartupSource::UserFolder, "APPDATA", "Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
    {StartupSource::MachineFolder, "ProgramData", "Microsoft\\Windows\\Start Menu\\Programs\\StartUp"},
};

// An item's approval flag. A value of a type that no flag has (a REG_QWORD, a REG_MULTI_SZ) is
// no flag, as Task Manager shows it, and the rest is still listed: list_values leaves such
// values out, so a read that failed for a value the key's list does not hold is one of them.
// Any other failure is the list's.
Result<RegValue> read_flag(RegistryAccess& registry, const ApprovalKey& key, std::string_view name) {
  auto flag = registry.read_value(key.hive, key.path, name);
  if (flag) return flag;
  auto listed = registry.list_values(key.hive, key.path);
  if (!listed) return flag;
  bool held = std::any_of(listed->begin(), listed->end(), [&](const NamedValue& value) { return value.name == name; });
  if (held) return flag;
  return RegValue(RegValue::Missing{});
}

}  // namespace

Result<StartupSource> read_startup_source(const Json& json) {
  return read_enum<StartupSource>(json, startup_source_names);
}

Json to_json(const StartupItem& item) {
  Json json = Json::object();
  json["name"] = item.name;
  json["command"] = item.command;
  json["source"] = enum_name(item.source, startup_source_names);
  json["enabled"] = item.enabled;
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
    for (auto& value : TRY(registry.list_values(key.hive, key.path)))
      if (const std::string* text = value.value.str()) items.push_back({value.name, *text, key.source, true});

  for (const auto& folder : startup_folders) {
    auto base = env.variable(folder.variable);
    if (!base) continue;
    auto path = join_path(*base, folder.below);
    auto entries = files.list(path);
    if (!entries) continue;  // missing or not readable: nothing to list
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

Result<void> set_startup_enabled(RegistryAccess& registry, Processes& processes, Environment& env,
                                 StartupSource source, std::string_view name, bool enabled) {
  if (is_machine_source(source) && !processes.is_elevated()) return fail("Needs administrator rights.");
  if (name.empty()) return fail("empty startup item name");
  // Windows ends a value name at a NUL: the flag would land on another entry.
  if (name.find('\0') != std::string_view::npos) return fail("startup item name contains a NUL character");
  auto key = startup_approved_key(source);
  return registry.write_value(key.hive, key.path, name, RegValue::Binary{approval_flag(enabled, env.now())});
}

}  // namespace velocis
