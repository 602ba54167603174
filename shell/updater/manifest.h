/*
 * The parsed update manifest: the release's version, notes and date, and each platform's package
 * address and signature, in the manifest's order.
 */
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace velocis {

struct PlatformPackage {
  std::string url;
  std::string signature;  // base64 of the minisign signature file
};

struct UpdateManifest {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::vector<std::pair<std::string, PlatformPackage>> platforms;
};
Result<UpdateManifest> parse_update_manifest(std::string_view text);

}  // namespace velocis
