#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace velocis {

// This build's version, from project(VERSION) in CMakeLists.txt.
extern const std::string_view current_version;

// major.minor.patch[-pre.release][+build], compared by semantic-versioning precedence.
struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;  // empty: a release, which ranks above its pre-releases
};
Result<Version> parse_version(std::string_view text);
int compare_versions(const Version& a, const Version& b);  // <0, 0, >0

}  // namespace velocis
