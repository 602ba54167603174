// The system, cleanup, startup and game commands through dispatch, on the simulated PC.
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/commands.h"
#include "app/setup.h"
#include "tests/support/app_fixture.h"

namespace velocis {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class SystemCommands : public testing::AppOnSim {
 protected:
  // The scan, cleanup, startup and game commands each read their tree of the drive.
  SystemCommands() : AppOnSim({"cleanup", "games", "startup"}) {}

  // A failed call fails the test, showing the command and its error text, and then answers null so
  // the test's other checks still run.
  Json ok(std::string_view command, Json args = Json::object()) {
    auto answer = call(command, std::move(args));
    EXPECT_TRUE(answer) << command << ": " << answer.error();
    return answer.value_or(Json());
  }
};

TEST_F(SystemCommands, SystemScanReadsTheSimulatedPcAndKeepsItsClass) {
  // pc_class stays empty until a scan runs, and system_scan stores the class it reports.
  EXPECT_EQ(*state->pc_class.lock(), std::nullopt);
  auto scan = ok("system_scan");
  EXPECT_EQ(scan["cpu"], "AMD Ryzen 7 7700 8-Core Processor");
  EXPECT_EQ(scan["cores"], 8);
  EXPECT_EQ(scan["threads"], 16);
  EXPECT_EQ(scan["gpu_name"], "NVIDIA GeForce RTX 4060");
  // Compared as dumped text, so the figure must serialise as the float 8.0 rather than the integer
  // 8.
  EXPECT_EQ(scan["vram_gb"].dump(), "8.0");
  EXPECT_EQ(scan["windows"], "Windows 11 Pro");
  EXPECT_EQ(scan["startup_apps"], 7);  // five of the user's, two of the machine's; Run32 is not counted
  EXPECT_GT(scan["process_count"].get<int>(), 30);
  EXPECT_EQ(scan["class"], "High");
  EXPECT_EQ(*state->pc_class.lock(), PcClass::High);
}

TEST_F(SystemCommands, MonitorSamplesMoveAndMergePrograms) {
  auto first = ok("monitor_sample");
  auto second = ok("monitor_sample");
  // Two samples in a row differ, which shows that the simulated counters move between calls.
  EXPECT_NE(first["cpu_pct"], second["cpu_pct"]);
  ASSERT_FALSE(first["gpu_pct"].is_null());
  EXPECT_GE(first["gpu_pct"].get<float>(), 0.0f);
  EXPECT_LE(first["gpu_pct"].get<float>(), 100.0f);
  EXPECT_EQ(first["ram_total_gb"], second["ram_total_gb"]);
  EXPECT_LT(first["ram_used_gb"].get<float>(), first["ram_total_gb"].get<float>());
  const auto& top = first["top"];
  // top holds eight rows sorted by ram_mb, largest first. The loop checks that order and also
  // counts the rows for one process name.
  ASSERT_EQ(top.size(), 8u);
  int chrome_rows = 0;
  for (std::size_t i = 0; i < top.size(); ++i) {
    if (top[i]["name"] == "chrome.exe") ++chrome_rows;
    if (i > 0) {
      EXPECT_GE(top[i - 1]["ram_mb"].get<float>(), top[i]["ram_mb"].get<float>());
    }
  }
  EXPECT_EQ(chrome_rows, 1);  // three processes, one row
}

TEST_F(SystemCommands, AHybridLaptopShowsItsBusierAdapterNotTheSumOfBoth) {
  // An integrated GPU at 40 % and a discrete one at 70 %, their engines named as Windows names them.
  Json instances = Json::array({
      {{"name", "pid_4120_luid_0x00000000_0x0000E2F1_phys_0_eng_0_engtype_3D"}, {"value", 40.0}, {"status", 0}},
      {{"name", "pid_9016_luid_0x00000000_0x00011C3A_phys_0_eng_0_engtype_3D"}, {"value", 70.0}, {"status", 0}},
  });
  // gpu_set replaces the simulated GPU engine instances with these two, each on its own adapter
  // luid.
  ASSERT_TRUE(state->platform.control->act("gpu_set", {{"instances", instances}}));
  // The simulated counters move each value by up to a fifth: the discrete GPU alone reads 56 to
  // 84; the two added together would read at least 92.
  for (int i = 0; i < 6; ++i) {
    auto gpu = ok("monitor_sample")["gpu_pct"];
    ASSERT_TRUE(gpu.is_number());
    EXPECT_GE(gpu.get<float>(), 56.0f);
    EXPECT_LE(gpu.get<float>(), 84.0f);
  }
}

TEST_F(SystemCommands, APcWithoutTheGpuCounterNeverReportsAGpuFigure) {
  // Written before start(), so the next launch reads a PC that has no GPU counter.
  std::ofstream(pc.dir.path() / "pc" / "state" / "gpu.json") << R"({"available": false})";
  start();
  // Two samples in a row are both null, so the figure stays absent and is not only missing from
  // the first sample.
  EXPECT_TRUE(ok("monitor_sample")["gpu_pct"].is_null());
  EXPECT_TRUE(ok("monitor_sample")["gpu_pct"].is_null());
}

TEST_F(SystemCommands, CleanupDecodesItsCategoriesExactly) {
  // Category names must match a variant exactly. A lower-case name is refused, and the error lists
  // every accepted name.
  EXPECT_EQ(call("cleanup_scan", {{"category", "usertemp"}}).error(),
            "invalid args `category` for command `cleanup_scan`: unknown variant `usertemp`, expected one of "
            "`UserTemp`, `WindowsTemp`, `ShaderCache`, `CrashDumps`, `ErrorReports`, `BrowserCache`");
  EXPECT_EQ(call("cleanup_scan").error(), "command cleanup_scan missing required key category");
  // categories must be an array; a single string is not wrapped into one.
  EXPECT_EQ(call("cleanup_run", {{"categories", "UserTemp"}}).error(),
            "invalid args `categories` for command `cleanup_run`: invalid type: string \"UserTemp\", expected a "
            "sequence");
  // One unknown entry fails the whole call.
  EXPECT_THAT(call("cleanup_run", {{"categories", {"UserTemp", "Cookies"}}}).error(),
              HasSubstr("unknown variant `Cookies`"));
  // An empty list is accepted and answers an empty array.
  EXPECT_EQ(ok("cleanup_run", {{"categories", Json::array()}}), Json::array());
}

TEST_F(SystemCommands, CleanupScanThenRunFreesWhatTheScanMeasured) {
  auto scan = ok("cleanup_scan", {{"category", "UserTemp"}});
  EXPECT_GT(scan["files"].get<int>(), 0);
  // One result per requested category, in the order requested and with duplicates kept. The first
  // UserTemp run frees exactly what the scan measured, the second finds nothing left, and the
  // browser cache names the running process that holds it.
  auto runs = ok("cleanup_run", {{"categories", {"UserTemp", "UserTemp", "BrowserCache"}}});
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0], scan);
  EXPECT_EQ(runs[1]["files"], 0);
  EXPECT_EQ(runs[2]["category"], "BrowserCache");
  EXPECT_EQ(runs[2]["blocked_by"], Json::array({"chrome.exe"}));
}

