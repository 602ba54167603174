#pragma once

// Apply, rollback, revert and the read-back of applied tweaks over the SnapshotStore
// (snapshots.json), which AppState::store holds for a whole apply walk. Priors reach the file
// before the first change, the power plan's too (engine/power.h), and list_tweaks reads each
// applied tweak back and writes nothing. Revert trusts snapshots.json, which any program of the
// user can write, only as far as the catalogue vouches for it: a registry prior must name a
// value its tweak writes (hive, key and name), a plan prior must hold GUIDs, a plan to delete
// must carry its mark, and an HKLM prior must be in the HKLM record below. An entry that fails
// is not applied, stays on disk, and its text says which and why. Of the Software\Policies
// keys that apply found missing (created_keys, in both files), revert deletes only those that
// are its tweak's own keys or their parents below Software\Policies, vouched for by the HKLM
// record and empty by then, deepest first.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/catalog.h"
#include "base/guarded.h"
#include "base/json.h"
#include "engine/registry.h"
#include "engine/restore.h"
#include "base/result.h"
#include "engine/runner.h"
#include "engine/snapshots.h"
#include "platform/file_system.h"

namespace velocis {

// Reads and saves the priors before the first write; rolls back a half-applied tweak, and
// keeps the priors of the values that could not be put back for a later revert.
Result<void> apply_one(SnapshotStore& store, const Tweak& tweak);
// "Apply again": writes the tweak's values once more (the power-plan tweak: activates its plan)
// and keeps the entry as it is, so that revert still puts back what stood before the first apply.
// The entry is checked as revert checks it.
Result<void> reapply_one(SnapshotStore& store, std::string_view id);
// Writes the priors back (last first); the snapshot is removed only after that succeeded. An
// entry that names a place or plan its tweak does not change is refused whole and kept.
Result<void> revert_one(SnapshotStore& store, std::string_view id);

// Whether an applied tweak still holds: its values are what Velocis wrote (the power-plan
// tweak: its plan is the active one), Windows or another program changed one, or one could not
// be read (which says nothing about the others).
enum class Drift { None, Changed, Unreadable };
inline constexpr std::array<std::string_view, 3> drift_names = {"None", "Changed", "Unreadable"};

// One row of list_tweaks.
struct TweakStatus {
  Tweak tweak;
  bool applied = false;
  std::optional<std::uint64_t> applied_at;
  std::optional<Drift> drift;  // null when not applied
};
// Catalogue fields without the action, then "applied", "applied_at", "drift", "policy" and
// "needs_admin".
Json to_json(const TweakStatus& status);
// Whether the tweak writes under Software\Policies, which makes Windows Settings say "Some
// settings are managed by your organization" while the values are there.
bool writes_policies(const Tweak& tweak);
// Whether only an elevated Velocis can apply the tweak: it writes HKLM, or a policy (HKCU's
// Software\Policies too is writable by administrators only), or always copies a power plan (the
// copy is marked under HKLM). Any user may switch to an existing plan.
bool needs_admin(const Tweak& tweak);

struct ApplyResult {
  std::optional<RestoreStatus> restore;                     // null when the restore-point step was skipped
  std::vector<std::string> applied;                         // catalogue order, including those applied before
  std::vector<std::pair<std::string, std::string>> failed;  // [id, message], catalogue order
};
Json to_json(const ApplyResult& result);

std::vector<TweakStatus> list_tweaks(Guarded<SnapshotStore>& store);
std::vector<TweakStatus> list_tweaks(SnapshotStore& store);  // on a locked store
std::vector<std::string> preset_ids(Preset preset, std::optional<PcClass> pc_class);

// The restore-point step, then the walk with the store lock held throughout. The restore
// flag's lock is never taken while the store lock is held.
ApplyResult apply_tweaks(Guarded<SnapshotStore>& store, Guarded<bool>& restore_point_made,
                         const std::function<RestoreStatus()>& make_point, std::span<const std::string> ids,
                         bool skip_restore);
// The walk alone, on a locked store.
ApplyResult apply_walk(SnapshotStore& store, std::span<const std::string> ids);

Result<void> reapply_tweak(Guarded<SnapshotStore>& store, std::string_view id);
Result<void> revert_tweak(Guarded<SnapshotStore>& store, std::string_view id);
// Newest first; keeps going after a failure; failures joined by "; ".
Result<void> revert_all(Guarded<SnapshotStore>& store);

}  // namespace velocis
