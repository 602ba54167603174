#include "engine/tweaks.h"

#include <algorithm>

#include "base/paths.h"
#include "base/text.h"
#include "engine/power.h"
#include "engine/store.h"

namespace velocis {

namespace {

void sort_deepest_first(std::vector<RegKey>& keys) {
  std::stable_sort(keys.begin(), keys.end(), [](const RegKey& a, const RegKey& b) {
    return std::count(a.path.begin(), a.path.end(), '\\') > std::count(b.path.begin(), b.path.end(), '\\');
  });
}

bool holds_key(const std::vector<std::string>& keys, std::string_view path) {
  return std::any_of(keys.begin(), keys.end(), [&](const std::string& key) { return ascii_iequals(key, path); });
}

std::string place_text(const RegChange& change) {
  return std::string(change.hive == Hive::Hkcu ? "HKCU" : "HKLM") + "\\" + change.path + "\\" + change.name;
}

void append_save_failure(std::string& error, const Result<void>& saved) {
  if (!saved) error += "; snapshots.json was not saved: " + saved.error();
}

// Takes the snapshot out again after a failed apply; the text keeps the apply's error and the
// save's, if that fails too.
Result<void> drop_snapshot(SnapshotStore& store, std::string_view id, std::string error) {
  remove_snapshots(store, id);
  append_save_failure(error, save_snapshots(store));
  return fail(std::move(error));
}

Result<void> apply_registry(SnapshotStore& store, const std::string& id, const std::vector<RegChange>& writes) {
  Prior::Registry prior;
  std::vector<RegKey> checked, created;
  for (const auto& change : writes) {
    auto value = TRY(store.registry->read_value(change.hive, change.path, change.name));
    prior.changes.push_back({change.hive, change.path, change.name, std::move(value)});
    for (auto& path : policy_keys(change.path)) {
      RegKey key{change.hive, std::move(path)};
      if (std::find(checked.begin(), checked.end(), key) != checked.end()) continue;
      if (!TRY(store.registry->key_exists(key.hive, key.path))) created.push_back(key);
      checked.push_back(std::move(key));
    }
  }
  // The priors are on disk before the first value changes.
  TRY(record_snapshot(store, {id, Prior{prior}, store.now(), created.empty() ? std::nullopt : std::optional(created)}));
  for (std::size_t k = 0; k < writes.size(); ++k) {
    const auto& change = writes[k];
    auto written = store.registry->write_value(change.hive, change.path, change.name, change.value);
    if (written) continue;
    std::string error = id + ": " + written.error();
    // A value that cannot be put back keeps its prior, so that Revert can finish the job.
    std::vector<RegChange> left;
    for (std::size_t back = k; back-- > 0;) {
      const auto& undo = prior.changes[back];
      auto undone = store.registry->write_value(undo.hive, undo.path, undo.name, undo.value);
      if (undone) continue;
      left.insert(left.begin(), undo);
      error += "; " + place_text(undo) + " could not be put back: " + undone.error();
    }
    if (left.empty()) {
      // Found missing by this apply a moment ago; one that holds anything now stays.
      sort_deepest_first(created);
      for (const auto& key : created)
        if (auto deleted = store.registry->delete_empty_key(key.hive, key.path); !deleted)
          error += "; the empty key " + std::string(key.hive == Hive::Hkcu ? "HKCU" : "HKLM") + "\\" + key.path +
                   " could not be deleted: " + deleted.error();
      return drop_snapshot(store, id, std::move(error));
    }
    for (auto& entry : store.snapshots)
      if (entry.tweak_id == id) entry.prior = Prior{Prior::Registry{left}};
    append_save_failure(error, save_snapshots(store));
    return fail(std::move(error));
  }
  return {};
}

// The active plan is on disk before it changes, as registry priors are, and a copy's GUID
// before the copy is activated: a crash between a switch and its save would otherwise lose
// the way back. The tweak is applied exactly when its snapshot is on disk and the plan switched.
Result<void> apply_power(SnapshotStore& store, const std::string& id, const TweakAction::PowerPlan& plan) {
  bool on_disk = false;
  std::optional<std::string> marked;
  auto keep = [&](const Prior::PowerPlan& prior) -> Result<void> {
    if (prior.created_guid) {
      TRY(mark_created_plan(*store.registry, *prior.created_guid));
      marked = prior.created_guid;
    }
    auto entry =
        std::find_if(store.snapshots.begin(), store.snapshots.end(), [&](const Entry& e) { return e.tweak_id == id; });
    if (entry != store.snapshots.end())
      entry->prior = Prior{prior};
    else
      store.snapshots.push_back({id, Prior{prior}, store.now()});
    TRY(save_snapshots(store));
    on_disk = true;
    return {};
  };
  auto applied = apply_power_plan(*store.runner, plan, keep);
  if (applied) return {};
  std::string error = applied.error();
  remove_snapshots(store, id);
  bool disk_clean = true;
  if (on_disk) {
    auto saved = save_snapshots(store);
    disk_clean = saved.has_value();
    append_save_failure(error, saved);
  }
  // The copy is gone (or was never used); its mark goes too, unless the file still names it.
  if (marked && disk_clean) (void)unmark_created_plan(*store.registry, *marked);
  return fail(std::move(error));
}

const Tweak* catalog_tweak(std::span<const Tweak> catalog, std::string_view id) {
  auto tweak = std::find_if(catalog.begin(), catalog.end(), [&](const Tweak& t) { return t.id == id; });
  return tweak == catalog.end() ? nullptr : &*tweak;
}

// Revert trusts an entry only as far as the catalogue vouches for it: snapshots.json is in a
// folder that any program of the user can write. Registry priors must name values that the
// tweak of that id writes; a power-plan prior must name plans by GUID, and a plan to delete
// must be one that Velocis marked when it made it.
Result<void> check_entry(SnapshotStore& store, const Entry& entry, std::string_view refused = "not reverted") {
  auto refuse = [&](const std::string& why) { return fail(entry.tweak_id + ": " + std::string(refused) + ": " + why); };
  const auto catalog = tweak_catalog();
  const Tweak* tweak = catalog_tweak(catalog, entry.tweak_id);
  if (tweak == nullptr) return refuse("Velocis has no tweak of that name");
  if (auto* registry = std::get_if<Prior::Registry>(&entry.prior.data)) {
    auto* action = std::get_if<TweakAction::Registry>(&tweak->action.data);
    for (const auto& change : registry->changes) {
      bool written =
          action != nullptr && std::any_of(action->writes.begin(), action->writes.end(), [&](const RegChange& w) {
            return w.hive == change.hive && w.path == change.path && w.name == change.name;
          });
      if (!written) return refuse(place_text(change) + " is not a value that it changes");
    }
    // The file is the user's; HKLM is not: its priors must be the values Velocis read.
    for (const auto& change : registry->changes) {
      if (change.hive != Hive::Hklm) continue;
      load_hklm_record(store);
      if (!store.hklm.error.empty())
        return refuse("cannot tell whether " + place_text(change) +
                      " in snapshots.json is the value Velocis read: " + store.hklm.error);
      if (!holds_hklm_prior(store.hklm.priors, entry.tweak_id, change))
        return refuse(place_text(change) + " in snapshots.json is not the value Velocis read before applying it");
    }
    return {};
  }
  const auto& plan = std::get<Prior::PowerPlan>(entry.prior.data);
  if (!std::holds_alternative<TweakAction::PowerPlan>(tweak->action.data))
    return refuse("it does not change the power plan");
  if (!is_scheme_guid(plan.previous_guid))
    return refuse("the previous power plan \"" + plan.previous_guid + "\" is not a GUID");
  if (!plan.created_guid) return {};
  if (!is_scheme_guid(*plan.created_guid))
    return refuse("the power plan to delete \"" + *plan.created_guid + "\" is not a GUID");
  auto made = is_created_plan(*store.registry, *plan.created_guid);
  if (!made) return refuse("cannot tell whether Velocis made power plan " + *plan.created_guid + ": " + made.error());
  if (!*made) return refuse("power plan " + *plan.created_guid + " was not made by Velocis");
  return {};
}

// The tweak's writes that the entry holds a prior of: all of them, or after a rollback that
// could not finish, those left changed.
std::vector<RegChange> recorded_writes(const TweakAction::Registry& action, const Prior::Registry& prior) {
  std::vector<RegChange> writes;
  for (const auto& write : action.writes)
    if (std::any_of(prior.changes.begin(), prior.changes.end(), [&](const RegChange& c) {
          return c.hive == write.hive && c.path == write.path && c.name == write.name;
        }))
      writes.push_back(write);
  return writes;
}

// The recorded keys that revert may delete, deepest first: snapshots.json may name any key, so
// only a key of the tweak's own policy writes (or a parent strictly below Software\Policies)
// goes, and in HKLM only one that the admin-only record says Velocis found missing. Whether it
// is empty is the registry's to tell at the moment of deletion.
std::vector<RegKey> deletable_keys(SnapshotStore& store, const Entry& entry) {
  std::vector<RegKey> keys;
  if (!entry.created_keys) return keys;
  const auto catalog = tweak_catalog();
  const Tweak* tweak = catalog_tweak(catalog, entry.tweak_id);
  auto* action = tweak == nullptr ? nullptr : std::get_if<TweakAction::Registry>(&tweak->action.data);
  if (action == nullptr) return keys;
  for (const auto& key : *entry.created_keys) {
    bool own = std::any_of(action->writes.begin(), action->writes.end(), [&](const RegChange& write) {
      return write.hive == key.hive && holds_key(policy_keys(write.path), key.path);
    });
    if (!own) continue;
    if (key.hive == Hive::Hklm) {
      load_hklm_record(store);
      bool vouched =
          store.hklm.error.empty() &&
          std::any_of(store.hklm.priors.begin(), store.hklm.priors.end(), [&](const HklmPrior& prior) {
            return prior.tweak_id == entry.tweak_id && prior.created_keys && holds_key(*prior.created_keys, key.path);
          });
      if (!vouched) continue;
    }
    keys.push_back(key);
  }
  sort_deepest_first(keys);
  return keys;
}

// The plan that applying made active.
std::string applied_plan(const Prior::PowerPlan& prior) {
  return prior.created_guid ? ascii_lower(*prior.created_guid) : std::string(high_performance_guid);
}

// Reads only: the registry values, or powercfg's active plan.
Drift drift_of(SnapshotStore& store, const Tweak& tweak, const Entry& entry) {
  if (auto* action = std::get_if<TweakAction::Registry>(&tweak.action.data)) {
    auto* prior = std::get_if<Prior::Registry>(&entry.prior.data);
    if (prior == nullptr) return Drift::Unreadable;
    bool unreadable = false;
    for (const auto& write : recorded_writes(*action, *prior)) {
      auto value = store.registry->read_value(write.hive, write.path, write.name);
      if (!value)
        unreadable = true;
      else if (*value != write.value)
        return Drift::Changed;
    }
    return unreadable ? Drift::Unreadable : Drift::None;
  }
  auto* prior = std::get_if<Prior::PowerPlan>(&entry.prior.data);
  if (prior == nullptr) return Drift::Unreadable;
  std::vector<std::string> args{"/getactivescheme"};
  auto output = run_powercfg(*store.runner, args);
  auto active = output ? find_scheme_guid(*output) : std::nullopt;
  if (!active) return Drift::Unreadable;
  return *active == applied_plan(*prior) ? Drift::None : Drift::Changed;
}

}  // namespace

Result<void> apply_one(SnapshotStore& store, const Tweak& tweak) {
  if (auto* writes = std::get_if<TweakAction::Registry>(&tweak.action.data))
    return apply_registry(store, tweak.id, writes->writes);
  return apply_power(store, tweak.id, std::get<TweakAction::PowerPlan>(tweak.action.data));
}

Result<void> reapply_one(SnapshotStore& store, std::string_view id) {
  const Entry* entry = find_snapshot(store, id);
  if (entry == nullptr) return fail(std::string(id) + ": not applied again: it is not applied");
  TRY(check_entry(store, *entry, "not applied again"));
  const auto catalog = tweak_catalog();
  const Tweak& tweak = *catalog_tweak(catalog, id);  // check_entry found it
  if (auto* action = std::get_if<TweakAction::Registry>(&tweak.action.data)) {
    for (const auto& write : recorded_writes(*action, std::get<Prior::Registry>(entry->prior.data))) {
      auto written = store.registry->write_value(write.hive, write.path, write.name, write.value);
      if (!written) return fail(std::string(id) + ": " + written.error());
    }
    return {};
  }
  std::vector<std::string> args{"/setactive", applied_plan(std::get<Prior::PowerPlan>(entry->prior.data))};
  TRY(run_powercfg(*store.runner, args));
  return {};
}

Result<void> revert_one(SnapshotStore& store, std::string_view id) {
  const Entry* entry = find_snapshot(store, id);
  if (entry == nullptr) return {};
  TRY(check_entry(store, *entry));
  std::optional<std::string> created;
  if (auto* registry = std::get_if<Prior::Registry>(&entry->prior.data)) {
    for (auto it = registry->changes.rbegin(); it != registry->changes.rend(); ++it)
      TRY(store.registry->write_value(it->hive, it->path, it->name, it->value));
    // A key that holds anything (a value or subkey of another's) stays.
    for (const auto& key : deletable_keys(store, *entry)) TRY(store.registry->delete_empty_key(key.hive, key.path));
  } else {
    const auto& plan = std::get<Prior::PowerPlan>(entry->prior.data);
    TRY(revert_power_plan(*store.runner, plan.previous_guid, plan.created_guid));
    created = plan.created_guid;
  }
  remove_snapshots(store, id);
  TRY(save_snapshots(store));
  // Only once no snapshot on disk names the deleted copy; a mark left behind names a plan that is gone.
  if (created) (void)unmark_created_plan(*store.registry, *created);
  return {};
}

bool writes_policies(const Tweak& tweak) {
  auto* action = std::get_if<TweakAction::Registry>(&tweak.action.data);
  return action != nullptr && std::any_of(action->writes.begin(), action->writes.end(), [](const RegChange& write) {
           return ascii_lower(write.path).starts_with(policies_prefix);
         });
}

bool needs_admin(const Tweak& tweak) {
  auto* action = std::get_if<TweakAction::Registry>(&tweak.action.data);
  if (action == nullptr) return std::get<TweakAction::PowerPlan>(tweak.action.data).ultimate;
  return writes_policies(tweak) || std::any_of(action->writes.begin(), action->writes.end(),
                                               [](const RegChange& write) { return write.hive == Hive::Hklm; });
}

namespace {

constexpr std::tuple tweak_row_fields{
    field("id", &Tweak::id),
    field("category", &Tweak::category, enum_codec<TweakCategory>(tweak_category_names)),
    field("name_en", &Tweak::name_en),
    field("name_ur", &Tweak::name_ur),
    field("desc_en", &Tweak::desc_en),
    field("desc_ur", &Tweak::desc_ur),
    field("risk", &Tweak::risk, enum_codec<Risk>(risk_names)),
    field("needs_restart", &Tweak::needs_restart),
    field("recommended_for", &Tweak::recommended_for, list_of(enum_codec<PcClass>(pc_class_names))),
    field("preset", &Tweak::preset, enum_codec<Preset>(preset_names)),
};

constexpr std::tuple tweak_status_fields{
    field("applied", &TweakStatus::applied),
    field("applied_at", &TweakStatus::applied_at),
    field("drift", &TweakStatus::drift, enum_codec<Drift>(drift_names)),
};

constexpr std::tuple apply_result_fields{
    field("restore", &ApplyResult::restore, to_json_codec),
    field("applied", &ApplyResult::applied),
};

}  // namespace

Json to_json(const TweakStatus& status) {
  Json json = write_record(status.tweak, tweak_row_fields);
  json.update(write_record(status, tweak_status_fields));
  json["policy"] = writes_policies(status.tweak);
  json["needs_admin"] = needs_admin(status.tweak);
  return json;
}

Json to_json(const ApplyResult& result) {
  Json json = write_record(result, apply_result_fields);
  json["failed"] = write_list(result.failed, [](const auto& f) { return Json::array({f.first, f.second}); });
  return json;
}

std::vector<TweakStatus> list_tweaks(Guarded<SnapshotStore>& guarded) { return list_tweaks(*guarded.lock()); }

std::vector<TweakStatus> list_tweaks(SnapshotStore& store) {
  std::vector<TweakStatus> rows;
  for (auto& tweak : tweak_catalog()) {
    const Entry* entry = find_snapshot(store, tweak.id);
    if (entry == nullptr) {
      rows.push_back({std::move(tweak), false, std::nullopt, std::nullopt});
      continue;
    }
    auto drift = drift_of(store, tweak, *entry);
    rows.push_back({std::move(tweak), true, entry->applied_at, drift});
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

Result<void> reapply_tweak(Guarded<SnapshotStore>& store, std::string_view id) {
  auto locked = store.lock();
  return reapply_one(*locked, id);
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
