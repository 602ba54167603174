#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/registry.h"

namespace velocis {

// The installed Evergreen WebView2 Runtime: its version and the folder that holds
// msedgewebview2.exe (the "browser executable folder" of the environment).
struct WebView2Runtime {
  std::string version;
  std::string folder;
};

// The runtime's client id under EdgeUpdate\Clients.
inline constexpr std::string_view webview2_client_id = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// Looks for a per-machine install first, then a per-user one: the client key's "pv" (a
// version other than 0.0.0.0) and its "location", or the default install folder, holding
// <version>\msedgewebview2.exe. Fails with missing_runtime_text() when there is none.
Result<WebView2Runtime> find_webview2_runtime(Registry& registry, FileSystem& files, Environment& environment);

std::string missing_runtime_text();

}  // namespace velocis
