/*
 * Tests the cleanup engine in two layers. Pure functions are checked against in-memory fakes:
 * which targets each category yields from known folders, path comparison, and the age cut-off. The
 * Cleanup fixture then runs cleanups on real files of a simulated PC's drive, mapping each Windows
 * path to a host path through pc.host and backdating files with utimensat. It checks counts and
 * bytes, that links are neither followed nor deleted, that redirected or linked known folders are
 * refused with a reason, and that a running browser blocks its caches. Each change to the
 * simulated PC (variables, owners, injected failures, ended processes) goes through p.control->act
 * before the run that should see it.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/cleanup.h"
#include "base/paths.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/fakes/files.h"
#include "tests/support/fakes/processes.h"
#include "tests/support/fakes/system.h"

namespace velocis {
namespace {

using ::testing::ElementsAre;
namespace fs = std::filesystem;

// Windows paths on the simulated drive; temp is the user's temporary folder under local.
constexpr std::string_view local = "C:\\Users\\Player\\AppData\\Local";
constexpr std::string_view temp = "C:\\Users\\Player\\AppData\\Local\\Temp";
// Seconds in a day, used both to backdate files and to check the one-day cut-off.
constexpr std::int64_t day = 86'400;

// Renders each target as its path, plus the blocking process name in brackets when one is set, so
// a single ElementsAre list checks both.
std::vector<std::string> paths_of(const std::vector<CleanupTarget>& targets) {
  std::vector<std::string> out;
  // For example, a target blocked by a browser renders as "...\\Profile 3\\Cache [chrome.exe]".
  for (const auto& t : targets) out.push_back(t.path + (t.blocked_by ? " [" + *t.blocked_by + "]" : ""));
  return out;
}

// Known folders point at three short, distinct roots, while every variable and env.temp point at
// C:\X, so any expected path containing C:\X would show that a variable had been read.
struct Targets : ::testing::Test {
  fakes::FakeEnvironment env;
  fakes::FakeFiles files;
  void SetUp() override {
    env.known = {
        {KnownFolder::LocalAppData, "C:\\L"}, {KnownFolder::Windows, "C:\\W"}, {KnownFolder::ProgramData, "C:\\PD"}};
    // What the user's variables say is never taken.
    env.variables = {{"LOCALAPPDATA", "C:\\X"}, {"SystemRoot", "C:\\X"}, {"ProgramData", "C:\\X"}, {"TMP", "C:\\X"}};
    env.temp = "C:\\X";
  }
};

// Each category's targets come in a fixed order, and one category may mix roots: CrashDumps yields
// L\CrashDumps, then W\Minidump, then the single file W\MEMORY.DMP.
TEST_F(Targets, FollowTheCategoriesInOrder) {
  EXPECT_THAT(paths_of(cleanup_targets(CleanupCategory::UserTemp, env, files)), ElementsAre("C:\\L\\Temp"));
  EXPECT_THAT(paths_of(cleanup_targets(CleanupCategory::WindowsTemp, env, files)), ElementsAre("C:\\W\\Temp"));
  EXPECT_THAT(
      paths_of(cleanup_targets(CleanupCategory::ShaderCache, env, files)),
      ElementsAre("C:\\L\\D3DSCache", "C:\\L\\NVIDIA\\DXCache", "C:\\L\\NVIDIA\\GLCache", "C:\\L\\AMD\\DxCache",
                  "C:\\L\\AMD\\DxcCache", "C:\\L\\AMD\\GLCache", "C:\\L\\AMD\\VkCache", "C:\\L\\Intel\\ShaderCache"));
  EXPECT_THAT(paths_of(cleanup_targets(CleanupCategory::CrashDumps, env, files)),
              ElementsAre("C:\\L\\CrashDumps", "C:\\W\\Minidump", "C:\\W\\MEMORY.DMP"));
  EXPECT_THAT(paths_of(cleanup_targets(CleanupCategory::ErrorReports, env, files)),
              ElementsAre("C:\\L\\Microsoft\\Windows\\WER", "C:\\PD\\Microsoft\\Windows\\WER\\ReportArchive",
                          "C:\\PD\\Microsoft\\Windows\\WER\\ReportQueue"));
}

// Of the created names, only "Profile 3", "Default" and the file "Profile 9" get targets.
// "Profile", "System Profile", "Guest Profile", lowercase "profile 2" and "Default2" get none, so
// the match is case-sensitive and exact. Each browser's targets carry its own executable as the
// blocker.
TEST_F(Targets, TakeChromiumProfilesAndFirefoxProfilesAsListed) {
  for (auto name : {"Profile 3", "Default", "Profile", "System Profile", "Guest Profile", "profile 2", "Default2"})
    files.folder(std::string("C:\\L\\Google\\Chrome\\User Data\\") + name);
  files.file("C:\\L\\Google\\Chrome\\User Data\\Profile 9");  // whether it is a folder is not checked
  files.folder("C:\\L\\Microsoft\\Edge\\User Data\\Default");
  files.folder("C:\\L\\Mozilla\\Firefox\\Profiles\\ab12.default-release");
  EXPECT_THAT(paths_of(cleanup_targets(CleanupCategory::BrowserCache, env, files)),
              ElementsAre("C:\\L\\Google\\Chrome\\User Data\\Profile 3\\Cache [chrome.exe]",
                          "C:\\L\\Google\\Chrome\\User Data\\Profile 3\\Code Cache [chrome.exe]",
                          "C:\\L\\Google\\Chrome\\User Data\\Profile 3\\GPUCache [chrome.exe]",
                          "C:\\L\\Google\\Chrome\\User Data\\Default\\Cache [chrome.exe]",
                          "C:\\L\\Google\\Chrome\\User Data\\Default\\Code Cache [chrome.exe]",
                          "C:\\L\\Google\\Chrome\\User Data\\Default\\GPUCache [chrome.exe]",
                          "C:\\L\\Google\\Chrome\\User Data\\Profile 9\\Cache [chrome.exe]",
                          "C:\\L\\Google\\Chrome\\User Data\\Profile 9\\Code Cache [chrome.exe]",
                          "C:\\L\\Google\\Chrome\\User Data\\Profile 9\\GPUCache [chrome.exe]",
                          "C:\\L\\Microsoft\\Edge\\User Data\\Default\\Cache [msedge.exe]",
                          "C:\\L\\Microsoft\\Edge\\User Data\\Default\\Code Cache [msedge.exe]",
                          "C:\\L\\Microsoft\\Edge\\User Data\\Default\\GPUCache [msedge.exe]",
                          "C:\\L\\Mozilla\\Firefox\\Profiles\\ab12.default-release\\cache2 [firefox.exe]"));
}

// Without LocalAppData, the categories rooted only there yield nothing rather than an error, and
// CrashDumps keeps only its Windows entries.
TEST_F(Targets, LeaveOutWhatHasNoKnownFolderAndDropConsecutiveDuplicates) {
  env.known.erase(KnownFolder::LocalAppData);
  EXPECT_TRUE(cleanup_targets(CleanupCategory::UserTemp, env, files).empty());
  EXPECT_TRUE(cleanup_targets(CleanupCategory::ShaderCache, env, files).empty());
  EXPECT_TRUE(cleanup_targets(CleanupCategory::BrowserCache, env, files).empty());
  EXPECT_THAT(paths_of(cleanup_targets(CleanupCategory::CrashDumps, env, files)),
              ElementsAre("C:\\W\\Minidump", "C:\\W\\MEMORY.DMP"));

  // A listing that names one profile twice yields its targets once.
  struct Twice : fakes::FakeFiles {
    // The overridden listing returns each entry twice. TRY passes a failed listing straight back
    // to the caller.
    OsResult<std::vector<DirEntry>> list(std::string_view folder) override {
      auto entries = TRY(FakeFiles::list(folder));
      auto doubled = entries;
      for (auto& e : entries) doubled.push_back(e);
      return doubled;
    }
  } twice;
  // LocalAppData is restored so that BrowserCache has a root again for the doubled listing.
  env.known[KnownFolder::LocalAppData] = "C:\\L";
  twice.folder("C:\\L\\Mozilla\\Firefox\\Profiles\\p1");
  EXPECT_THAT(paths_of(cleanup_targets(CleanupCategory::BrowserCache, env, twice)),
              ElementsAre("C:\\L\\Mozilla\\Firefox\\Profiles\\p1\\cache2 [firefox.exe]"));
}

// Slash and backslash compare equal, and repeated or trailing separators are ignored. Case still
// matters (C: against c:), and components are compared whole (b against bc).
TEST(SamePath, ComparesComponentsAsWritten) {
  EXPECT_TRUE(same_path("C:\\a\\b", "C:/a/b/"));
  EXPECT_TRUE(same_path("C:\\a\\\\b\\", "C:\\a\\b"));
  EXPECT_FALSE(same_path("C:\\a\\b", "c:\\a\\b"));
  EXPECT_FALSE(same_path("C:\\a\\b", "C:\\a\\bc"));
}

TEST(CleanupCutoff, IsADayBackForTheTemporaryFoldersOnly) {
  // An arbitrary epoch time in seconds, large enough that subtracting a day stays positive.
  const std::int64_t now = 1'750'000'000;
  EXPECT_EQ(cleanup_cutoff(CleanupCategory::UserTemp, now), now - day);
  EXPECT_EQ(cleanup_cutoff(CleanupCategory::WindowsTemp, now), now - day);
  // The cut-off is clamped at zero: 1000 - 86400 would be negative, and the expected value is 0.
  EXPECT_EQ(cleanup_cutoff(CleanupCategory::UserTemp, 1000), 0);
  // For caches the cut-off is the current time itself, so any file modified before now qualifies.
  for (auto c : {CleanupCategory::ShaderCache, CleanupCategory::CrashDumps, CleanupCategory::ErrorReports,
                 CleanupCategory::BrowserCache})
    EXPECT_EQ(cleanup_cutoff(c, now), now);
}

// Real files on the simulated PC's drive.
struct Cleanup : ::testing::Test {
  testing::SimFixture pc{"cleanup"};
  Platform& p = pc.platform;

  // Writes size bytes of 'j' at the host path of a Windows path, creating its parents, then
  // backdates it. Sizes are exact so they add up to the expected byte counts.
  void put(std::string_view windows_path, std::uint64_t size, double age_days) {
    auto host = pc.host(windows_path);
    fs::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary) << std::string(size, 'j');
    set_age(host, age_days);
  }
  static void set_age(const fs::path& host, double age_days) {
    // Fractional days become seconds before the subtraction; 1.0/24 sets the time one hour back.
    // The result is truncated to whole seconds.
    auto when = std::chrono::system_clock::now() - std::chrono::duration<double>(age_days * day);
    set_time(host, std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count());
  }
  static void set_time(const fs::path& host, std::int64_t seconds) {
    // Access and modification times are set alike. AT_SYMLINK_NOFOLLOW changes a link's own time
    // and leaves its target unchanged.
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, host.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
  // Any existing file is removed first, because create_symlink fails when the path already exists.
  void file_link(std::string_view windows_path, std::string_view target) {
    fs::remove(pc.host(windows_path));
    fs::create_symlink(pc.host(target), pc.host(windows_path));
  }
  // A directory symbolic link takes the place of a junction. Its parents are created, but the link
  // path itself must not exist yet.
  void link(std::string_view windows_path, std::string_view target) {
    auto host = pc.host(windows_path);
    fs::create_directories(host.parent_path());
    fs::create_directory_symlink(pc.host(target), host);
  }
  // symlink_status makes a link count as present by itself, whether or not its target exists.
  bool present(std::string_view windows_path) { return fs::exists(fs::symlink_status(pc.host(windows_path))); }
  // Clears whatever the default PC keeps there, so the counts reflect only the files the test
  // puts.
  void empty_folder(std::string_view windows_path) {
    fs::remove_all(pc.host(windows_path));
    fs::create_directories(pc.host(windows_path));
  }
  // All categories go to one clean_categories call, which returns one report per category in the
  // same order.
  std::vector<CleanupReport> run(std::vector<CleanupCategory> categories, Measure measure = Measure::AndDelete,
                                 unsigned threads = walk_threads()) {
    return clean_categories(categories, measure, *p.files, *p.environment, *p.processes, threads);
  }
  // A single Measure::Only run: it counts what would go and deletes nothing.
  CleanupReport scan(CleanupCategory category, unsigned threads = walk_threads()) {
    return run({category}, Measure::Only, threads).at(0);
  }
  // Fails the test at once if the simulated PC rejects the action.
  void act(std::string_view action, const Json& args) { ASSERT_TRUE(p.control->act(action, args)); }

  // A folder outside every target, reached only through links.
  static constexpr std::string_view canary = "C:\\Users\\Player\\Documents\\Canary";
  // Both canary files are 40 days old, and one sits in a folder named Cache, so anything reached
  // through a link to the canary would qualify under any category.
  void plant_canary() {
    put(std::string(canary) + "\\precious.docx", 1000, 40);
    put(std::string(canary) + "\\Cache\\also-precious.bin", 1000, 40);
  }
  void expect_canary_intact() {
    EXPECT_TRUE(present(std::string(canary) + "\\precious.docx"));
    EXPECT_TRUE(present(std::string(canary) + "\\Cache\\also-precious.bin"));
  }
};

// Worked numbers: the hour-old file (100 bytes) and the half-day file (50) are inside the day.
// two-days (2000) and week-old (300) are not, giving 2 files and 2300 bytes.
TEST_F(Cleanup, TemporaryFilesOfTheLastDaySurvive) {
  empty_folder(temp);
  put(std::string(temp) + "\\hour-old.tmp", 100, 1.0 / 24);
  put(std::string(temp) + "\\two-days.tmp", 2000, 2);
  put(std::string(temp) + "\\sub\\deeper\\week-old.log", 300, 7);
  put(std::string(temp) + "\\sub\\fresh.log", 50, 0.5);

  auto scanned = scan(CleanupCategory::UserTemp);
  // Fields in order: category, files, bytes, skipped, then blocker names; the refusal list is left
  // empty.
  EXPECT_EQ(scanned, (CleanupReport{CleanupCategory::UserTemp, 2, 2300, 0, {}}));
  EXPECT_TRUE(present(std::string(temp) + "\\two-days.tmp"));  // a scan changes nothing

  // The same category twice in one call: the second report is all zero, so the first run's
  // deletions were complete before the second began.
  auto reports = run({CleanupCategory::UserTemp, CleanupCategory::UserTemp});
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], scanned);  // a run after a scan frees the same bytes
  EXPECT_EQ(reports[1], (CleanupReport{CleanupCategory::UserTemp, 0, 0, 0, {}}));
  EXPECT_FALSE(present(std::string(temp) + "\\two-days.tmp"));
  EXPECT_FALSE(present(std::string(temp) + "\\sub\\deeper\\week-old.log"));
  EXPECT_TRUE(present(std::string(temp) + "\\hour-old.tmp"));
  EXPECT_TRUE(present(std::string(temp) + "\\sub\\fresh.log"));
  // Only files are deleted; emptied folders and the root stay.
  EXPECT_TRUE(present(std::string(temp) + "\\sub\\deeper"));  // folders stay, even empty ones
  EXPECT_TRUE(present(temp));
}

TEST_F(Cleanup, AJunctionInTheTemporaryFolderIsNeitherFollowedNorCounted) {
  empty_folder(temp);
  plant_canary();
  link(std::string(temp) + "\\Documents link", canary);
  put(std::string(temp) + "\\old.tmp", 10, 3);

  // Only old.tmp is counted (1 file, 10 bytes). Following the link would have added the canary's
  // 2000 bytes.
  EXPECT_EQ(scan(CleanupCategory::UserTemp), (CleanupReport{CleanupCategory::UserTemp, 1, 10, 0, {}}));
  EXPECT_EQ(run({CleanupCategory::UserTemp}).at(0), (CleanupReport{CleanupCategory::UserTemp, 1, 10, 0, {}}));
  expect_canary_intact();
  EXPECT_TRUE(present(std::string(temp) + "\\Documents link"));  // the link itself stays too
}

// Wide and deep enough for the walk's threads to share folders: on one thread, two or eight,
// each file counted and deleted once, links inside left alone whichever thread meets them.
TEST_F(Cleanup, AWalkOnSeveralThreadsTakesEveryFileOnce) {
  // The canary lies outside temp, so it survives each empty_folder between thread counts.
  plant_canary();
  for (unsigned threads : {1u, 2u, 8u}) {
    SCOPED_TRACE(threads);
    empty_folder(temp);
    std::uint64_t files = 0, bytes = 0;
    // 6 × 6 folders with 4 old files each gives 144 files. Each folder's bytes are 10+11+12+13 =
    // 46, for 1656 bytes in all. The 0.1-day fresh.tmp never qualifies.
    for (int a = 0; a < 6; ++a)
      for (int b = 0; b < 6; ++b) {
        auto folder = std::string(temp) + "\\a" + std::to_string(a) + "\\b" + std::to_string(b);
        for (int f = 0; f < 4; ++f, ++files) {
          put(folder + "\\c\\old" + std::to_string(f) + ".tmp", 10 + f, 3);
          bytes += 10 + f;
        }
        put(folder + "\\fresh.tmp", 7, 0.1);
        link(folder + "\\c\\to canary", canary);
      }

    const CleanupReport expected{CleanupCategory::UserTemp, files, bytes, 0, {}};
    EXPECT_EQ(scan(CleanupCategory::UserTemp, threads), expected);
    EXPECT_EQ(run({CleanupCategory::UserTemp}, Measure::AndDelete, threads).at(0), expected);
    // A zero scan after the run shows that no qualifying file was left behind by any thread.
    EXPECT_EQ(scan(CleanupCategory::UserTemp, threads), (CleanupReport{CleanupCategory::UserTemp, 0, 0, 0, {}}));
    EXPECT_TRUE(present(std::string(temp) + "\\a5\\b5\\fresh.tmp"));
    EXPECT_TRUE(present(std::string(temp) + "\\a0\\b0\\c\\to canary"));
    expect_canary_intact();
  }
}

TEST_F(Cleanup, ALinkPlantedOnTheWayToATargetLeadsNowhere) {
  plant_canary();
  // D3DSCache itself and a Chrome profile folder replaced by links to the canary.
  fs::remove_all(pc.host(std::string(local) + "\\D3DSCache"));
  link(std::string(local) + "\\D3DSCache", canary);
  // A whole browser profile replaced by a link: each of its three targets is refused on its own
  // line.
  link(std::string(local) + "\\Microsoft\\Edge\\User Data\\Profile 7", canary);

  auto shader = run({CleanupCategory::ShaderCache}).at(0);
  auto browser = run({CleanupCategory::BrowserCache}).at(0);
  expect_canary_intact();
  // The rest of the category is still cleaned.
  EXPECT_GT(shader.files, 0u);
  // The other shader folders and the other browser profile are cleaned despite the refusals.
  EXPECT_FALSE(present(std::string(local) + "\\NVIDIA\\DXCache\\2f9c_0.nvph"));
  EXPECT_FALSE(present(std::string(local) + "\\Microsoft\\Edge\\User Data\\Default\\Cache\\Cache_Data\\f_000001"));
  // Refused targets are reported in refused, not counted as skipped.
  EXPECT_EQ(browser.skipped, 0u);
  // Each target left alone is named, with why.
  const std::string why =
      " was not cleaned: a link (junction or symbolic link) stands in its place or on its way, "
      "and Velocis follows none";
  // Each entry is a full sentence: the target path followed by the reason.
  EXPECT_THAT(shader.refused, ElementsAre(std::string(local) + "\\D3DSCache" + why));
  const std::string profile = std::string(local) + "\\Microsoft\\Edge\\User Data\\Profile 7\\";
  EXPECT_THAT(browser.refused,
              ElementsAre(profile + "Cache" + why, profile + "Code Cache" + why, profile + "GPUCache" + why));
}

// The user's variables are the user's to change. TMP and TEMP (and LOCALAPPDATA, SystemRoot,
// ProgramData) pointed at System32 must not turn a cleanup into deletions there.
TEST_F(Cleanup, TargetsComeFromKnownFoldersNotFromTheUsersVariables) {
  const std::string system32 = "C:\\Windows\\System32";
  // Planted at the paths targets would have if the variables were read, aged 400 days so that any
  // category would take them.
  const std::string planted[] = {system32 + "\\kernel32.dll", system32 + "\\Temp\\setup.log",
                                 system32 + "\\D3DSCache\\cache.bin",
                                 system32 + "\\Microsoft\\Windows\\WER\\ReportQueue\\report.wer"};
  for (const auto& file : planted) put(file, 100, 400);
  empty_folder(temp);
  put(std::string(temp) + "\\old.tmp", 10, 3);
  // The variables change on the simulated PC itself, so the engine's environment sees them.
  for (auto name : {"TMP", "TEMP", "LOCALAPPDATA", "SystemRoot", "ProgramData"})
    act("env_set", {{"name", name}, {"value", system32}});

  auto reports = run({CleanupCategory::UserTemp, CleanupCategory::WindowsTemp, CleanupCategory::ShaderCache,
                      CleanupCategory::ErrorReports});
  for (const auto& file : planted) EXPECT_TRUE(present(file)) << file;
  // Only the real temporary folder's old.tmp is counted.
  EXPECT_EQ(reports[0], (CleanupReport{CleanupCategory::UserTemp, 1, 10, 0, {}}));
  EXPECT_FALSE(present(std::string(temp) + "\\old.tmp"));
}

// A known folder reached through a link, in its own place or on its way, is not cleaned at all;
// the report names it and the category's other targets are cleaned.
TEST_F(Cleanup, AKnownFolderReachedThroughALinkIsRefusedAndTheRestIsCleaned) {
  plant_canary();
  put(std::string(canary) + "\\CrashDumps\\app.dmp", 500, 40);
  // Two shapes: LinkedLocal is a link itself, while Up is a link to Documents, so Up\Canary has a
  // link on its way rather than at its end.
  link("C:\\Users\\Player\\LinkedLocal", canary);
  link("C:\\Users\\Player\\Up", "C:\\Users\\Player\\Documents");
  const std::string why =
      " was not cleaned: a link (junction or symbolic link) stands in its place or on its way, "
      "and Velocis follows none";
  // Each case hands clean_category its known folders directly, through a fake environment, over
  // the real files.
  for (const std::string local_app_data : {"C:\\Users\\Player\\LinkedLocal", "C:\\Users\\Player\\Up\\Canary"}) {
    SCOPED_TRACE(local_app_data);
    fakes::FakeEnvironment env;
    env.known = {{KnownFolder::LocalAppData, local_app_data}, {KnownFolder::Windows, "C:\\Windows"}};
    env.clock =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string minidump = "C:\\Windows\\Minidump\\again.dmp";
    // Re-created on each pass, because the previous pass deleted it.
    put(minidump, 100, 40);
    auto report = clean_category(CleanupCategory::CrashDumps, {}, Measure::AndDelete, *p.files, env);
    EXPECT_THAT(report.refused, ElementsAre(local_app_data + "\\CrashDumps" + why));
    EXPECT_TRUE(present(std::string(canary) + "\\CrashDumps\\app.dmp"));
    expect_canary_intact();
    EXPECT_FALSE(present(minidump));  // the Windows folder's dumps went
    // At least one, since the default PC's Minidump may also hold dumps.
    EXPECT_GE(report.files, 1u);
  }
}

// The desktop user can point their Local AppData anywhere (SHSetKnownFolderPath writes their
// HKCU): at another account's profile, at C:\, at a share, or at a folder of theirs that another
// account owns. Cleanup then touches nothing there, names each target it left with why, and
// cleans the machine's own targets as ever.
TEST_F(Cleanup, AKnownFolderRedirectedOutOfTheUsersOwnIsRefused) {
  // Reason texts in the order the cases below use them: outside the profile, owned by another
  // account, and not on a local fixed drive.
  const std::string outside =
      " was not cleaned: it lies outside C:\\Users\\Player, the profile folder of the person at the desktop, "
      "and Velocis cleans no other account's files";
  const std::string not_theirs =
      " was not cleaned: it belongs to another account than the person at the desktop, and Velocis cleans no "
      "other account's files";
  const std::string not_fixed =
      " was not cleaned: it is not on a local fixed drive (it is a network share or a removable drive), and "
      "Velocis cleans only the desktop user's own folders";
  // world is optional setup that changes the simulated PC before Local AppData is redirected.
  struct Case {
    std::string local;  // where Local AppData is pointed
    std::function<void(Cleanup&)> world;
    std::string why;
  } cases[] = {
      {"C:\\Users\\Admin\\AppData\\Local", nullptr, outside},
      {"C:\\", nullptr, outside},
      {"C:\\Users\\Player\\..\\Admin\\AppData\\Local", nullptr, outside},
      {"\\\\host\\share\\Local", nullptr, outside},
      {"C:\\Users\\Player\\Shared",
       [](Cleanup& t) { t.act("set_owner", {{"path", "C:\\Users\\Player\\Shared"}, {"account", "Admin"}}); },
       not_theirs},
      {"C:\\Users\\Player\\Shared",
       [](Cleanup& t) { t.act("set_owner", {{"path", "C:\\Users\\Player\\Shared"}, {"account", "Administrators"}}); },
       not_theirs},
      {"Z:\\Users\\Player\\AppData\\Local",
       [](Cleanup& t) {
         // The desktop profile moves to Z:, so a Z: path lies inside the profile and only the
         // drive type can refuse it.
         t.act("set_desktop_user", {{"account", "Player"}, {"profile", "Z:\\Users\\Player"}});
         t.act("set_drive_type", {{"drive", "Z"}, {"type", "remote"}});
       },
       not_fixed},
  };
  // One PC for all: each case changes only what the ones after it do not look at.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.local);
    // The cases share one PC, so changes accumulate: an owner set earlier stays set for later
    // cases.
    if (c.world) c.world(*this);
    act("redirect_known_folder", {{"folder", "LocalAppData"}, {"path", c.local}});
    // A drive-letter path has ':' second. The UNC share has no host folder to fill, so nothing is
    // planted there.
    const bool on_drive = c.local.size() > 1 && c.local[1] == ':';
    const std::string victim = join_path(c.local, "Temp\\theirs.tmp");
    const std::string dump = join_path(c.local, "CrashDumps\\theirs.dmp");
    if (on_drive) {
      put(victim, 100, 40);
      put(dump, 100, 40);
    }
    // Put again on each pass, since the previous case's run deleted it.
    put("C:\\Windows\\Minidump\\again.dmp", 100, 40);

    auto reports = run({CleanupCategory::UserTemp, CleanupCategory::CrashDumps});
    if (on_drive) {
      EXPECT_TRUE(present(victim));
      EXPECT_TRUE(present(dump));
    }
    // Nothing is counted, even though the planted file is 40 days old.
    EXPECT_EQ(reports[0].files, 0u);
    EXPECT_THAT(reports[0].refused, ElementsAre(join_path(c.local, "Temp") + c.why));
    // CrashDumps refuses its LocalAppData target for the same reason, yet its Windows target is
    // still cleaned.
    EXPECT_THAT(reports[1].refused, ElementsAre(join_path(c.local, "CrashDumps") + c.why));
    EXPECT_FALSE(present("C:\\Windows\\Minidump\\again.dmp"));  // the machine's own targets still go
  }
}

// Redirected within their own profile, to a folder of theirs, it is theirs to clean.
TEST_F(Cleanup, AKnownFolderRedirectedWithinTheUsersProfileIsCleaned) {
  // Still inside C:\Users\Player, so it passes the profile check.
  const std::string moved = "C:\\Users\\Player\\Moved\\Local";
  put(moved + "\\Temp\\old.tmp", 10, 3);
  act("redirect_known_folder", {{"folder", "LocalAppData"}, {"path", moved}});
  auto report = run({CleanupCategory::UserTemp}).at(0);
  EXPECT_EQ(report, (CleanupReport{CleanupCategory::UserTemp, 1, 10, 0, {}}));
  EXPECT_FALSE(present(moved + "\\Temp\\old.tmp"));
}

// "Strictly before the cut-off": a file modified in the very second of the cut-off stays.
TEST_F(Cleanup, AFileExactlyAtTheCutOffIsKept) {
  // Cut-offs are derived from the fake's clock, the same value clean_category reads.
  fakes::FakeEnvironment env;
  env.known = {{KnownFolder::LocalAppData, std::string(local)}};
  const std::string cache = std::string(local) + "\\D3DSCache";
  struct Case {
    CleanupCategory category;
    std::string folder;
    std::int64_t cutoff;
  } cases[] = {{CleanupCategory::UserTemp, std::string(temp), env.clock - day},
               {CleanupCategory::ShaderCache, cache, env.clock}};
  for (const auto& c : cases) {
    empty_folder(c.folder);
    // For ShaderCache the other vendor folders are removed, so only D3DSCache's two files are
    // seen.
    if (c.category == CleanupCategory::ShaderCache)
      for (auto other : {"NVIDIA", "AMD", "Intel"}) fs::remove_all(pc.host(std::string(local) + "\\" + other));
    // Written at age 0, then given exact times below.
    put(c.folder + "\\at-cutoff.bin", 10, 0);
    put(c.folder + "\\before.bin", 20, 0);
    // With the time exactly at the cut-off the file stays; one second before, it goes. That gives
    // 1 file and 20 bytes in both modes. For ShaderCache the cut-off is the clock itself.
    set_time(pc.host(c.folder + "\\at-cutoff.bin"), c.cutoff);
    set_time(pc.host(c.folder + "\\before.bin"), c.cutoff - 1);
    // Names the category in failure messages, since both cases share the same assertions.
    auto label = std::string(enum_name(c.category, cleanup_category_names));
    EXPECT_EQ(clean_category(c.category, {}, Measure::Only, *p.files, env), (CleanupReport{c.category, 1, 20, 0, {}}))
        << label;
    EXPECT_EQ(clean_category(c.category, {}, Measure::AndDelete, *p.files, env),
              (CleanupReport{c.category, 1, 20, 0, {}}))
        << label;
    EXPECT_TRUE(present(c.folder + "\\at-cutoff.bin")) << label;
    EXPECT_FALSE(present(c.folder + "\\before.bin")) << label;
  }
}

// A link to a file, inside a target folder or in place of the memory dump, is no junk: neither
// counted nor deleted, and what it points at is never touched.
TEST_F(Cleanup, ALinkToAFileIsNeitherCountedDeletedNorFollowed) {
  plant_canary();
  const std::string precious = std::string(canary) + "\\precious.docx";
  empty_folder(temp);
  put(std::string(temp) + "\\old.tmp", 10, 3);
  file_link(std::string(temp) + "\\precious link.tmp", precious);
  const std::string dump = "C:\\Windows\\MEMORY.DMP";
  // The baseline is taken while MEMORY.DMP is still a real file.
  auto before = scan(CleanupCategory::CrashDumps);
  // Its size is recorded before it is replaced by a link.
  auto dump_size = fs::file_size(pc.host(dump));
  file_link(dump, precious);
  // Backdated to epoch zero, so a link that was followed would find the target old enough to take.
  set_time(pc.host(precious), 0);  // as old as can be

  EXPECT_EQ(scan(CleanupCategory::UserTemp), (CleanupReport{CleanupCategory::UserTemp, 1, 10, 0, {}}));
  EXPECT_EQ(run({CleanupCategory::UserTemp}).at(0), (CleanupReport{CleanupCategory::UserTemp, 1, 10, 0, {}}));
  // The same category minus the dump: one file fewer and dump_size fewer bytes.
  auto dumps = CleanupReport{CleanupCategory::CrashDumps, before.files - 1, before.bytes - dump_size, 0, {}};
  EXPECT_EQ(scan(CleanupCategory::CrashDumps), dumps);
  EXPECT_EQ(run({CleanupCategory::CrashDumps}).at(0), dumps);
  expect_canary_intact();
  // Still 1000 bytes: the target was neither truncated nor replaced.
  EXPECT_EQ(fs::file_size(pc.host(precious)), 1000u);
  EXPECT_TRUE(fs::is_symlink(pc.host(std::string(temp) + "\\precious link.tmp")));
  EXPECT_TRUE(fs::is_symlink(pc.host(dump)));
}

// The listing names a file whose attributes it cannot read: the report counts it as skipped.
TEST_F(Cleanup, AFileWhoseAttributesCannotBeReadIsSkipped) {
  empty_folder(temp);
  put(std::string(temp) + "\\odd.tmp", 500, 3);
  put(std::string(temp) + "\\sub\\odd.log", 500, 3);
  put(std::string(temp) + "\\old.tmp", 20, 3);
  // The injected failure matches both odd files, at the top level and in sub, so they count as
  // skipped and the walk goes on.
  act("fail", {{"operation", "file.attributes"}, {"target", "\\odd."}, {"code", 5}});
  // Two skipped; only old.tmp, with 20 bytes, is counted.
  EXPECT_EQ(scan(CleanupCategory::UserTemp), (CleanupReport{CleanupCategory::UserTemp, 1, 20, 2, {}}));
  EXPECT_EQ(run({CleanupCategory::UserTemp}).at(0), (CleanupReport{CleanupCategory::UserTemp, 1, 20, 2, {}}));
  EXPECT_TRUE(present(std::string(temp) + "\\odd.tmp"));
  EXPECT_TRUE(present(std::string(temp) + "\\sub\\odd.log"));
  EXPECT_FALSE(present(std::string(temp) + "\\old.tmp"));
}

TEST_F(Cleanup, CachesHaveNoAgeLimit) {
  empty_folder(std::string(local) + "\\NVIDIA\\DXCache");
  // 1.0/day days is one second old, which is still taken because caches have no age limit.
  put(std::string(local) + "\\NVIDIA\\DXCache\\just-now.bin", 77, 1.0 / day);
  auto report = run({CleanupCategory::ShaderCache}).at(0);
  EXPECT_FALSE(present(std::string(local) + "\\NVIDIA\\DXCache\\just-now.bin"));
  // At least 77 bytes, since the other shader folders of the default PC add their own files.
  EXPECT_GE(report.bytes, 77u);
}

TEST_F(Cleanup, ARunningBrowsersCachesAreLeftAloneAndItIsNamedOnce) {
  // The default PC runs three chrome.exe processes and has two Chrome profiles.
  const std::string chrome_file =
      std::string(local) + "\\Google\\Chrome\\User Data\\Default\\Cache\\Cache_Data\\data_1";
  const std::string edge_file =
      std::string(local) + "\\Microsoft\\Edge\\User Data\\Default\\Cache\\Cache_Data\\f_000001";
  const std::string firefox_file =
      std::string(local) + "\\Mozilla\\Firefox\\Profiles\\x7k2m9qa.default-release\\cache2\\entries\\0A1B2C3D4E5F";
  ASSERT_TRUE(present(chrome_file));
  auto report = run({CleanupCategory::BrowserCache}).at(0);
  // Several matching processes produce the name only once.
  EXPECT_THAT(report.blocked_by, ElementsAre("chrome.exe"));
  EXPECT_TRUE(present(chrome_file));
  EXPECT_TRUE(present(std::string(local) + "\\Google\\Chrome\\User Data\\Profile 1\\GPUCache\\data_0"));
  EXPECT_FALSE(present(edge_file));
  EXPECT_FALSE(present(firefox_file));
  EXPECT_TRUE(present(std::string(local) + "\\Microsoft\\Edge\\User Data\\Default\\Bookmarks"));
  // Byte sizes are those of the default PC's cache files.
  EXPECT_EQ(report.files, 4u);  // two Edge cache files, two Firefox ones
  EXPECT_EQ(report.bytes, 36864u + 4096u + 28672u + 4096u);

  // Once Chrome has ended, its caches go too; the System Profile is no profile.
  for (auto pid : {8848u, 8904u, 9036u}) act("process_end", {{"pid", pid}});
  report = run({CleanupCategory::BrowserCache}).at(0);
  EXPECT_TRUE(report.blocked_by.empty());
  EXPECT_FALSE(present(chrome_file));
  // The System Profile is not a profile, so its cache stays even once nothing blocks it.
  EXPECT_TRUE(present(std::string(local) + "\\Google\\Chrome\\User Data\\System Profile\\Cache\\Cache_Data\\index"));
}

TEST_F(Cleanup, AFileThatWillNotGoIsSkipped) {
  empty_folder(temp);
  put(std::string(temp) + "\\in-use.log", 500, 3);
  put(std::string(temp) + "\\free.log", 20, 3);
  // Only the deletion fails: the file is skipped, and only free.log's 20 bytes are freed.
  act("fail", {{"operation", "file.delete"}, {"target", "in-use.log"}, {"code", 32}});
  auto report = run({CleanupCategory::UserTemp}).at(0);
  EXPECT_EQ(report, (CleanupReport{CleanupCategory::UserTemp, 1, 20, 1, {}}));
  EXPECT_TRUE(present(std::string(temp) + "\\in-use.log"));
  // A scan does not try to delete, so it counts the file.
  EXPECT_EQ(scan(CleanupCategory::UserTemp), (CleanupReport{CleanupCategory::UserTemp, 1, 500, 0, {}}));
}

TEST_F(Cleanup, TheMemoryDumpIsOneFile) {
  // Expects three files, whose sizes add up to the sum below.
  auto report = run({CleanupCategory::CrashDumps}).at(0);
  EXPECT_FALSE(present("C:\\Windows\\MEMORY.DMP"));
  EXPECT_FALSE(present("C:\\Windows\\Minidump\\121426-8843-01.dmp"));
  EXPECT_EQ(report, (CleanupReport{CleanupCategory::CrashDumps, 3, 98304u + 36864u + 131072u, 0, {}}));
  // The Minidump folder itself stays once emptied.
  EXPECT_TRUE(present("C:\\Windows\\Minidump"));
}

TEST_F(Cleanup, TheDefaultPcHasJunkInEveryCategory) {
  for (auto name : cleanup_category_names) {
    // Each category name must read back as a category.
    auto category = read_cleanup_category(Json(name));
    ASSERT_TRUE(category) << name;
    auto report = scan(*category);
    EXPECT_GT(report.files, 0u) << name;
    EXPECT_EQ(report.skipped, 0u) << name;
  }
  // Nothing behind the junction in its temporary folder is counted or touched.
  run({CleanupCategory::UserTemp});
  // The default PC's Keep folder sits behind a junction in the temporary folder.
  EXPECT_TRUE(present("C:\\Users\\Player\\Documents\\Keep\\thesis.docx"));
  EXPECT_TRUE(present("C:\\Users\\Player\\Documents\\Keep\\photos\\holiday.jpg"));
  EXPECT_TRUE(present(std::string(temp) + "\\fresh-download.tmp"));
}

TEST(CleanCategories, TakesOneProcessSnapshotPerCall) {
  fakes::FakeProcesses processes;
  // The process table names its executable in mixed case; the report gives it in lower case, so
  // the matching ignores case.
  processes.table = {{"FireFox.exe", std::nullopt, 1}};
  fakes::FakeEnvironment env;
  env.known = {{KnownFolder::LocalAppData, "C:\\L"}};
  fakes::FakeFiles files;
  files.folder("C:\\L\\Mozilla\\Firefox\\Profiles\\a");
  files.folder("C:\\L\\Mozilla\\Firefox\\Profiles\\b");
  const CleanupCategory categories[] = {CleanupCategory::BrowserCache, CleanupCategory::UserTemp,
                                        CleanupCategory::BrowserCache};
  // Three categories, BrowserCache twice, in a single call with no thread count given.
  auto reports = clean_categories(categories, Measure::Only, files, env, processes);
  // One process snapshot serves the whole call, however many categories it holds.
  EXPECT_EQ(processes.snapshots, 1);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_THAT(reports[0].blocked_by, ElementsAre("firefox.exe"));
  EXPECT_TRUE(reports[1].blocked_by.empty());
  // The repeated category gives an equal report, since a measure-only run changes nothing.
  EXPECT_EQ(reports[2], reports[0]);
  EXPECT_TRUE(clean_categories({}, Measure::Only, files, env, processes).empty());
  // JSON key order follows the report fields, and empty lists are written as [].
  EXPECT_EQ(to_json(reports[0]).dump(),
            R"({"category":"BrowserCache","files":0,"bytes":0,"skipped":0,"blocked_by":["firefox.exe"],"refused":[]})");
  // A report without a category writes the category as null.
  EXPECT_EQ(
      to_json(CleanupReport{std::nullopt, 3, 4096, 1, {}, {"C:\\T was not cleaned"}}).dump(),
      R"({"category":null,"files":3,"bytes":4096,"skipped":1,"blocked_by":[],"refused":["C:\\T was not cleaned"]})");
}

}  // namespace
}  // namespace velocis
