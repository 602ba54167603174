/*
 * Finds the machine-wide WebView2 runtime in the registry and on disk, and builds the text shown
 * for each way that search can fail. find_webview2_runtime reads "pv" and "location" under the
 * WOW6432Node client key, falling back to the default folder below the first program_files entry.
 * It accepts the folder only when it lies below one of program_files and holds msedgewebview2.exe
 * as a plain file, then checks the version against oldest_webview2_runtime. The HKCU key is read
 * only to choose between the per-user and missing texts. The last two functions derive the client
 * library path and the WEBVIEW2_ variable names to remove.
 */
#include "shell/webview2/runtime.h"

#include <algorithm>
#include <optional>

#include "base/paths.h"
#include "base/text.h"

namespace velocis {

std::string missing_runtime_text() {
  return "Velocis needs the Microsoft Edge WebView2 Runtime, which is not installed on this PC. "
         "Install the Microsoft Edge WebView2 Runtime from Microsoft, then start Velocis again.";
}

std::string per_user_runtime_text() {
  return "The Microsoft Edge WebView2 Runtime is installed for this user only. Velocis runs as administrator "
         "and uses only a runtime installed for all users: install the Microsoft Edge WebView2 Runtime for all "
         "users from Microsoft, then start Velocis again.";
}

std::string old_runtime_text(std::string_view version) {
  return "The Microsoft Edge WebView2 Runtime on this PC (version " + std::string(version) + ") is older than " +
         std::string(oldest_webview2_runtime) +
         ", the oldest Velocis can use. Update the Microsoft Edge WebView2 Runtime, then start Velocis again.";
}

namespace {

// The client key path shared by the HKLM lookup (under SOFTWARE\WOW6432Node) and the HKCU lookup
// (under Software), built once at static initialisation.
const std::string clients = "Microsoft\\EdgeUpdate\\Clients\\" + std::string(webview2_client_id);

std::optional<std::string> read_text(Registry& registry, Hive root, std::string_view key, std::string_view name) {
  auto raw = registry.query_value(root, key, name);
  // A value of any type other than REG_SZ or REG_EXPAND_SZ counts as absent, so a DWORD "pv" sends
  // the search on to the per-user check.
  if (!raw || (raw->type != reg_type::sz && raw->type != reg_type::expand_sz)) return std::nullopt;
  return decode_utf16le(raw->data);
}

// Only digits and dots: the version names a folder, and must not lead anywhere else.
bool is_version(std::string_view text) {
  return !text.empty() && text != "0.0.0.0" && text.front() != '.' &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

}  // namespace

int compare_dotted_versions(std::string_view a, std::string_view b) {
  auto part = [](std::string_view& text) {
    std::uint64_t n = 0;
    while (!text.empty() && text.front() != '.') {
      n = n * 10 + static_cast<std::uint64_t>(text.front() - '0');
      text.remove_prefix(1);
    }
    if (!text.empty()) text.remove_prefix(1);
    return n;
  };
  while (!a.empty() || !b.empty()) {
    auto x = part(a), y = part(b);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

Result<WebView2Runtime> find_webview2_runtime(Registry& registry, FileSystem& files,
                                              std::span<const std::string> program_files) {
  const std::string machine_key = "SOFTWARE\\WOW6432Node\\" + clients;
  auto version = read_text(registry, Hive::Hklm, machine_key, "pv");
  if (version && is_version(*version)) {
    auto location = read_text(registry, Hive::Hklm, machine_key, "location");
    // A missing or empty "location" falls back to the default folder below the first Program Files
    // entry; with no entries the value is left as read.
    if ((!location || location->empty()) && !program_files.empty())
      location = join_path(program_files.front(), "Microsoft\\EdgeWebView\\Application");
    if (location) {
      auto folder = join_path(*location, *version);
      bool below = std::any_of(program_files.begin(), program_files.end(),
                               [&](const std::string& root) { return lies_below(folder, root); });
      auto exe = files.attributes(join_path(folder, "msedgewebview2.exe"));
      // The executable must exist and be neither a directory nor a reparse point, so a link or
      // junction cannot redirect the browser elsewhere.
      if (below && exe && !exe->directory && !exe->reparse_point) {
        // The version is checked only once the folder has passed, so an old but valid install
        // reports its version instead of "missing".
        if (compare_dotted_versions(*version, oldest_webview2_runtime) < 0) return fail(old_runtime_text(*version));
        return WebView2Runtime{*version, folder};
      }
    }
  }
  auto user_version = read_text(registry, Hive::Hkcu, "Software\\" + clients, "pv");
  // A per-user install is never used: it only selects the message explaining why it is refused.
  if (user_version && is_version(*user_version)) return fail(per_user_runtime_text());
  return fail(missing_runtime_text());
}

std::string webview2_client_library(const WebView2Runtime& runtime) {
  return join_path(runtime.folder, "EBWebView\\x64\\EmbeddedBrowserWebView.dll");
}

std::vector<std::string> webview2_variables_to_clear(std::span<const std::string> variable_names) {
  std::vector<std::string> out;
  for (const auto& name : variable_names)
    if (name.size() >= 9 && ascii_iequals(std::string_view(name).substr(0, 9), "WEBVIEW2_")) out.push_back(name);
  return out;
}

}  // namespace velocis
