// Velocis elevated as another account than the person at the desktop (an administrator's
// password typed over the shoulder, or Administrator Protection): everything done for the gamer
// lands in their hive and profile, and nothing when nobody can be found at the desktop.
#include <filesystem>
#include <fstream>
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/text.h"
#include "engine/processes.h"
#include "platform/desktop_user.h"
#include "tests/support/app_fixture.h"
#include "tests/support/sim_fixture.h"

namespace velocis {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;

constexpr std::string_view gamer_profile = "C:\\Users\\Gamer";

// What Windows answers, one row per way the lookup can go; the desktop session is asked only
// when the shell's token cannot be read.
struct Answers {
  // shell_sid alone has no default, so every row gives it; a row that lists fewer answers leaves
  // each later lookup failing with the code set here, which is how the failure rows stop the chain
  // at a chosen step.
  OsResult<std::string> shell_sid;
  OsResult<AccountName> session_user = os_fail(1151);
  OsResult<std::string> sid_of = os_fail(1332);
  OsResult<std::string> profile_image_path = os_fail(2);
};
// An empty sid means the row expects nobody to be found, and then only `says` is checked; an empty
// profile with a sid means the account is found but no profile folder comes with it.
struct LookupCase {
  const char* what;
  Answers answers;
  std::string sid;      // found, or "" when nobody is
  std::string profile;  // their profile folder, or "" when it cannot be had
  std::string says;     // in the error, when nobody is found
};

TEST(DesktopAccount, TheShellsTokenElseTheSessionsUserNeverVelocissOwn) {
  // Computed the same way the lookup words a denied token, so a row can expect it inside
  // parentheses in the error.
  const std::string denied = os_error_text(win_error::access_denied);
  const OsResult<AccountName> gamer = AccountName{"PC", "Gamer"};
  const std::string gamer_sid = "S-1-5-21-1-2-3-1001";
  // Rows follow the chain: shell token, then session user, then that name's SID, then its profile
  // entry. In the third row the token is denied, the session names PC\Gamer, sid_of gives
  // S-1-5-21-1-2-3-1001 and "%SystemDrive%\Users\Gamer" expands against C:\Windows to
  // "C:\Users\Gamer".
  const LookupCase cases[] = {
      {"the shell's token is read",
       {"S-1-5-21-1-2-3-1000", gamer, gamer_sid, "%SystemDrive%\\Users\\Player"},
       "S-1-5-21-1-2-3-1000",
       "C:\\Users\\Player",
       ""},
      {"the shell's token is read, its profile is not recorded",
       {"S-1-5-21-1-2-3-1000"},
       "S-1-5-21-1-2-3-1000",
       "",
       ""},
      {"the token is denied: the desktop session's user",
       {os_fail(win_error::access_denied), gamer, gamer_sid, "%SystemDrive%\\Users\\Gamer"},
       gamer_sid,
       "C:\\Users\\Gamer",
       ""},
      {"no shell runs: the desktop session's user",
       {os_fail(win_error::no_desktop_user), gamer, gamer_sid, "D:\\Profiles\\Gamer"},
       gamer_sid,
       "D:\\Profiles\\Gamer",
       ""},
      {"the desktop session cannot be asked",
       {os_fail(win_error::access_denied)},
       "",
       "",
       "cannot be read (" + denied + "), and the desktop session's user cannot be read (Unknown error 1151"},
      {"nobody is signed in at the desktop session",
       {os_fail(win_error::no_desktop_user), AccountName{"", ""}},
       "",
       "",
       "(no desktop shell is running), and nobody is signed in at the desktop session"},
      {"the name names no account",
       {os_fail(win_error::access_denied), gamer},
       "",
       "",
       "the desktop session's user \"PC\\Gamer\" names no account here (Unknown error 1332"},
      {"the profile list has no entry",
       {os_fail(win_error::access_denied), gamer, gamer_sid},
       "",
       "",
       "(S-1-5-21-1-2-3-1001) is not in the machine's profile list (The system cannot find the file specified."},
      {"the profile list's entry is a network folder",
       {os_fail(win_error::access_denied), gamer, gamer_sid, "\\\\server\\profiles\\Gamer"},
       "",
       "",
       "is recorded as \"\\\\server\\profiles\\Gamer\", which is not an absolute folder"},
      {"the profile list's entry climbs out",
       {os_fail(win_error::access_denied), gamer, gamer_sid, "%SystemDrive%\\Users\\..\\Windows"},
       "",
       "",
       "which is not an absolute folder"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    // Each lookup appends a tag here when called, so the row's checks can see which answers were
    // asked for and with what argument.
    std::vector<std::string> asked;
    // The lambdas capture the row and `asked` by reference; they are used only within this
    // iteration, while both are alive.
    DesktopUserLookups lookups{
        .shell_sid =
            [&] {
              asked.push_back("shell");
              return row.answers.shell_sid;
            },
        .session_user =
            [&] {
              asked.push_back("session");
              return row.answers.session_user;
            },
        .sid_of =
            [&](const AccountName& name) {
              asked.push_back("sid of " + name.domain + "\\" + name.name);
              return row.answers.sid_of;
            },
        .profile_image_path =
            [&](const std::string& sid) {
              asked.push_back("profile of " + sid);
              return row.answers.profile_image_path;
            },
        .windows_folder = "C:\\Windows",
    };
    auto found = find_desktop_account(lookups);
    if (row.sid.empty()) {
      // `found->sid` is streamed only when the assertion fails, that is when an account was found
      // although the row expected nobody.
      ASSERT_FALSE(found) << found->sid;
      EXPECT_THAT(found.error(), ::testing::StartsWith("the person signed in at the desktop cannot be found: "));
      // A substring is enough: each failing row names only the part of the error that tells its
      // step apart.
      EXPECT_THAT(found.error(), HasSubstr(row.says));
      continue;
    }
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->sid, row.sid);
    // The profile is optional; value_or("") lets a row's empty text stand for none.
    EXPECT_EQ(found->profile.value_or(""), row.profile);
    // from_shell must be true exactly when the shell's token answered, whatever the later lookups
    // gave.
    EXPECT_EQ(found->from_shell, row.answers.shell_sid.has_value());
    // The session is asked only when the shell's token cannot be read.
    EXPECT_EQ(std::ranges::count(asked, "session"), row.answers.shell_sid ? 0 : 1);
    // The profile is looked up by the SID that was found, whether it came from the shell or from
    // sid_of.
    EXPECT_THAT(asked, Contains("profile of " + row.sid));
  }
}

TEST(DesktopAccount, AProfileFolderIsAnAbsoluteFolderOnADrive) {
  // %SystemDrive% takes the drive of the Windows folder given, and %systemroot% matches without
  // regard to case and becomes the Windows folder itself.
  const std::pair<const char*, const char*> good[] = {
      {"%SystemDrive%\\Users\\Gamer", "C:\\Users\\Gamer"},
      {"%systemroot%\\Profiles\\Gamer", "C:\\Windows\\Profiles\\Gamer"},
      {"E:\\Users\\Gamer.PC", "E:\\Users\\Gamer.PC"},
  };
  for (auto [written, expanded] : good) EXPECT_EQ(profile_folder_of(written, "C:\\Windows").value_or("?"), expanded);
  // Each of these must be refused with invalid_data: empty, a bare drive or root, relative or
  // rootless paths, UNC and device paths, forward slashes, dot or empty segments, a trailing
  // separator, a stream, a trailing dot, a control character, another variable, and a variable not
  // followed by a backslash or left unclosed.
  for (auto written :
       {"", "C:\\", "C:", "Users\\Gamer", "\\Users\\Gamer", "\\\\server\\share\\Gamer", "\\\\?\\C:\\Users\\Gamer",
        "C:/Users/Gamer", "C:\\Users\\..\\Windows", "C:\\Users\\.\\Gamer", "C:\\Users\\\\Gamer", "C:\\Users\\Gamer\\",
        "C:\\Users\\Gamer:stream", "C:\\Users\\Gamer.", "C:\\Users\\Gamer\x01", "%USERPROFILE%\\Gamer",
        "%SystemDrive%Users", "%SystemDrive\\Users\\Gamer"})
    EXPECT_EQ(profile_folder_of(written, "C:\\Windows").error().code, win_error::invalid_data) << written;
}

class DesktopUser : public testing::AppOnSim {
 protected:
  // Velocis's own account's startup items, temp files and games are there too, to be left out.
  DesktopUser() : AppOnSim({"cleanup", "games", "startup"}) {}

