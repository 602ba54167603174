#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/file_system.h"
#include "platform/raw_registry.h"

namespace velocis {

// The installed Evergreen WebView2 Runtime: its version and the folder that holds
// msedgewebview2.exe (the "browser executable folder" of the environment).
struct WebView2Runtime {
  std::string version;
  std::string folder;
};

// The runtime's client id under EdgeUpdate\Clients.
inline constexpr std::string_view webview2_client_id = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
// The oldest runtime our own loader accepts, and what it answers as the target version.
inline constexpr std::string_view oldest_webview2_runtime = "86.0.616.0";

// Looks for the per-machine install only: the HKLM client key's "pv" (a version other than
// 0.0.0.0) and its "location", or the default folder below the first Program Files folder,
// holding <version>\msedgewebview2.exe. The runtime's folder must lie below one of
// `program_files` (the known folders, never a variable a user can set). A per-user install is
// refused with per_user_runtime_text(), an old one with old_runtime_text(), none at all with
// missing_runtime_text(). Velocis runs elevated: nothing the user can write may choose the browser.
Result<WebView2Runtime> find_webview2_runtime(Registry& registry, FileSystem& files,
                                              std::span<const std::string> program_files);

std::string missing_runtime_text();
std::string per_user_runtime_text();
std::string old_runtime_text(std::string_view version);

// -1, 0 or 1 as dotted versions compare part by part ("86.0.616.0" < "131.0.2903.70").
int compare_dotted_versions(std::string_view a, std::string_view b);

// The runtime's client library, which our own loader calls by its full path (the one way to the
// runtime: the package ships no SDK loader): <runtime folder>\EBWebView\x64\EmbeddedBrowserWebView.dll
std::string webview2_client_library(const WebView2Runtime& runtime);

// The variables the runtime reads to change the browser (its folder, its arguments, its data
// folder, …), to be removed from the process before the environment is created: a user can
// set them for every program through HKCU\Environment.
std::vector<std::string> webview2_variables_to_clear(std::span<const std::string> variable_names);

}  // namespace velocis
