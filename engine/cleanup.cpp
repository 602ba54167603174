#include "engine/cleanup.h"

#include <algorithm>

#include "base/paths.h"
#include "engine/processes.h"
#include "engine/walk_queue.h"
#include "base/text.h"

namespace velocis {

namespace {

constexpr std::int64_t day_seconds = 86'400;

constexpr std::string_view shader_caches[] = {"D3DSCache",    "NVIDIA\\DXCache",   "NVIDIA\\GLCache",
                                              "AMD\\DxCache", "AMD\\DxcCache",     "AMD\\GLCache",
                                              "AMD\\VkCache", "Intel\\ShaderCache"};

struct Chromium {
  std::string_view user_data;
  std::string_view exe;
};
constexpr Chromium chromium_browsers[] = {{"Google\\Chrome\\User Data", "chrome.exe"},
                                          {"Microsoft\\Edge\\User Data", "msedge.exe"},
                                          {"BraveSoftware\\Brave-Browser\\User Data", "brave.exe"}};

bool is_chromium_profile(std::string_view name) {
  return name == "Default" || (name.size() > 7 && name.starts_with("Profile "));
}

// What one thread of a walk found; the threads' tallies add up to the report's.
struct Tally {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::uint64_t skipped = 0;
};

using FolderQueue = WalkQueue<std::unique_ptr<OpenFolder>>;

// Deletions go through opened folders only: a folder swapped for a link while the walk is
// under way cannot turn a deletion elsewhere (Velocis runs elevated inside folders the user
// can write). Subfolders are opened from their parent and handed on as opened folders, so a
// walk split across threads keeps this.
struct Walk {
  Measure measure;
  std::int64_t cutoff;
  unsigned threads;

  void file(OpenFolder& folder, std::string_view name, const FileAttributes& attributes, Tally& tally) const {
    if (attributes.reparse_point || attributes.last_write >= cutoff) return;
    if (measure == Measure::AndDelete && !folder.delete_file(name)) {
      ++tally.skipped;
      return;
    }
    ++tally.files;
    tally.bytes += attributes.size;
  }

  // Entries come with their own attributes from the listing: one metadata call per entry.
  void folder(OpenFolder& folder, Tally& tally, FolderQueue& queue) const {
    auto entries = folder.list();
    if (!entries) return;
    for (const auto& entry : *entries) {
      if (entry.unreadable) {
        ++tally.skipped;
        continue;
      }
      if (entry.attributes.reparse_point) continue;  // neither followed, deleted nor counted
      if (entry.attributes.directory) {
        auto sub = folder.open(entry.name);
        if (sub && !queue.share(*sub)) this->folder(**sub, tally, queue);
      } else {
        file(folder, entry.name, entry.attributes, tally);
      }
    }
  }