  // A value of the registry by the world's hand: the desktop user's hive for Hkcu.
  Json registry_get(std::string_view path, std::string_view name, std::string_view hive = "Hkcu") {
    // The hive defaults to Hkcu, which the world resolves to the hive of whoever is set as the
    // desktop user at the time of the call.
    return world("registry_get", {{"hive", hive}, {"path", path}, {"name", name}});
  }
  // A file of the sim drive, `age_days` old.
  void put_file(const std::string& windows_path, std::size_t size, int age_days) {
    // The Windows path is mapped to its host file; its folders are made first so the write cannot
    // fail on a missing parent.
    auto host = pc.host(windows_path);
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary) << std::string(size, 'x');
    // The write time is moved back by 24 hours per day of age: age_days 3 makes the file 72 hours
    // old.
    std::filesystem::last_write_time(host,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * age_days));
  }
  std::vector<std::string> startup_names() {
    std::vector<std::string> names;
    auto items = call("startup_list");
    // A failed call is recorded as a test failure but yields an empty list, so callers'
    // expectations fail instead of the test aborting.
    EXPECT_TRUE(items) << items.error();
    for (const auto& item : items.value_or(Json::array())) names.push_back(item["name"]);
    return names;
  }
};

TEST_F(DesktopUser, AnotherAccountsTweaksLandInTheirHiveNotVelocissOwn) {
  // Read before any desktop user is set, so Hkcu here is Velocis's own account's hive, the
  // baseline checked at the end.
  auto own_before = registry_get("Control Panel\\Mouse", "MouseSpeed");
  world("set_desktop_user", {{"account", "Gamer"}});
  // Written after the switch, so the seed value "1" lands in the gamer's hive.
  world(
      "registry_set",
      {{"hive", "Hkcu"}, {"path", "Control Panel\\Mouse"}, {"name", "MouseSpeed"}, {"type", "REG_SZ"}, {"data", "1"}});

  auto applied = call("apply_tweaks", {{"ids", {"mouse_accel_off"}}, {"skipRestore", true}});
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(applied.value()["applied"], Json::array({"mouse_accel_off"})) << applied.value().dump();
  // Hkcu now reads the gamer's hive, where the tweak wrote "0".
  EXPECT_EQ(registry_get("Control Panel\\Mouse", "MouseSpeed")["data"], "0");

  // Reverting must bring back the gamer's own "1" seeded above, not a value from Velocis's
  // account.
  auto reverted = call("revert_tweak", {{"id", "mouse_accel_off"}});
  ASSERT_TRUE(reverted) << reverted.error();
  EXPECT_EQ(registry_get("Control Panel\\Mouse", "MouseSpeed")["data"], "1");

  // Velocis's own account's HKCU was never touched.
  world("set_desktop_user", Json::object());
  EXPECT_EQ(registry_get("Control Panel\\Mouse", "MouseSpeed"), own_before);
}

