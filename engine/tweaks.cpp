#include "engine/tweaks.h"

#include <algorithm>
#include <chrono>

#include "engine/power.h"
#include "engine/store.h"

namespace velocis {

Json to_json(const Entry& entry) {
  Json json = Json::object();
  json["tweak_id"] = entry.tweak_id;
  json["prior"] = to_json(entry.prior);
  json["applied_at"] = entry.applied_at ? Json(*entry.applied_at) : Json();
  return json;
}

Result<Entry> read_entry(const Json& json) {
  Entry entry;
  entry.tweak_id = TRY(read_field(json, "tweak_id", read_string));
  entry.prior = TRY(read_field(json, "prior", read_prior));
  entry.applied_at = TRY(read_optional_field(json, "applied_at", read_u64));
  return entry;
}

Json snapshots_to_json(std::span<const Entry> entries) {
  Json list = Json::array();
  for (const auto& entry : entries) list.push_back(to_json(entry));
  return list;
}

Result<std::vector<Entry>> read_snapshots(const Json& json) { return read_list(json, read_entry); }

std::uint64_t system_now() {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return seconds.count() < 0 ? 0 : static_cast<std::uint64_t>(seconds.count());
}

Result<SnapshotStore> load_snapshot_store(FileSystem& files, std::string path, std::shared_ptr<RegistryAccess> registry,
                                          std::shared_ptr<CommandRunner> runner) {
  SnapshotStore store;
  if (auto entries = TRY(load_record_strict(files, path, read_snapshots))) store.snapshots = std::move(*entries);
  store.path = std::move(path);
  store.registry = std::move(registry);
  store.runner = std::move(runner);
  store.files = &files;
  return store;
}

const Entry* find_snapshot(const SnapshotStore& store, std::string_view id) {
  for (const auto& entry : store.snapshots)
    if (entry.tweak_id == id) return &entry;
  return nullptr;
}

Result<void> save_snapshots(SnapshotStore& store) {
  return save_atomically(*store.files, store.path, to_indented(snapshots_to_json(store.snapshots)));
}

Result<void> record_snapshot(SnapshotStore& store, Entry entry) {
  store.snapshots.push_back(std::move(entry));
  return save_snapshots(store);
}

void remove_snapshots(SnapshotStore& store, std::string_view id) {
  std::erase_if(store.snapshots, [&](const Entry& entry) { return entry.tweak_id == id; });
}

namespace {

Result<void> apply_registry(SnapshotStore& store, const std::string& id, const std::vector<RegChange>& writes) {
  Prior::Registry prior;
  for (const auto& change : writes) {
    auto value = TRY(store.registry->read_value(change.hive, change.path, change.name));
    prior.changes.push_back({change.hive, change.path, change.name, std::move(value)});
  }
  // The priors are on disk before the first value changes.
  TRY(record_snapshot(store, {id, Prior{prior}, store.now()}));
  for (std::size_t k = 0; k < writes.size(); ++k) {
    const auto& change = writes[k];
    auto written = store.registry->write_value(change.hive, change.path, change.name, change.value);
    if (written) continue;
    for (std::size_t back = k; back-- > 0;) {
      const auto& undo = prior.changes[back];
      (void)store.registry->write_value(undo.hive, undo.path, undo.name, undo.value);
    }
    remove_snapshots(store, id);
    TRY(save_snapshots(store));
    return fail(id + ": " + written.error());
  }
  return {};
}

// The active plan is on disk before it changes, as registry priors are: a crash between the
// switch and the save would otherwise lose the way back. The entry is completed (a created
// copy) once the switch is done.
Result<void> apply_power(SnapshotStore& store, const std::string& id, const TweakAction::PowerPlan& plan) {
  const std::string query[] = {"/getactivescheme"};
  auto previous = find_scheme_guid(TRY(run_powercfg(*store.runner, query)));
  if (!previous) return fail("could not read the active power plan");
  TRY(record_snapshot(store, {id, Prior{Prior::PowerPlan{*previous, std::nullopt}}, store.now()}));
  auto prior = apply_power_plan(*store.runner, plan);
  if (!prior) {
    remove_snapshots(store, id);
    TRY(save_snapshots(store));
    return fail(prior.error());
  }
  for (auto& entry : store.snapshots)
    if (entry.tweak_id == id) entry.prior = Prior{std::move(*prior)};
  return save_snapshots(store);
}

}  // namespace

Result<void> apply_one(SnapshotStore& store, const Tweak& tweak) {
  if (auto* writes = std::get_if<TweakAction::Registry>(&tweak.action.data))
    return apply_registry(store, tweak.id, writes->writes);
  return apply_power(store, tweak.id, std::get<TweakAction::PowerPlan>(tweak.action.data));
}

Result<void> revert_one(SnapshotStore& store, std::string_view id) {
  const Entry* entry = find_snapshot(store, id);
  if (entry == nullptr) return {};
  if (auto* registry = std::get_if<Prior::Registry>(&entry->prior.data)) {
    for (auto it = registry->changes.rbegin(); it != registry->changes.rend(); ++it)
      TRY(store.registry->write_value(it->hive, it->path, it->name, it->value));
  } else {
    const auto& plan = std::get<Prior::PowerPlan>(entry->prior.data);
    TRY(revert_power_plan(*store.runner, plan.previous_guid, plan.created_guid));
  }
  remove_snapshots(store, id);
  return save_snapshots(store);
}

Json to_json(const TweakStatus& status) {
  const Tweak& t = status.tweak;
  Json json = Json::object();
  json["id"] = t.id;
  json["category"] = enum_name(t.category, tweak_category_names);
  json["name_en"] = t.name_en;
  json["name_ur"] = t.name_ur;
  json["desc_en"] = t.desc_en;
  json["desc_ur"] = t.desc_ur;
  json["risk"] = enum_name(t.risk, risk_names);
  json["needs_restart"] = t.needs_restart;
  Json classes = Json::array();
  for (auto c : t.recommended_for) classes.push_back(enum_name(c, pc_class_names));
  json["recommended_for"] = classes;
  json["preset"] = t.preset ? Json(enum_name(*t.preset, preset_names)) : Json();
  json["applied"] = status.applied;
  json["applied_at"] = status.applied_at ? Json(*status.applied_at) : Json();
  return json;
}

Json to_json(const ApplyResult& result) {
  Json json = Json::object();
  json["restore"] = result.restore ? to_json(*result.restore) : Json();
  Json applied = Json::array();
  for (const auto& id : result.applied) applied.push_back(id);
  json["applied"] = applied;
  Json failed = Json::array();
  for (const auto& [id, message] : result.failed) failed.push_back(Json::array({id, message}));
  json["failed"] = failed;
  return json;
}

std::vector<TweakStatus> list_tweaks(Guarded<SnapshotStore>& guarded) {
  auto store = guarded.lock();
  std::vector<TweakStatus> rows;
  for (auto& tweak : tweak_catalog()) {
    const Entry* entry = find_snapshot(*store, tweak.id);
    rows.push_back({std::move(tweak), entry != nullptr, entry ? entry->applied_at : std::nullopt});
  }
  return rows;
}

std::vector<std::string> preset_ids(Preset preset, std::optional<PcClass> pc_class) {
  return preset_tweak_ids(preset, pc_class.value_or(PcClass::Mid));
}

ApplyResult apply_walk(SnapshotStore& store, std::span<const std::string> ids) {
  ApplyResult result;
  for (const auto& tweak : tweak_catalog()) {
    if (std::find(ids.begin(), ids.end(), tweak.id) == ids.end()) continue;
    if (find_snapshot(store, tweak.id) != nullptr) {
      result.applied.push_back(tweak.id);
      continue;
    }
    if (auto applied = apply_one(store, tweak))
      result.applied.push_back(tweak.id);
    else
      result.failed.emplace_back(tweak.id, applied.error());
  }
  return result;
}

ApplyResult apply_tweaks(Guarded<SnapshotStore>& store, Guarded<bool>& restore_point_made,
                         const std::function<RestoreStatus()>& make_point, std::span<const std::string> ids,
                         bool skip_restore) {
  std::optional<RestoreStatus> restore;
  bool made = *restore_point_made.lock();
  if (!skip_restore && !made) {
    restore = make_point();  // no lock is held while Windows works
    if (restore->kind != RestoreStatus::Kind::Created) return {restore, {}, {}};
    *restore_point_made.lock() = true;
  }
  auto locked = store.lock();
  auto result = apply_walk(*locked, ids);
  result.restore = std::move(restore);
  return result;
}

Result<void> revert_tweak(Guarded<SnapshotStore>& store, std::string_view id) {
  auto locked = store.lock();
  return revert_one(*locked, id);
}

Result<void> revert_all(Guarded<SnapshotStore>& store) {
  auto locked = store.lock();
  std::vector<std::string> ids;
  for (auto it = locked->snapshots.rbegin(); it != locked->snapshots.rend(); ++it) ids.push_back(it->tweak_id);
  std::string errors;
  for (const auto& id : ids) {
    auto reverted = revert_one(*locked, id);
    if (reverted) continue;
    if (!errors.empty()) errors += "; ";
    errors += reverted.error();
  }
  if (!errors.empty()) return fail(errors);
  return {};
}

}  // namespace velocis