TEST_F(SystemCommands, StartupListAndSwitch) {
  auto items = ok("startup_list");
  std::vector<std::string> names;
  // Disabled entries get an " (off)" suffix, so one list checks both names and state. Entries from
  // every source come in name order.
  for (const auto& item : items) names.push_back(item["name"].get<std::string>() + (item["enabled"] ? "" : " (off)"));
  EXPECT_THAT(names, ElementsAre("Discord", "EpicGamesLauncher", "Logitech Download Assistant (off)",
                                 "Logitech G HUB.lnk", "OneDrive", "Rainmeter.lnk", "RtkAudUService", "SecurityHealth",
                                 "Send to OneNote.lnk (off)", "Spotify (off)", "Steam"));

  // A successful switch answers null, and the list shows the change at once.
  EXPECT_EQ(ok("startup_set", {{"source", "UserRun"}, {"name", "Discord"}, {"enabled", false}}), Json());
  EXPECT_FALSE(ok("startup_list")[0]["enabled"]);

  // While elevated, an empty name fails with its own text.
  EXPECT_EQ(call("startup_set", {{"source", "UserRun"}, {"name", ""}, {"enabled", true}}).error(),
            "empty startup item name");
  EXPECT_THAT(call("startup_set", {{"source", "userrun"}, {"name", "x"}, {"enabled", true}}).error(),
              HasSubstr("invalid args `source` for command `startup_set`: unknown variant `userrun`"));
  EXPECT_EQ(call("startup_set", {{"source", "UserRun"}, {"name", "x"}}).error(),
            "command startup_set missing required key enabled");
  // Without elevation, a machine-wide source is refused for rights even before its empty name is
  // looked at. A user-folder entry can still be switched.
  world("set_elevated", {{"elevated", false}});
  EXPECT_EQ(call("startup_set", {{"source", "MachineRun"}, {"name", ""}, {"enabled", true}}).error(),
            "Needs administrator rights.");
  EXPECT_EQ(ok("startup_set", {{"source", "UserFolder"}, {"name", "Rainmeter.lnk"}, {"enabled", false}}), Json());
}

