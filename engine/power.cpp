/*
 * Drives powercfg through a CommandRunner to switch the power plan and to undo that switch,
 * finding plan GUIDs by scanning its output for a 36-character 8-4-4-4-12 hex pattern.
 * apply_power_plan reads the active plan and hands it to the keep callback. It then either
 * activates the target plan directly or duplicates it and activates the copy, handing the copy's
 * GUID to keep before activating it. Helpers record, clear and query each created plan as a DWORD
 * value under created_plans_key in HKLM. revert_power_plan activates the previous plan again and
 * deletes the copy.
 */
#include "engine/power.h"

#include "base/text.h"

namespace velocis {

namespace {

bool is_ascii_hex(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Callers pass at least 36 code points, since the loop indexes without bounds checks. A match
// walks at to 8+1+4+1+4+1+4+1+12 = 36, and the final size test rejects anything longer.
bool is_guid(std::u32string_view window) {
  constexpr std::size_t pieces[] = {8, 4, 4, 4, 12};
  std::size_t at = 0;
  for (std::size_t i = 0; i < 5; ++i) {
    if (i > 0) {
      if (window[at] != U'-') return false;
      ++at;
    }
    for (std::size_t k = 0; k < pieces[i]; ++k, ++at)
      if (!is_ascii_hex(window[at])) return false;
  }
  return at == window.size();
}

Result<std::string> powercfg(CommandRunner& runner, std::initializer_list<std::string_view> args) {
  std::vector<std::string> list(args.begin(), args.end());
  return run_powercfg(runner, list);
}

}  // namespace

// Works on code points, so a multi-byte character takes one position. The 36-wide window slides
// from each start, so the first match wins, and text shorter than 36 yields nullopt.
std::optional<std::string> find_scheme_guid(std::string_view text) {
  auto chars = utf8_to_utf32(text);
  constexpr std::size_t length = 36;
  for (std::size_t start = 0; start + length <= chars.size(); ++start) {
    std::u32string_view window(chars.data() + start, length);
    if (is_guid(window)) return ascii_lower(utf32_to_utf8(window));
  }
  return std::nullopt;
}

bool is_scheme_guid(std::string_view text) {
  auto chars = utf8_to_utf32(text);
  return chars.size() == 36 && is_guid(chars);
}

Result<Prior::PowerPlan> apply_power_plan(CommandRunner& runner, const TweakAction::PowerPlan& action,
                                          const KeepPowerPrior& keep) {
  // The active plan is read and kept before anything changes, so a later failure still leaves what
  // reverting needs.
  auto active = TRY(powercfg(runner, {"/getactivescheme"}));
  auto previous = find_scheme_guid(active);
  if (!previous) return fail("could not read the active power plan");
  // keep first sees no created GUID, so a revert from this point only reactivates the previous
  // plan.
  Prior::PowerPlan prior{*previous, std::nullopt};
  TRY(keep(prior));

  std::string_view source = ultimate_performance_guid;
  if (!action.ultimate) {
    // On success no copy is made. A failed activation is not reported; it falls through to
    // duplicating high performance, while ultimate always duplicates.
    if (powercfg(runner, {"/setactive", high_performance_guid})) return prior;
    // High performance cannot be activated (often it is hidden or removed): make a copy instead.
    source = high_performance_guid;
  }
  auto duplicated = TRY(powercfg(runner, {"-duplicatescheme", source}));
  auto created = find_scheme_guid(duplicated);
  if (!created) return fail("powercfg did not return the new plan");
  // The copy goes again when it cannot be kept or activated; a failed delete leaves it unused.
  auto discard_copy = [&](std::string error) {
    (void)powercfg(runner, {"/delete", *created});
    return fail(std::move(error));
  };
  // The copy's GUID reaches keep before /setactive, so the copy is recorded before it can become
  // active.
  prior.created_guid = *created;
  if (auto kept = keep(prior); !kept) return discard_copy(kept.error());
  if (auto activated = powercfg(runner, {"/setactive", *created}); !activated) return discard_copy(activated.error());
  return prior;
}

Result<void> mark_created_plan(RegistryAccess& registry, std::string_view guid) {
  auto marked = registry.write_value(Hive::Hklm, created_plans_key, ascii_lower(guid), RegValue::Dword{1});
  if (!marked) return fail("could not record the new power plan: " + marked.error());
  return {};
}

Result<void> unmark_created_plan(RegistryAccess& registry, std::string_view guid) {
  return registry.write_value(Hive::Hklm, created_plans_key, ascii_lower(guid), RegValue::Missing{});
}

Result<bool> is_created_plan(RegistryAccess& registry, std::string_view guid) {
  auto mark = TRY(registry.read_value(Hive::Hklm, created_plans_key, ascii_lower(guid)));
  return !mark.is_missing();
}

Result<void> revert_power_plan(CommandRunner& runner, std::string_view previous_guid,
                               const std::optional<std::string>& created_guid) {
  // If reactivating fails, nothing is deleted and that error is returned.
  TRY(powercfg(runner, {"/setactive", previous_guid}));
  if (!created_guid) return {};
  auto deleted = powercfg(runner, {"/delete", *created_guid});
  // A revert that ended after the delete but before its snapshot was saved: the copy is gone.
  if (deleted) return {};
  // When the delete fails, /list decides. The delete error stands if listing fails or if the
  // copy's GUID still appears in the list (case ignored); otherwise the copy is already gone and
  // the revert succeeds.
  auto plans = powercfg(runner, {"/list"});
  if (!plans || ascii_lower(*plans).find(ascii_lower(*created_guid)) != std::string::npos) return fail(deleted.error());
  return {};
}

}  // namespace velocis
