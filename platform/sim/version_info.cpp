/*
 * Looks up a simulated program's company and description. The path must map onto the sim drive and
 * pass any injected file.version fault, and the host file must exist and not be a directory. The
 * versions section is then searched by path with letter case ignored.
 */
#include "platform/sim/version_info.h"

#include <cerrno>
#include <sys/stat.h>

#include "base/text.h"
#include "platform/sim/drive.h"

namespace velocis::sim {

namespace {

constexpr std::uint32_t resource_type_not_found = 1813;

}  // namespace

OsResult<ProgramVersionInfo> version_info_of(SimPc& pc, std::string_view path) {
  auto host = TRY(host_path(pc.drive_root(), path));
  if (auto code = pc.fault("file.version", path)) return os_fail(*code);
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return os_fail(win_code_of_errno(errno));
  if (S_ISDIR(st.st_mode)) return os_fail(win_error::access_denied);
  return pc.read("versions", [&](const Json& versions) -> OsResult<ProgramVersionInfo> {
    // A missing or non-object section reports 1813; entries whose value is not an object are
    // skipped, and with no match the result is again 1813.
    if (!versions.is_object()) return os_fail(resource_type_not_found);
    auto wanted = ascii_lower(path);
    for (const auto& [key, strings] : versions.items()) {
      if (ascii_lower(key) != wanted || !strings.is_object()) continue;
      return ProgramVersionInfo{strings.value("company", ""), strings.value("description", "")};
    }
    return os_fail(resource_type_not_found);
  });
}

}  // namespace velocis::sim