TEST_F(DesktopUser, StartupCleanupAndGamesAreTheirsNotVelocissOwn) {
  world("set_desktop_user", {{"account", "Gamer"}});
  world("registry_set", {{"hive", "Hkcu"},
                         {"path", "Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
                         {"name", "GamerChat"},
                         {"type", "REG_SZ"},
                         {"data", "C:\\Chat\\chat.exe"}});
  const std::string gamer(gamer_profile);
  // One item per command: a startup shortcut, a 4096-byte temp file three days old, and a Roblox
  // executable in the gamer's profile.
  put_file(gamer + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\Overlay.lnk", 100, 1);
  put_file(gamer + "\\AppData\\Local\\Temp\\old.tmp", 4096, 3);
  put_file(gamer + "\\AppData\\Local\\Roblox\\Versions\\v1\\RobloxPlayerBeta.exe", 10, 1);

  auto names = startup_names();
  // SecurityHealth belongs to the machine, so it is listed whoever is at the desktop.
  EXPECT_THAT(names, IsSupersetOf({"GamerChat", "Overlay.lnk", "SecurityHealth"}));  // theirs and the PC's
  for (auto own : {"Discord", "Spotify", "Rainmeter.lnk"}) EXPECT_THAT(names, Not(Contains(own)));

  auto scan = call("cleanup_scan", {{"category", "UserTemp"}});
  ASSERT_TRUE(scan) << scan.error();
  // Only old.tmp counts: one file of 4096 bytes, none from Velocis's own temp folder.
  EXPECT_EQ(scan.value()["files"], 1);
  EXPECT_EQ(scan.value()["bytes"], 4096);

  // Steam's path is in the elevated account's hive only; Roblox is in the gamer's profile.
  auto games = call("detect_games");
  ASSERT_TRUE(games) << games.error();
  std::vector<std::string> found;
  for (const auto& game : games.value())
    found.push_back(game["exe"].get<std::string>() + " " + game["install_dir"].get<std::string>());
  // The exe is reported in lower case, and the install folder is the Versions folder, not the
  // version's own folder.
  EXPECT_THAT(found, Contains("robloxplayerbeta.exe " + gamer + "\\AppData\\Local\\Roblox\\Versions"));
  EXPECT_THAT(found, Not(Contains(HasSubstr("cs2.exe"))));
  // "Player" is the elevated account's profile name, so nothing found may sit under it.
  EXPECT_THAT(found, Not(Contains(HasSubstr("Player"))));
}

TEST_F(DesktopUser, TheBoostEndsAndReopensOnlyTheirPrograms) {
  world("set_desktop_user", {{"account", "Gamer"}});
  auto theirs =
      world("process_start", {{"name", "chat.exe"}, {"exe", "C:\\Chat\\chat.exe"}})["pid"].get<std::uint32_t>();
  auto admins =
      world("process_start", {{"name", "tool.exe"}, {"exe", "C:\\Tools\\tool.exe"}, {"account", "Admin"}})["pid"]
          .get<std::uint32_t>();
  auto& processes = *state->platform.processes;
  // A pid not listed yields a default RunningProcess, which close_process then receives.
  auto find = [&](std::uint32_t pid) {
    for (const auto& p : list_processes(processes))
      if (p.pid == pid) return p;
    return RunningProcess{};
  };
  auto windows = state->platform.environment->known_folder(KnownFolder::Windows).value();
  EXPECT_TRUE(close_process(processes, find(theirs), windows));
  // The Admin's process is not the gamer's, so it is refused and must still be running afterwards.
  EXPECT_FALSE(close_process(processes, find(admins), windows));
  EXPECT_TRUE(processes.is_running(admins));

  // Reopened through the desktop's shell: a process of theirs again.
  put_file("C:\\Chat\\chat.exe", 10, 1);
  ASSERT_TRUE(reopen_program(*state->platform.launcher, "C:\\Chat\\chat.exe"));
  bool again = false;
  // The reopened program is the chat.exe with a new pid; opening it with End access shows whether
  // the desktop user may act on it.
  for (const auto& p : list_processes(processes))
    if (p.name == "chat.exe" && p.pid != theirs) {
      auto opened = processes.open_process(p.pid, ProcessAccess::End);
      ASSERT_TRUE(opened);
      again = (*opened)->desktop_user_may_act();
    }
  EXPECT_TRUE(again);
  EXPECT_EQ(reopen_program(*state->platform.launcher, "C:\\Chat\\gone.exe").error(),
            "The system cannot find the file specified. (os error 2)");
}

// With nobody at the desktop every user-scoped command says so and changes nothing; what
// belongs to the machine still works.
TEST_F(DesktopUser, NobodyAtTheDesktopFailsClearlyAndChangesNothing) {
  auto before = registry_get("Control Panel\\Mouse", "MouseSpeed");
  // A null account means nobody is signed in at the desktop.
  world("set_desktop_user", {{"account", nullptr}});
  const std::string says = std::string(no_desktop_user_text);

  // The command itself succeeds: each tweak fails on its own, with the message as the second entry
  // of its failure.
  auto applied = call("apply_tweaks", {{"ids", {"mouse_accel_off", "game_dvr_off"}}, {"skipRestore", true}});
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(applied.value()["applied"], Json::array()) << applied.value().dump();
  ASSERT_EQ(applied.value()["failed"].size(), 2u);
  for (const auto& failure : applied.value()["failed"]) EXPECT_THAT(failure[1].get<std::string>(), HasSubstr(says));
  EXPECT_THAT(call("startup_list").error(), HasSubstr(says));
  EXPECT_THAT(call("detect_games").error(), HasSubstr(says));
  // The scan succeeds but finds nothing and lists the user-scoped refusal instead.
  auto scan = call("cleanup_scan", {{"category", "UserTemp"}});
  ASSERT_TRUE(scan) << scan.error();
  EXPECT_EQ(scan.value()["files"], 0);
  EXPECT_THAT(scan.value()["refused"], Contains(HasSubstr(says)));
  EXPECT_THAT(reopen_program(*state->platform.launcher, "C:\\Windows\\notepad.exe").error(), HasSubstr(says));

  // Windows\Temp belongs to the machine, so nothing of it is refused.
  auto windows_temp = call("cleanup_scan", {{"category", "WindowsTemp"}});
  ASSERT_TRUE(windows_temp) << windows_temp.error();
  EXPECT_EQ(windows_temp.value()["refused"], Json::array());

  // Back to the default user: the hive is unchanged and user-scoped commands work again.
  world("set_desktop_user", Json::object());
  EXPECT_EQ(registry_get("Control Panel\\Mouse", "MouseSpeed"), before);
  EXPECT_TRUE(call("startup_list"));
}

// Windows\Temp, the Windows folder's dumps and ProgramData's error reports belong to the
// machine: they are cleaned whoever is at the desktop, nobody included.
TEST_F(DesktopUser, TheMachinesOwnTargetsAreCleanedWithNobodyAtTheDesktop) {
  const std::string says = std::string(no_desktop_user_text);
  const std::vector<std::string> categories = {"WindowsTemp", "CrashDumps", "ErrorReports"};
  std::map<std::string, Json> with_user;
  // Baselines are taken while the default desktop user is present, to compare against the scans
  // with nobody.
  for (const auto& category : categories) with_user[category] = call("cleanup_scan", {{"category", category}}).value();
  world("set_desktop_user", {{"account", nullptr}});
  for (const auto& category : categories) {
    auto scan = call("cleanup_scan", {{"category", category}}).value();
    // The machine's part is still found with nobody at the desktop.
    EXPECT_GT(scan["files"].get<std::uint64_t>(), 0u) << category;
    if (category == "WindowsTemp") {
      EXPECT_EQ(scan, with_user[category]);
    } else {
      // The user's own part is refused, once, and said.
      EXPECT_LT(scan["files"].get<std::uint64_t>(), with_user[category]["files"].get<std::uint64_t>()) << category;
      EXPECT_THAT(scan["refused"], ElementsAre(HasSubstr(says))) << category;
    }
  }
  // Cleaning all three must remove files in each category, and each later scan must find none.
  auto run = call("cleanup_run", {{"categories", categories}}).value();
  for (const auto& report : run) EXPECT_GT(report["files"].get<std::uint64_t>(), 0u) << report.dump();
  for (const auto& category : categories)
    EXPECT_EQ(call("cleanup_scan", {{"category", category}}).value()["files"], 0) << category;
}

}  // namespace
}  // namespace velocis
