#pragma once

// The cleanup walk: folders are listed with the attributes the listing itself yields (one
// metadata call per entry), walked and deleted from through OpenFolder only
// (platform/file_system.h). A reparse point is never followed, deleted or counted (a link to a
// file neither, also in place of MEMORY.DMP); only files are deleted. An entry listed without
// its attributes (DirEntry::unreadable: the sim's fstatat failing other than "gone"; Windows'
// listing always carries them) counts as skipped, and a file modified in the very second of
// the cut-off stays.
// A walk's time is its system calls: for 200,000 files in 4,440 folders the sim makes one
// fstatat per file and four calls per folder (openat, two getdents64, close), about 213,000 in
// all, where `du -s` makes about 249,000 (an extra stat and three fcntl per folder).
// bench/cleanup_bench compares the two in one run, on one processor, as medians of interleaved
// repetitions; the walk stays within one task and in listing order, so nothing below that
// floor is left.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "engine/walk_queue.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/process_table.h"

namespace velocis {

enum class CleanupCategory { UserTemp, WindowsTemp, ShaderCache, CrashDumps, ErrorReports, BrowserCache };
inline constexpr std::array<std::string_view, 6> cleanup_category_names = {
    "UserTemp", "WindowsTemp", "ShaderCache", "CrashDumps", "ErrorReports", "BrowserCache"};

Result<CleanupCategory> read_cleanup_category(const Json& json);

struct CleanupReport {
  std::optional<CleanupCategory> category;
  std::uint64_t files = 0;  // deleted (run) or that would be deleted (scan)
  std::uint64_t bytes = 0;
  std::uint64_t skipped = 0;            // unreadable entries and (run) files that would not go
  std::vector<std::string> blocked_by;  // running browsers whose caches were left alone, once each
  std::vector<std::string> refused;     // targets left alone (a link in the way, not the user's own), with why
  friend bool operator==(const CleanupReport&, const CleanupReport&) = default;
};

Json to_json(const CleanupReport& report);

// One path to clean below `anchor`, a known folder. No link is followed on the way to `path`,
// the anchor's own place and its ancestors included; a running `blocked_by` forbids touching it
// at all.
struct CleanupTarget {
  std::string path;
  std::optional<std::string> blocked_by;  // lower-case executable name of a browser
  std::string anchor;
  bool per_user = false;  // the anchor is a known folder of the desktop user, which they can point anywhere
  friend bool operator==(const CleanupTarget&, const CleanupTarget&) = default;
};

// Why the desktop user's known folder `folder` is not theirs to have cleaned (the end of a
// refused text: " was not cleaned: ..."), or nullopt. Its real path must lie below their
// profile folder as the machine records it, on a local fixed drive, and the folder must be
// theirs: they can point it at another account's profile, at C:\ or at a share, and Velocis
// deletes as administrator.
std::optional<std::string> not_the_users_own(std::string_view folder, FileSystem& files, Environment& env);

// The category's targets in order, consecutive duplicates dropped.
std::vector<CleanupTarget> cleanup_targets(CleanupCategory category, Environment& env, FileSystem& files);

// Only files modified strictly before this are cleaned: a day back for the two temporary
// folders (never before 1970), now for the others.
std::int64_t cleanup_cutoff(CleanupCategory category, std::int64_t now);

enum class Measure { Only, AndDelete };

// `running` holds lower-case executable names (running_process_names). `threads` walk each
// folder tree (the sums do not depend on how many).
CleanupReport clean_category(CleanupCategory category, std::span<const std::string> running, Measure measure,
                             FileSystem& files, Environment& env, unsigned threads = walk_threads());

// One snapshot of the running processes for every category of the call.
std::vector<CleanupReport> clean_categories(std::span<const CleanupCategory> categories, Measure measure,
                                            FileSystem& files, Environment& env, Processes& processes,
                                            unsigned threads = walk_threads());

}  // namespace velocis
