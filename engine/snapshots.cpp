#include "engine/snapshots.h"

#include <algorithm>
#include <chrono>

#include "base/paths.h"
#include "base/text.h"
#include "engine/store.h"

namespace velocis {

namespace {

constexpr std::tuple entry_fields{
    field("tweak_id", &Entry::tweak_id),
    field("prior", &Entry::prior, codec(read_prior, to_json)),
    field("applied_at", &Entry::applied_at),
    field("created_keys", &Entry::created_keys, list_of(codec(read_reg_key, to_json))),
};

// A field added later is left out when empty, so that records without it keep their form.
Json without_null(Json json, std::string_view key) {
  if (json[std::string(key)].is_null()) json.erase(std::string(key));
  return json;
}

}  // namespace

Json to_json(const Entry& entry) { return without_null(write_record(entry, entry_fields), "created_keys"); }

Result<Entry> read_entry(const Json& json) { return read_record<Entry>(json, entry_fields); }

Json snapshots_to_json(std::span<const Entry> entries) { return write_list(entries); }

Result<std::vector<Entry>> read_snapshots(const Json& json) { return read_list(json, read_entry); }

namespace {

constexpr std::tuple hklm_prior_fields{
    field("tweak_id", &HklmPrior::tweak_id),
    field("prior", &HklmPrior::prior, codec(read_reg_change, to_json)),
    field("created_keys", &HklmPrior::created_keys),
};

std::vector<HklmPrior> hklm_priors_of(const Entry& entry) {
  std::vector<HklmPrior> priors;
  auto* registry = std::get_if<Prior::Registry>(&entry.prior.data);
  if (registry == nullptr) return priors;
  for (const auto& change : registry->changes) {
    if (change.hive != Hive::Hklm) continue;
    std::vector<std::string> created;
    for (const auto& key : policy_keys(change.path))
      if (entry.created_keys && std::find(entry.created_keys->begin(), entry.created_keys->end(),
                                          RegKey{Hive::Hklm, key}) != entry.created_keys->end())
        created.push_back(key);
    priors.push_back({entry.tweak_id, change, created.empty() ? std::nullopt : std::optional(created)});
  }
  return priors;
}

// The record's prior of that tweak and value, whatever keys it names.
HklmPrior* find_prior(std::vector<HklmPrior>& priors, const std::string& tweak_id, const RegChange& change) {
  auto it = std::find_if(priors.begin(), priors.end(),
                         [&](const HklmPrior& p) { return p.tweak_id == tweak_id && p.prior == change; });
  return it == priors.end() ? nullptr : &*it;
}

Result<void> write_hklm_record(SnapshotStore& store, std::vector<HklmPrior> priors) {
  Json list = write_list(priors, [](const HklmPrior& p) { return without_null(to_json(p), "created_keys"); });
  auto saved = save_atomically(*store.files, store.hklm.path, to_indented(list), Parents::MustExist);
  if (!saved) return fail(store.hklm.path + " was not saved: " + saved.error());
  store.hklm.priors = std::move(priors);
  return {};
}

// The record as the file holds it; none yet: nullopt.
Result<std::optional<std::vector<HklmPrior>>> read_hklm_record(FileSystem& files, const std::string& path) {
  auto json = TRY(load_json_strict(files, path));
  if (!json) return std::nullopt;
  auto priors = read_list(*json, read_hklm_prior);
  if (!priors) return fail(damaged_file_text(path, priors.error()));
  return std::optional(std::move(*priors));
}

// Before an entry reaches snapshots.json, so that the record holds its priors whatever happens next.
Result<void> record_hklm_priors(SnapshotStore& store, const Entry& entry) {
  auto priors = hklm_priors_of(entry);
  if (priors.empty()) return {};
  load_hklm_record(store);
  auto grown = store.hklm.priors;
  // The keys are those of this apply: a key an earlier apply created may exist now.
  for (auto& prior : priors)
    if (auto* held = find_prior(grown, prior.tweak_id, prior.prior))
      held->created_keys = std::move(prior.created_keys);
    else
      grown.push_back(std::move(prior));
  if (grown == store.hklm.priors) return {};
  if (!store.hklm.error.empty()) return fail("the HKLM values could not be recorded: " + store.hklm.error);
  return write_hklm_record(store, std::move(grown));
}

// After snapshots.json was saved: what no entry names any longer goes. A record left larger
// (the write failed) vouches only for values Velocis read, and the next save tries again.
void trim_hklm_record(SnapshotStore& store) {
  if (!store.hklm.loaded || !store.hklm.error.empty()) return;
  std::vector<HklmPrior> kept;
  for (const auto& prior : store.hklm.priors) {
    bool named = std::any_of(store.snapshots.begin(), store.snapshots.end(), [&](const Entry& entry) {
      auto* registry = std::get_if<Prior::Registry>(&entry.prior.data);
      return entry.tweak_id == prior.tweak_id && registry != nullptr &&
             std::any_of(registry->changes.begin(), registry->changes.end(), [&](const RegChange& change) {
               return change.hive == Hive::Hklm && change.path == prior.prior.path && change.name == prior.prior.name;
             });
    });
    if (named) kept.push_back(prior);
  }
  if (kept.size() != store.hklm.priors.size()) (void)write_hklm_record(store, std::move(kept));
}

}  // namespace

std::vector<std::string> policy_keys(std::string_view path) {
  if (!ascii_lower(path).starts_with(policies_prefix)) return {};
  std::vector<std::string> keys;
  for (std::size_t i = policies_prefix.size() + 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '\\') keys.emplace_back(path.substr(0, i));
  return keys;
}

bool holds_hklm_prior(std::vector<HklmPrior>& priors, const std::string& tweak_id, const RegChange& change) {
  return find_prior(priors, tweak_id, change) != nullptr;
}

void load_hklm_record(SnapshotStore& store) {
  if (store.hklm.loaded) return;
  store.hklm.loaded = true;
  auto folder = store.files->admin_folder(hklm_record_folder);
  if (!folder) {
    store.hklm.error = folder.error();
    return;
  }
  store.hklm.path = join_path(*folder, hklm_record_file);
  auto recorded = read_hklm_record(*store.files, store.hklm.path);
  if (!recorded) {
    store.hklm.error = recorded.error();
  } else if (*recorded) {
    store.hklm.priors = std::move(**recorded);
  }
  // No record yet: nothing vouches for an HKLM prior in snapshots.json. A file planted before the
  // first start would otherwise be taken as what Velocis read; the record is made by the first
  // save that adds an HKLM prior.
}

Json to_json(const HklmPrior& prior) { return write_record(prior, hklm_prior_fields); }

Result<HklmPrior> read_hklm_prior(const Json& json) { return read_record<HklmPrior>(json, hklm_prior_fields); }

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
  TRY(save_atomically(*store.files, store.path, to_indented(snapshots_to_json(store.snapshots))));
  trim_hklm_record(store);
  return {};
}

Result<void> record_snapshot(SnapshotStore& store, Entry entry) {
  TRY(record_hklm_priors(store, entry));
  store.snapshots.push_back(std::move(entry));
  auto saved = save_snapshots(store);
  // Memory stays what the file holds: an entry that is not on disk would count as applied.
  if (!saved) store.snapshots.pop_back();
  return saved;
}

void remove_snapshots(SnapshotStore& store, std::string_view id) {
  std::erase_if(store.snapshots, [&](const Entry& entry) { return entry.tweak_id == id; });
}

}  // namespace velocis