TEST_F(SystemCommands, ProgramDetailsSayWhatEachStartupEntryIs) {
  Json commands = Json::array();
  // The commands are taken straight from startup_list, so each one belongs to a listed entry and
  // the answers line up with it by index.
  for (const auto& item : ok("startup_list")) commands.push_back(item["command"]);
  auto details = ok("program_details", {{"commands", commands}});
  ASSERT_EQ(details.size(), commands.size());
  std::vector<std::string> shown;
  for (const auto& d : details)
    shown.push_back((d["exists"] ? "" : "missing ") + d["publisher"].dump() + " / " + d["description"].dump());
  EXPECT_THAT(shown, ElementsAre(R"("Discord Inc." / "Discord updater")",
                                 R"("Epic Games, Inc." / "Epic Games Launcher")",  // %ProgramFiles(x86)% expanded
                                 R"x("Microsoft Corporation" / "Windows host process (Rundll32)")x",
                                 "null / null",  // a shortcut has no version resource
                                 R"("Microsoft Corporation" / "Microsoft OneDrive")", "null / null",
                                 "missing null / null",  // the driver's service is gone
                                 R"("Microsoft Corporation" / "Windows Security notification icon")", "null / null",
                                 R"("Spotify Ltd" / "Spotify")", R"("Valve Corporation" / "Steam")"));
  // The answer object holds exactly these three fields.
  EXPECT_EQ(details[0],
            Json::parse(R"({"publisher": "Discord Inc.", "description": "Discord updater", "exists": true})"));

  // A program that goes away is missing from then on; one that cannot be read still exists.
  ASSERT_TRUE(std::filesystem::remove(pc.dir.path() / "pc/drive/C/Program Files (x86)/Steam/steam.exe"));
  // An injected failure on reading the version of Spotify.exe: the file stays in place, and only
  // its details become unreadable.
  world("fail", {{"operation", "file.version"}, {"target", "Spotify.exe"}, {"code", 5}});
  // Indices 9 and 10 are the last two listed entries: the one whose version read now fails and the
  // one whose exe was just removed.
  auto after = ok("program_details", {{"commands", {commands[9], commands[10]}}});
  EXPECT_EQ(after, Json::parse(R"([{"publisher": null, "description": null, "exists": true},
                                   {"publisher": null, "description": null, "exists": false}])"));

  EXPECT_EQ(ok("program_details", {{"commands", Json::array()}}), Json::array());
  EXPECT_EQ(call("program_details").error(), "command program_details missing required key commands");
  // A wrong type is refused. For an array, the error names the bad entry by its position counted
  // from 1.
  EXPECT_THAT(call("program_details", {{"commands", "steam.exe"}}).error(),
              HasSubstr("invalid args `commands` for command `program_details`: invalid type: string"));
  EXPECT_THAT(call("program_details", {{"commands", {"a", 1}}}).error(),
              HasSubstr("invalid args `commands` for command `program_details`: entry 2 of 2: invalid type"));
}

