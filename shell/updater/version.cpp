/*
 * Parses semantic-version text into a Version and orders two versions by semantic-versioning
 * precedence, which is how an update is judged newer than the running build. parse_version checks
 * the whole text but keeps only the numbers and pre-release identifiers. compare_versions compares
 * those fields in order.
 */
#include "shell/updater/version.h"

#include <charconv>

#include "shell/updater/text_parts.h"
#include "velocis_version.h"

namespace velocis {

const std::string_view current_version = VELOCIS_VERSION;

namespace {

using updater_text::split;

// Leading zeros are refused ("01" fails, "0" passes). from_chars refuses values that overflow 64
// bits, and the end check refuses trailing text such as "3a".
bool parse_number(std::string_view text, std::uint64_t& out) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool all_digits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return !text.empty();
}

bool identifier_chars(std::string_view text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
  return !text.empty();
}

}  // namespace

Result<Version> parse_version(std::string_view text) {
  auto bad = [&] { return fail("not a version (major.minor.patch): \"" + std::string(text) + "\""); };
  // Build metadata after '+' is only checked for allowed characters, then dropped, so "1.2.3+abc"
  // compares equal to "1.2.3".
  auto rest = text.substr(0, text.find('+'));
  if (auto build = text.find('+'); build != std::string_view::npos) {
    for (auto part : split(text.substr(build + 1), '.'))
      if (!identifier_chars(part)) return bad();
  }
  Version version;
  // The first '-' after the core starts the pre-release, so "1.2.3-rc-1" has the single identifier
  // "rc-1".
  auto dash = rest.find('-');
  auto core = split(rest.substr(0, dash), '.');
  if (core.size() != 3 || !parse_number(core[0], version.major) || !parse_number(core[1], version.minor) ||
      !parse_number(core[2], version.patch))
    return bad();
  if (dash != std::string_view::npos) {
    for (auto part : split(rest.substr(dash + 1), '.')) {
      // A numeric pre-release identifier may not start with zero ("01" fails), while an
      // alphanumeric one may ("0a").
      if (!identifier_chars(part) || (all_digits(part) && part.size() > 1 && part[0] == '0')) return bad();
      version.pre_release.emplace_back(part);
    }
  }
  return version;
}

int compare_versions(const Version& a, const Version& b) {
  auto three_way = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
  if (int c = three_way(a.major, b.major)) return c;
  if (int c = three_way(a.minor, b.minor)) return c;
  if (int c = three_way(a.patch, b.patch)) return c;
  // When either side has no pre-release, the empty flags decide. A release (flag 1) beats a
  // pre-release (flag 0): 1.0.0 > 1.0.0-rc.1. Two releases compare equal.
  if (a.pre_release.empty() || b.pre_release.empty()) return three_way(a.pre_release.empty(), b.pre_release.empty());
  for (std::size_t i = 0; i < a.pre_release.size() && i < b.pre_release.size(); ++i) {
    const auto &x = a.pre_release[i], &y = b.pre_release[i];
    bool xn = all_digits(x), yn = all_digits(y);
    int c = 0;
    if (xn && yn)
      c = x.size() != y.size() ? three_way(x.size(), y.size()) : three_way(x.compare(y), 0);
    else if (xn != yn)
      c = xn ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
    else
      c = three_way(x.compare(y), 0);
    if (c) return c;
  }
  // When every shared identifier is equal, the longer list ranks higher: 1.0.0-alpha <
  // 1.0.0-alpha.1.
  return three_way(a.pre_release.size(), b.pre_release.size());
}
}  // namespace velocis
