#include "shell/webview2/runtime.h"

#include <algorithm>

#include "base/paths.h"
#include "base/text.h"

namespace velocis {

std::string missing_runtime_text() {
  return "Velocis needs the Microsoft Edge WebView2 Runtime, which is not installed on this PC. "
         "Install the Microsoft Edge WebView2 Runtime from Microsoft, then start Velocis again.";
}

namespace {

struct Install {
  Hive root;
  std::string key;
  std::string_view folder_variable;  // the default install folder lies below it
};

// A REG_SZ as text, without its terminating NUL; nullopt when absent or of another type.
std::optional<std::string> read_text(Registry& registry, Hive root, std::string_view key, std::string_view name) {
  auto raw = registry.query_value(root, key, name);
  if (!raw || (raw->type != reg_type::sz && raw->type != reg_type::expand_sz)) return std::nullopt;
  std::u16string wide;
  for (std::size_t i = 0; i + 1 < raw->data.size(); i += 2) {
    char16_t unit = static_cast<char16_t>(raw->data[i] | (raw->data[i + 1] << 8));
    if (unit == 0) break;
    wide.push_back(unit);
  }
  return utf16_to_utf8(wide);
}

// Only digits and dots: the version names a folder, and must not lead anywhere else.
bool is_version(std::string_view text) {
  return !text.empty() && text != "0.0.0.0" && text.front() != '.' &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

}  // namespace

Result<WebView2Runtime> find_webview2_runtime(Registry& registry, FileSystem& files, Environment& environment) {
  const std::string clients = "Microsoft\\EdgeUpdate\\Clients\\" + std::string(webview2_client_id);
  const Install installs[] = {
      {Hive::Hklm, "SOFTWARE\\WOW6432Node\\" + clients, "ProgramFiles(x86)"},
      {Hive::Hkcu, "Software\\" + clients, "LOCALAPPDATA"},
  };
  for (const auto& install : installs) {
    auto version = read_text(registry, install.root, install.key, "pv");
    if (!version || !is_version(*version)) continue;
    auto location = read_text(registry, install.root, install.key, "location");
    if (!location || location->empty()) {
      auto base = environment.variable(install.folder_variable);
      if (!base || base->empty()) continue;
      location = join_path(*base, "Microsoft\\EdgeWebView\\Application");
    }
    auto folder = join_path(*location, *version);
    auto exe = files.attributes(join_path(folder, "msedgewebview2.exe"));
    if (exe && !exe->directory) return WebView2Runtime{*version, folder};
  }
  return fail(missing_runtime_text());
}

}  // namespace velocis
