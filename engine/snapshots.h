#pragma once

// The tweak engine's record of what it changed: snapshots.json and the HKLM record beside it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "engine/registry.h"
#include "engine/runner.h"
#include "platform/file_system.h"

namespace velocis {

// The record of one applied tweak: what stood before it.
struct Entry {
  std::string tweak_id;
  Prior prior;
  std::optional<std::uint64_t> applied_at;  // seconds since 1970; absent only in records read without it
  // The keys under Software\Policies that did not exist before the first write; revert deletes
  // those still empty. Absent (not written) when there were none.
  std::optional<std::vector<RegKey>> created_keys;
  friend bool operator==(const Entry&, const Entry&) = default;
};

Json to_json(const Entry& entry);
Result<Entry> read_entry(const Json& json);
// snapshots.json: an array of Entry, oldest first.
Json snapshots_to_json(std::span<const Entry> entries);
Result<std::vector<Entry>> read_snapshots(const Json& json);

// Seconds since 1970-01-01 UTC by the system clock (0 before it).
std::uint64_t system_now();

// One HKLM prior as Velocis read it before applying the tweak of that id.
struct HklmPrior {
  std::string tweak_id;
  RegChange prior;
  // The keys of the value's path under Software\Policies that did not exist then; absent (not
  // written) when there were none.
  std::optional<std::vector<std::string>> created_keys;
  friend bool operator==(const HklmPrior&, const HklmPrior&) = default;
};
Json to_json(const HklmPrior& prior);
Result<HklmPrior> read_hklm_prior(const Json& json);

// snapshots.json is in a folder any program of the user can write; the HKLM priors Velocis read
// are kept again in %ProgramData%\Velocis\Tweaks (FileSystem::admin_folder), and revert writes
// an HKLM prior back only when this record holds it. Each save of an entry writes the record
// first, with the entry's priors added, then snapshots.json, then drops from the record what no
// entry names any longer: a crash between the two files leaves a record that holds every prior
// of either version of snapshots.json, and never one that Velocis did not read.
inline constexpr std::string_view hklm_record_folder = "Tweaks";
inline constexpr std::string_view hklm_record_file = "hklm-priors.json";
struct HklmRecord {
  std::string path;
  std::vector<HklmPrior> priors;  // as the file holds them
  std::string error;              // why the record cannot be read or kept; no HKLM prior is trusted then
  bool loaded = false;            // read when an HKLM prior is first recorded or checked
};

// The tweak engine's state. A tweak counts as applied exactly when `snapshots` holds an entry
// with its id. Held under one lock for a whole apply walk.
struct SnapshotStore {
  std::string path;  // snapshots.json in the data directory
  std::vector<Entry> snapshots;
  std::shared_ptr<RegistryAccess> registry;
  std::shared_ptr<CommandRunner> runner;
  FileSystem* files = nullptr;
  std::function<std::uint64_t()> now = system_now;
  HklmRecord hklm;
};

// A store over snapshots.json: a missing or blank file is an empty list; an unreadable or
// damaged one is an error (and the file is left alone). The HKLM record is read when an HKLM
// prior is first recorded or checked (a run that touches no HKLM value makes no admin folder);
// where there is none yet, no HKLM prior of snapshots.json is trusted.
Result<SnapshotStore> load_snapshot_store(FileSystem& files, std::string path, std::shared_ptr<RegistryAccess> registry,
                                          std::shared_ptr<CommandRunner> runner);

// Operations on a locked store.
const Entry* find_snapshot(const SnapshotStore& store, std::string_view id);
// Records the entry's HKLM priors, appends, then saves; an entry whose save fails is taken out
// of memory again (nothing was changed yet, so there is nothing to undo).
Result<void> record_snapshot(SnapshotStore& store, Entry entry);
void remove_snapshots(SnapshotStore& store, std::string_view id);  // memory only
Result<void> save_snapshots(SnapshotStore& store);

// What apply and revert ask of the HKLM record.
// Software\Policies, lowercase, as the keys below it are matched.
inline constexpr std::string_view policies_prefix = "software\\policies\\";
// The key of a write under Software\Policies and its parents strictly below it, shallowest
// first; none for a write elsewhere.
std::vector<std::string> policy_keys(std::string_view path);
// Reads the record once, when an HKLM prior is first recorded or checked.
void load_hklm_record(SnapshotStore& store);
// Whether `priors` hold the prior of that tweak and value, whatever keys it names.
bool holds_hklm_prior(std::vector<HklmPrior>& priors, const std::string& tweak_id, const RegChange& change);

}  // namespace velocis