// Any program of the user can drive the page: a source and name that the list does not hold
// together are refused, and no flag of that name is written, least of all a machine-wide one.
TEST_F(SystemCommands, StartupSetSwitchesOnlyAnEntryTheListHolds) {
  // Prefix of the key that holds the on/off flags. The case's subkey picks Run, Run32 or
  // StartupFolder under it.
  constexpr std::string_view approved = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\";
  struct Case {
    std::string_view source, hive, subkey, name;
  };
  const Case unlisted[] = {
      {"MachineRun", "Hklm", "Run", "Windows Defender"},  // no entry at all
      {"MachineRun", "Hklm", "Run", "Discord"},           // the user's entry under the machine's source
      {"UserRun", "Hkcu", "Run", "SecurityHealth"},       // the machine's under the user's
      {"MachineRun32", "Hklm", "Run32", "SecurityHealth"},
      {"UserRun", "Hkcu", "Run", "discord"},  // the name as listed, exactly
      {"MachineFolder", "Hklm", "StartupFolder", "Ghost.lnk"},
      {"UserFolder", "Hkcu", "StartupFolder", "..\\Rainmeter.lnk"},
  };
  for (const auto& c : unlisted) {
    SCOPED_TRACE(std::string(c.source) + " " + std::string(c.name));
    auto set = call("startup_set", {{"source", c.source}, {"name", c.name}, {"enabled", false}});
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error(), "No startup entry of " + std::string(c.source) +
                               " has that name; only the entries that the list shows can be switched.");
    // No flag of the refused name may appear under the matching hive and subkey; registry_get
    // answers null for a missing value.
    EXPECT_EQ(world("registry_get",
                    {{"hive", c.hive}, {"path", std::string(approved) + std::string(c.subkey)}, {"name", c.name}}),
              Json());
  }
  // The machine's own entry under its own source is accepted, so the refusals above come from the
  // source and name pairing.
  EXPECT_EQ(ok("startup_set", {{"source", "MachineRun"}, {"name", "SecurityHealth"}, {"enabled", false}}), Json());
}

// A link in place of the user's Startup folder, or on its way, would have the elevated
// process list whatever folder it leads to.
TEST_F(SystemCommands, AStartupFolderReachedThroughALinkListsNothing) {
  const std::string start_menu = "C:\\Users\\Player\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu";
  // Two layouts: the Startup folder itself replaced by a link, and the Start Menu folder above it
  // replaced by one. Either way the link leads to a folder holding Salaries.xlsx.
  for (const auto& linked : {start_menu + "\\Programs\\Startup", start_menu}) {
    SCOPED_TRACE(linked);
    auto secret = pc.host("C:\\Users\\Admin\\Documents\\Programs\\Startup");
    std::filesystem::create_directories(secret);
    std::ofstream(secret / "Salaries.xlsx") << "x";
    std::filesystem::remove_all(pc.host(linked));
    // In the Start Menu case the link points two levels up, so its Programs\Startup path ends in
    // the planted folder.
    std::filesystem::create_directory_symlink(linked == start_menu ? secret.parent_path().parent_path() : secret,
                                              pc.host(linked));
    std::vector<std::string> names;
    for (const auto& item : ok("startup_list")) names.push_back(item["name"]);
    // The user's Startup folder entries drop out and nothing from the linked folder appears. The
    // registry entries and the machine folder's shortcut still list.
    EXPECT_THAT(names, ElementsAre("Discord", "EpicGamesLauncher", "Logitech Download Assistant", "Logitech G HUB.lnk",
                                   "OneDrive", "RtkAudUService", "SecurityHealth", "Spotify", "Steam"));
  }
}

// program_details reads files as administrator: only for what the startup list itself holds.
TEST_F(SystemCommands, ProgramDetailsAnswerOnlyTheCommandsOfTheListedEntries) {
  std::vector<std::string> listed;
  for (const auto& item : ok("startup_list")) listed.push_back(item["command"]);
  ASSERT_FALSE(listed.empty());
  // The unlisted texts include a listed command with a trailing space, so only the exact text of a
  // listed command is accepted.
  const std::string unlisted[] = {"C:\\Users\\Admin\\Documents\\tool.exe", "C:\\Windows\\System32\\rundll32.exe",
                                  listed[0] + " ", "not a path at all", ""};
  for (const auto& command : unlisted) {
    // The listed command goes first, so the refusal names entry 2 and shows that one unlisted
    // entry refuses the whole call.
    auto details = call("program_details", {{"commands", {listed[0], command}}});
    ASSERT_FALSE(details) << command;
    EXPECT_EQ(details.error(),
              "Details are given only for the commands of the startup entries listed now; entry 2 of 2 is none of "
              "them.");
  }
  // The same listed command alone is accepted and gets one answer.
  EXPECT_EQ(ok("program_details", {{"commands", {listed[0]}}}).size(), 1u);
}

TEST_F(SystemCommands, DetectGamesListsTheInstalledGames) {
  auto games = ok("detect_games");
  std::vector<std::string> exes;
  for (const auto& g : games) exes.push_back(g["exe"]);
  // Each detected game is identified by its exe name, and the five installed on the simulated
  // drive come in this order.
  EXPECT_THAT(exes, ElementsAre("cs2.exe", "eldenring.exe", "fortniteclient-win64-shipping.exe", "robloxplayerbeta.exe",
                                "valorant-win64-shipping.exe"));
}

}  // namespace
}  // namespace velocis