  // The whole tree below `root`, on a few threads; the sums do not depend on who walked what.
  Tally tree(std::unique_ptr<OpenFolder> root) const {
    std::vector<Tally> tallies(std::max(threads, 1u));
    FolderQueue queue(static_cast<unsigned>(tallies.size()));
    queue.run(std::move(root), [&](unsigned worker, std::unique_ptr<OpenFolder> folder, FolderQueue& shared) {
      this->folder(*folder, tallies[worker], shared);
    });
    Tally total;
    for (const auto& tally : tallies) {
      total.files += tally.files;
      total.bytes += tally.bytes;
      total.skipped += tally.skipped;
    }
    return total;
  }
};

void add_up(CleanupReport& report, const Tally& tally) {
  report.files += tally.files;
  report.bytes += tally.bytes;
  report.skipped += tally.skipped;
}

// The target relative to the known folder it lies in: no link may be passed on the way (a
// junction D3DSCache -> C:\Windows must not lead the walk elsewhere), nor lead to the known
// folder itself (open_folder checks its real path).
std::string below_anchor(const CleanupTarget& target) {
  return target.path.substr(std::min(target.anchor.size(), target.path.size()));
}

void add(std::vector<CleanupTarget>& targets, std::string_view base, std::string_view below,
         std::optional<std::string> blocked_by = std::nullopt) {
  targets.push_back({join_path(base, below), std::move(blocked_by), std::string(base)});
}

// The desktop user's own folder: a target below it is theirs.
void add_theirs(std::vector<CleanupTarget>& targets, std::string_view base, std::string_view below,
                std::optional<std::string> blocked_by = std::nullopt) {
  add(targets, base, below, std::move(blocked_by));
  targets.back().per_user = true;
}

constexpr std::string_view through_a_link =
    " was not cleaned: a link (junction or symbolic link) stands in its place or on its way, and Velocis follows "
    "none";

constexpr std::tuple cleanup_report_fields{
    field("category", &CleanupReport::category, enum_codec<CleanupCategory>(cleanup_category_names)),
    field("files", &CleanupReport::files),
    field("bytes", &CleanupReport::bytes),
    field("skipped", &CleanupReport::skipped),
    field("blocked_by", &CleanupReport::blocked_by),
    field("refused", &CleanupReport::refused),
};

}  // namespace

std::optional<std::string> not_the_users_own(std::string_view folder, FileSystem& files, Environment& env) {
  auto profile = env.desktop_user_profile();
  if (!profile)
    return " was not cleaned: the profile folder of the person at the desktop cannot be found: " +
           os_error_text(profile.error());
  const std::string outside = " was not cleaned: it lies outside " + *profile +
                              ", the profile folder of the person at the desktop, and Velocis cleans no other "
                              "account's files";
  if (!lies_below(folder, *profile)) return outside;
  auto opened = files.open_folder(folder, "");
  if (!opened) {
    if (opened.error().code == win_error::stopped_on_symlink) return std::string(through_a_link);
    return std::nullopt;  // nothing there to clean
  }
  auto facts = (*opened)->facts();
  if (!facts) return " was not cleaned: whose folder it is cannot be read: " + os_error_text(facts.error());
  if (!lies_below(facts->final_path, *profile)) return outside;
  if (!facts->fixed_drive)
    return std::string(
        " was not cleaned: it is not on a local fixed drive (it is a network share or a removable drive), and "
        "Velocis cleans only the desktop user's own folders");
  if (!facts->owned_by_desktop_user)
    return std::string(
        " was not cleaned: it belongs to another account than the person at the desktop, and Velocis cleans no "
        "other account's files");
  return std::nullopt;
}

Result<CleanupCategory> read_cleanup_category(const Json& json) {
  return read_enum<CleanupCategory>(json, cleanup_category_names);
}

Json to_json(const CleanupReport& report) { return write_record(report, cleanup_report_fields); }

std::vector<CleanupTarget> cleanup_targets(CleanupCategory category, Environment& env, FileSystem& files) {
  // Known folders only: TMP, TEMP, LOCALAPPDATA, SystemRoot and ProgramData are the user's to
  // point anywhere, C:\Windows\System32 included. The per-user ones are the desktop user's:
  // the gamer's caches, not those of the account Velocis was elevated with. The Windows folder
  // and ProgramData are the machine's, the same whoever is at the desktop, nobody included.
  auto found = [](OsResult<std::string> path) -> std::optional<std::string> {
    if (!path) return std::nullopt;
    return std::move(*path);
  };
  auto local = found(env.desktop_user_folder(KnownFolder::LocalAppData));
  auto windows = found(env.known_folder(KnownFolder::Windows));
  auto program_data = found(env.known_folder(KnownFolder::ProgramData));
  std::vector<CleanupTarget> targets;
  switch (category) {
    case CleanupCategory::UserTemp:
      if (local) add_theirs(targets, *local, "Temp");
      break;
    case CleanupCategory::WindowsTemp:
      if (windows) add(targets, *windows, "Temp");
      break;
    case CleanupCategory::ShaderCache:
      if (local)
        for (auto cache : shader_caches) add_theirs(targets, *local, cache);
      break;
    case CleanupCategory::CrashDumps:
      if (local) add_theirs(targets, *local, "CrashDumps");
      if (windows) {
        add(targets, *windows, "Minidump");
        add(targets, *windows, "MEMORY.DMP");
      }
      break;
    case CleanupCategory::ErrorReports:
      if (local) add_theirs(targets, *local, "Microsoft\\Windows\\WER");
      if (program_data) {
        add(targets, *program_data, "Microsoft\\Windows\\WER\\ReportArchive");
        add(targets, *program_data, "Microsoft\\Windows\\WER\\ReportQueue");
      }
      break;
    case CleanupCategory::BrowserCache:
      if (!local) break;
      for (const auto& browser : chromium_browsers) {
        auto user_data = join_path(*local, browser.user_data);
        auto entries = files.list(user_data);
        if (!entries) continue;
        for (const auto& entry : *entries) {
          if (!is_chromium_profile(entry.name)) continue;
          auto profile = join_path(browser.user_data, entry.name);
          for (auto cache : {"Cache", "Code Cache", "GPUCache"})
            add_theirs(targets, *local, join_path(profile, cache), std::string(browser.exe));
        }
      }
      if (auto entries = files.list(join_path(*local, "Mozilla\\Firefox\\Profiles")))
        for (const auto& entry : *entries)
          add_theirs(targets, *local, join_path(join_path("Mozilla\\Firefox\\Profiles", entry.name), "cache2"),
                     std::string("firefox.exe"));
      break;
  }
  auto same = [](const CleanupTarget& a, const CleanupTarget& b) {
    return a.blocked_by == b.blocked_by && same_path(a.path, b.path);
  };
  targets.erase(std::unique(targets.begin(), targets.end(), same), targets.end());
  return targets;
}

std::int64_t cleanup_cutoff(CleanupCategory category, std::int64_t now) {
  if (category == CleanupCategory::UserTemp || category == CleanupCategory::WindowsTemp)
    return std::max<std::int64_t>(now - day_seconds, 0);
  return now;
}

CleanupReport clean_category(CleanupCategory category, std::span<const std::string> running, Measure measure,
                             FileSystem& files, Environment& env, unsigned threads) {
  CleanupReport report;
  report.category = category;
  const Walk walk{measure, cleanup_cutoff(category, env.now()), threads};
  // A missing folder is nothing to clean; a link in the way is said, and the next target goes on.
  auto opened = [&](const CleanupTarget& target, OsResult<std::unique_ptr<OpenFolder>> folder) {
    if (!folder && folder.error().code == win_error::stopped_on_symlink)
      report.refused.push_back(target.path + std::string(through_a_link));
    return folder;
  };
  // Every target of the user's lies below the one known folder, Local AppData: it is judged once
  // per call, when the first of them is reached (a running browser's are never reached).
  std::optional<std::optional<std::string>> theirs_refused;
  if (category != CleanupCategory::WindowsTemp) {
    auto local = env.desktop_user_folder(KnownFolder::LocalAppData);
    if (!local && local.error().code == win_error::no_desktop_user)
      report.refused.push_back(os_error_text(local.error()));
  }
  for (const auto& target : cleanup_targets(category, env, files)) {
    if (target.blocked_by) {
      const auto& exe = *target.blocked_by;
      bool runs =
          std::any_of(running.begin(), running.end(), [&](const auto& name) { return ascii_iequals(name, exe); });
      if (runs) {
        if (std::find(report.blocked_by.begin(), report.blocked_by.end(), exe) == report.blocked_by.end())
          report.blocked_by.push_back(exe);
        continue;
      }
    }
    if (target.per_user) {
      if (!theirs_refused) theirs_refused = not_the_users_own(target.anchor, files, env);
      if (*theirs_refused) {
        report.refused.push_back(target.path + **theirs_refused);
        continue;
      }
    }
    auto below = below_anchor(target);
    auto attributes = files.attributes(target.path);
    if (attributes && !attributes->directory) {
      // A single file (MEMORY.DMP), deleted through its folder.
      auto parts = path_components(below);
      if (parts.empty()) continue;
      auto name = parts.back();
      auto parent = opened(
          target, files.open_folder(target.anchor, std::string_view(below).substr(0, name.data() - below.data())));
      Tally tally;
      if (parent) walk.file(**parent, name, *attributes, tally);
      add_up(report, tally);
    } else if (auto root = opened(target, files.open_folder(target.anchor, below))) {
      add_up(report, walk.tree(std::move(*root)));
    }
  }
  return report;
}

std::vector<CleanupReport> clean_categories(std::span<const CleanupCategory> categories, Measure measure,
                                            FileSystem& files, Environment& env, Processes& processes,
                                            unsigned threads) {
  std::vector<CleanupReport> reports;
  if (categories.empty()) return reports;
  auto running = running_process_names(processes);
  for (auto category : categories) reports.push_back(clean_category(category, running, measure, files, env, threads));
  return reports;
}

}  // namespace velocis
