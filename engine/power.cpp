#include "engine/power.h"

#include "base/text.h"

namespace velocis {

namespace {

bool is_ascii_hex(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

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

std::optional<std::string> find_scheme_guid(std::string_view text) {
  auto chars = utf8_to_utf32(text);
  constexpr std::size_t length = 36;
  for (std::size_t start = 0; start + length <= chars.size(); ++start) {
    std::u32string_view window(chars.data() + start, length);
    if (is_guid(window)) return ascii_lower(utf32_to_utf8(window));
  }
  return std::nullopt;
}

Result<Prior::PowerPlan> apply_power_plan(CommandRunner& runner, const TweakAction::PowerPlan& action) {
  auto active = TRY(powercfg(runner, {"/getactivescheme"}));
  auto previous = find_scheme_guid(active);
  if (!previous) return fail("could not read the active power plan");

  std::string_view source = ultimate_performance_guid;
  if (!action.ultimate) {
    if (powercfg(runner, {"/setactive", high_performance_guid})) return Prior::PowerPlan{*previous, std::nullopt};
    // High performance cannot be activated (often it is hidden or removed): make a copy instead.
    source = high_performance_guid;
  }
  auto duplicated = TRY(powercfg(runner, {"-duplicatescheme", source}));
  auto created = find_scheme_guid(duplicated);
  if (!created) return fail("powercfg did not return the new plan");
  auto activated = powercfg(runner, {"/setactive", *created});
  if (!activated) {
    (void)powercfg(runner, {"/delete", *created});
    return fail(activated.error());
  }
  return Prior::PowerPlan{*previous, *created};
}

Result<void> revert_power_plan(CommandRunner& runner, std::string_view previous_guid,
                               const std::optional<std::string>& created_guid) {
  TRY(powercfg(runner, {"/setactive", previous_guid}));
  if (!created_guid) return {};
  auto deleted = powercfg(runner, {"/delete", *created_guid});
  // A revert that ended after the delete but before its snapshot was saved: the copy is gone.
  if (deleted) return {};
  auto plans = powercfg(runner, {"/list"});
  if (!plans || ascii_lower(*plans).find(*created_guid) != std::string::npos) return fail(deleted.error());
  return {};
}

}  // namespace velocis
