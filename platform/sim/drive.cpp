/*
 * Turns drive-letter paths into host paths under a folder per drive, maps errno values to Windows
 * error numbers, and builds a profile's files, folders and links from a JSON list.
 * create_drive_entries resolves each entry's path, and a link's target, through host_path, so
 * entries keep the same name rules as other path lookups. host_path tries the path as spelled
 * first and scans folders one name at a time only when that spelling is absent.
 */
#include "platform/sim/drive.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <sys/time.h>

#include "base/paths.h"
#include "base/text.h"

namespace velocis::sim {

namespace {

constexpr std::uint32_t invalid_name = 123;

}  // namespace

OsResult<std::filesystem::path> host_path(const std::filesystem::path& drive_root, std::string_view path) {
  if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0])))
    return os_fail(invalid_name);
  if (path.size() > 2 && path[2] != '\\' && path[2] != '/') return os_fail(invalid_name);
  // Upper-casing the letter sends "c:\x" and "C:\x" both to drive_root/C/x.
  std::filesystem::path host = drive_root / std::string(1, static_cast<char>(std::toupper(path[0])));
  auto parts = path_components(path.substr(2));
  std::filesystem::path spelled = host;
  for (auto& part : parts) {
    if (part == "." || part == ".." || part.find('\0') != std::string::npos) return os_fail(invalid_name);
    // Windows ignores trailing dots and spaces of a name.
    while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.remove_suffix(1);
    // A name made only of dots and spaces, such as "...", passes the check above but trims to
    // nothing and is refused here.
    if (part.empty()) return os_fail(invalid_name);
    spelled /= part;
  }
  // Spelled as it stands on the drive, the usual case: one status call for the whole path
  // instead of one per name (a walk resolves a path per folder).
  std::error_code exists_ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(spelled, exists_ec))) return spelled;
  // parts holds the trimmed names, since the first loop shortened them in place. A missing name
  // becomes the first listed entry that matches it; a name with no match is kept as given, so the
  // result can name something absent.
  for (const auto& part : parts) {
    auto exact = host / part;
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(exact, ec)) &&
        std::filesystem::is_directory(host, ec)) {
      for (const auto& entry : std::filesystem::directory_iterator(host, ec))
        if (ascii_iequals(entry.path().filename().string(), part)) {
          exact = entry.path();
          break;
        }
    }
    host = exact;
  }
  return host;
}

std::uint32_t win_code_of_errno(int error) {
  switch (error) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return 5;
    case EBUSY:
    case ETXTBSY: return 32;
    case EEXIST: return 183;
    case ENOTEMPTY: return 145;
    case ENOSPC: return 112;
    case ENAMETOOLONG: return 206;
    // Any errno not listed gives 31; EACCES, EPERM, EISDIR and EROFS all give 5.
    default: return 31;
  }
}

Result<void> create_drive_entries(const std::filesystem::path& drive_root, const Json& entries) {
  if (!entries.is_array()) return fail("expected a list of drive entries");
  for (const auto& entry : entries) {
    auto path = host_path(drive_root, entry.value("path", ""));
    if (!path) return fail("bad drive entry path " + entry.value("path", ""));
    std::error_code ec;
    // Kinds are tried in order: "dir" true wins over "link", and an entry with neither is a file.
    if (entry.value("dir", false)) {
      std::filesystem::create_directories(*path, ec);
    } else if (entry.contains("link")) {
      auto target = host_path(drive_root, entry.value("link", ""));
      if (!target) return fail("bad drive link " + entry.value("link", ""));
      std::filesystem::create_directories(path->parent_path(), ec);
      // An existing item at the link's path is removed first, since create_symlink fails on a
      // taken name; the link holds the target's host path.
      std::filesystem::remove(*path, ec);
      std::filesystem::create_symlink(*target, *path, ec);
    } else {
      std::filesystem::create_directories(path->parent_path(), ec);
      // In one write: a fresh profile makes many files, and each call counts on a busy disk.
      std::string bytes =
          entry.contains("text") ? entry.value("text", "") : std::string(entry.value("size", std::size_t{0}), 'x');
      std::ofstream out(*path, std::ios::binary | std::ios::trunc);
      out.rdbuf()->sputn(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    if (ec) return fail("cannot create " + path->string() + ": " + ec.message());
    if (entry.contains("age_days")) {
      // Fractional days work: 1.5 sets both times 129600 seconds before now, and lutimes stamps a
      // link itself rather than its target.
      auto when = std::time(nullptr) - static_cast<std::time_t>(entry.value("age_days", 0.0) * 86400);
      struct timeval times[2] = {{when, 0}, {when, 0}};
      lutimes(path->c_str(), times);
    }
  }
  return {};
}

}  // namespace velocis::sim
