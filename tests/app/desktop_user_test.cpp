// Velocis elevated as another account than the person at the desktop (an administrator's
// password typed over the shoulder, or Administrator Protection): everything done for the gamer
// lands in their hive and profile, and nothing when nobody can be found at the desktop.
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/text.h"
#include "engine/processes.h"
#include "tests/support/app_fixture.h"
#include "tests/support/sim_fixture.h"

namespace velocis {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;

constexpr std::string_view gamer_profile = "C:\\Users\\Gamer";

class DesktopUser : public testing::AppOnSim {
 protected:
  // Velocis's own account's startup items, temp files and games are there too, to be left out.
  DesktopUser() : AppOnSim({"cleanup", "games", "startup"}) {}

  // A value of the registry by the world's hand: the desktop user's hive for Hkcu.
  Json registry_get(std::string_view path, std::string_view name, std::string_view hive = "Hkcu") {
    return world("registry_get", {{"hive", hive}, {"path", path}, {"name", name}});
  }
  // A file of the sim drive, `age_days` old.
  void put_file(const std::string& windows_path, std::size_t size, int age_days) {
    auto host = pc.host(windows_path);
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary) << std::string(size, 'x');
    std::filesystem::last_write_time(host,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * age_days));
  }
  std::vector<std::string> startup_names() {
    std::vector<std::string> names;
    auto items = call("startup_list");
    EXPECT_TRUE(items) << items.error();
    for (const auto& item : items.value_or(Json::array())) names.push_back(item["name"]);
    return names;
  }
};

TEST_F(DesktopUser, AnotherAccountsTweaksLandInTheirHiveNotVelocissOwn) {
  auto own_before = registry_get("Control Panel\\Mouse", "MouseSpeed");
  world("set_desktop_user", {{"account", "Gamer"}});
  world(
      "registry_set",
      {{"hive", "Hkcu"}, {"path", "Control Panel\\Mouse"}, {"name", "MouseSpeed"}, {"type", "REG_SZ"}, {"data", "1"}});

  auto applied = call("apply_tweaks", {{"ids", {"mouse_accel_off"}}, {"skipRestore", true}});
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(applied.value()["applied"], Json::array({"mouse_accel_off"})) << applied.value().dump();
  EXPECT_EQ(registry_get("Control Panel\\Mouse", "MouseSpeed")["data"], "0");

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
  put_file(gamer + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\Overlay.lnk", 100, 1);
  put_file(gamer + "\\AppData\\Local\\Temp\\old.tmp", 4096, 3);
  put_file(gamer + "\\AppData\\Local\\Roblox\\Versions\\v1\\RobloxPlayerBeta.exe", 10, 1);

  auto names = startup_names();
  EXPECT_THAT(names, IsSupersetOf({"GamerChat", "Overlay.lnk", "SecurityHealth"}));  // theirs and the PC's
  for (auto own : {"Discord", "Spotify", "Rainmeter.lnk"}) EXPECT_THAT(names, Not(Contains(own)));

  auto scan = call("cleanup_scan", {{"category", "UserTemp"}});
  ASSERT_TRUE(scan) << scan.error();
  EXPECT_EQ(scan.value()["files"], 1);
  EXPECT_EQ(scan.value()["bytes"], 4096);

  // Steam's path is in the elevated account's hive only; Roblox is in the gamer's profile.
  auto games = call("detect_games");
  ASSERT_TRUE(games) << games.error();
  std::vector<std::string> found;
  for (const auto& game : games.value())
    found.push_back(game["exe"].get<std::string>() + " " + game["install_dir"].get<std::string>());
  EXPECT_THAT(found, Contains("robloxplayerbeta.exe " + gamer + "\\AppData\\Local\\Roblox\\Versions"));
  EXPECT_THAT(found, Not(Contains(HasSubstr("cs2.exe"))));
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
  auto find = [&](std::uint32_t pid) {
    for (const auto& p : list_processes(processes))
      if (p.pid == pid) return p;
    return RunningProcess{};
  };
  auto windows = state->platform.environment->known_folder(KnownFolder::Windows).value();
  EXPECT_TRUE(close_process(processes, find(theirs), windows));
  EXPECT_FALSE(close_process(processes, find(admins), windows));
  EXPECT_TRUE(processes.is_running(admins));

  // Reopened through the desktop's shell: a process of theirs again.
  put_file("C:\\Chat\\chat.exe", 10, 1);
  ASSERT_TRUE(reopen_program(*state->platform.launcher, "C:\\Chat\\chat.exe"));
  bool again = false;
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
  world("set_desktop_user", {{"account", nullptr}});
  const std::string says = std::string(no_desktop_user_text);

  auto applied = call("apply_tweaks", {{"ids", {"mouse_accel_off", "game_dvr_off"}}, {"skipRestore", true}});
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(applied.value()["applied"], Json::array()) << applied.value().dump();
  ASSERT_EQ(applied.value()["failed"].size(), 2u);
  for (const auto& failure : applied.value()["failed"]) EXPECT_THAT(failure[1].get<std::string>(), HasSubstr(says));
  EXPECT_THAT(call("startup_list").error(), HasSubstr(says));
  EXPECT_THAT(call("detect_games").error(), HasSubstr(says));
  auto scan = call("cleanup_scan", {{"category", "UserTemp"}});
  ASSERT_TRUE(scan) << scan.error();
  EXPECT_EQ(scan.value()["files"], 0);
  EXPECT_THAT(scan.value()["refused"], Contains(HasSubstr(says)));
  EXPECT_THAT(reopen_program(*state->platform.launcher, "C:\\Windows\\notepad.exe").error(), HasSubstr(says));

  auto windows_temp = call("cleanup_scan", {{"category", "WindowsTemp"}});
  ASSERT_TRUE(windows_temp) << windows_temp.error();
  EXPECT_EQ(windows_temp.value()["refused"], Json::array());

  world("set_desktop_user", Json::object());
  EXPECT_EQ(registry_get("Control Panel\\Mouse", "MouseSpeed"), before);
  EXPECT_TRUE(call("startup_list"));
}

}  // namespace
}  // namespace velocis
