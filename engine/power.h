#pragma once

// The power-plan tweak's powercfg steps. The active plan is read once and recorded before the
// switch; a copy is marked (created_plans_key) and recorded before it is activated, and the
// tweak counts as applied only once both happened.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/catalog.h"
#include "engine/registry.h"
#include "base/result.h"
#include "engine/runner.h"

namespace velocis {

inline constexpr std::string_view high_performance_guid = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
inline constexpr std::string_view ultimate_performance_guid = "e9a42b02-d5df-448d-aa00-03f14749eb61";

// The first 8-4-4-4-12 run of ASCII hex digits in the text, in lower case. powercfg's wording
// is never parsed; only this pattern is looked for.
std::optional<std::string> find_scheme_guid(std::string_view text);

// An 8-4-4-4-12 run of ASCII hex digits and nothing else.
bool is_scheme_guid(std::string_view text);

// Keeps what reverting needs before the change that needs it: called with the active plan
// (read once) before the first switch, then with the copy's GUID before the copy is activated.
using KeepPowerPrior = std::function<Result<void>(const Prior::PowerPlan&)>;

// Makes the plan active (duplicating it when it cannot be activated, or always for ultimate)
// and yields what reverting needs. A failure, also one of `keep`, ends it with that text and
// leaves nothing behind that it could undo (a copy made is deleted again).
Result<Prior::PowerPlan> apply_power_plan(CommandRunner& runner, const TweakAction::PowerPlan& action,
                                          const KeepPowerPrior& keep);

// Plans that Velocis made, one value each (named by the GUID) under HKLM, which only
// administrators can change: a snapshot, which any program of the user can write, may name a
// plan for reverting to delete only when it is marked here.
inline constexpr std::string_view created_plans_key = "SOFTWARE\\Velocis\\PowerPlans";
Result<void> mark_created_plan(RegistryAccess& registry, std::string_view guid);
Result<void> unmark_created_plan(RegistryAccess& registry, std::string_view guid);
Result<bool> is_created_plan(RegistryAccess& registry, std::string_view guid);

// Activates the previous plan again, then deletes the created one, if any.
Result<void> revert_power_plan(CommandRunner& runner, std::string_view previous_guid,
                               const std::optional<std::string>& created_guid);

}  // namespace velocis
