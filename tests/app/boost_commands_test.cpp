// The boost and FPS commands through the command table, on the simulated PC.
#include <filesystem>
#include <fstream>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/boost_watcher.h"
#include "app/commands.h"
#include "app/setup.h"
#include "base/text.h"
#include "engine/fps_stats.h"
#include "engine/processes.h"
#include "tests/support/app_fixture.h"
#include "tests/support/fakes/events.h"

namespace velocis {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

using fakes::RecordedEvents;

// The simulated user's data folder: the boost and FPS files the app keeps are addressed under it,
// through the simulated file system and, via pc.host, on the host disk.
constexpr std::string_view data_dir = R"(C:\Users\Player\AppData\Roaming\com.velocis.optimizer)";

// Builds the app on the simulated PC for each test; the inherited constructors let a derived
// fixture pick a profile, and start() may be called again within a test to stand for a fresh
// launch over the same simulated files.
class BoostCommands : public testing::AppOnSim {
 protected:
  using AppOnSim::AppOnSim;
  void SetUp() override { start(); }

  // Events are routed to recorded before AppOnSim::start, so anything the app emits while starting
  // is caught too; when starting left no state there is no watcher to drop, hence the early
  // return.
  void start() {
    events = recorded;
    AppOnSim::start();
    if (!state) return;
    // Passes are driven by the test, one at a time.
    state->boost_watcher.reset();
    timer_on = false;
  }

  // The tests read timer_periods here, expecting [1] while a boost holds its 1 ms timer and an
  // empty array once it has ended.
  Json machine() { return world("get_section", {{"section", "machine"}}); }
  // Names come back spelled as the simulated process table holds them, and Contains compares
  // exactly, so checks use that spelling, e.g. "Discord.exe" although the config names
  // "discord.exe".
  std::vector<std::string> running() {
    std::vector<std::string> names;
    for (const auto& p : state->platform.processes->snapshot()) names.push_back(p.name);
    return names;
  }
  // Runs one boost pass synchronously on the test thread, so each call is one step the test can
  // check; the background watcher was dropped in start().
  void pass() { run_boost_pass(*state, timer_on); }
  // Returns the pid the simulated world assigned, which tests compare with the boost's game_pid.
  std::uint32_t start_process(std::string_view name, std::string_view exe) {
    return world("process_start", {{"name", name}, {"exe", exe}})["pid"].get<std::uint32_t>();
  }
  // Ends every process whose name matches without regard to case, so "valorant.exe" also ends one
  // started as "VALORANT.exe"; a name matching nothing ends nothing.
  void end_processes(std::string_view name) {
    for (const auto& p : state->platform.processes->snapshot())
      if (ascii_iequals(p.name, name)) world("process_end", {{"pid", p.pid}});
  }
  // Writes straight into the data folder of the simulated file system, used to plant a state or
  // config file before calling start() again.
  void put(std::string_view name, std::string_view text) {
    ASSERT_TRUE(state->platform.files->write_file(std::string(data_dir) + "\\" + std::string(name), text));
  }

  // Shared with the app through events, so the test reads what the app emitted; tests call take()
  // to drain it and treat an empty result as no event since the last take.
  std::shared_ptr<RecordedEvents> recorded = std::make_shared<RecordedEvents>();
  bool timer_on = false;
};

// The config's "Valorant.exe" matches the running "VALORANT.exe" without regard to case, and the
// Started event names the process as it runs; of the three close_apps, explorer.exe is left
// running, so closed counts 2.
TEST_F(BoostCommands, AGameRunBoostsAndItsEndReopensThePrograms) {
  Json config = {
      {"enabled", true}, {"games", {"Valorant.exe"}}, {"close_apps", {"discord.exe", "onedrive.exe", "explorer.exe"}}};
  ASSERT_EQ(call("boost_set", {{"config", config}}).value(), Json());

  auto pid = start_process("VALORANT.exe", R"(C:\Riot Games\VALORANT\live\VALORANT.exe)");
  pass();
  EXPECT_THAT(recorded->take(),
              ElementsAre(Json{{"event", "boost-event"},
                               {"payload", {{"type", "Started"}, {"game", "VALORANT.exe"}, {"closed", 2}}}}));
  EXPECT_THAT(running(), Not(Contains("Discord.exe")));
  EXPECT_THAT(running(), Not(Contains("OneDrive.exe")));
  EXPECT_THAT(running(), Contains("explorer.exe"));
  EXPECT_EQ(machine()["timer_periods"], Json({1}));
  EXPECT_EQ(machine()["timer_requests_kept_when_hidden"], true);
  auto got = call("boost_get").value();
  EXPECT_EQ(got["config"], config);
  EXPECT_EQ(got["state"]["game_pid"], pid);
  EXPECT_EQ(got["state"]["closed"].size(), 2u);
  // Read back: the game's priority and exemption, the timer at the default and with the boost's 1 ms.
  EXPECT_EQ(got["state"]["priority_class"], 0x80);
  // The priority 0x80 read back above is the Windows value of HIGH_PRIORITY_CLASS, the class the
  // boost gives the game.
  EXPECT_EQ(got["state"]["throttling_exempt"], true);
  // 15.625 ms is 1000 / 64, the interval read before the boost; during it the timer runs at 1 ms.
  EXPECT_EQ(got["state"]["timer_before_ms"], 15.625f);
  EXPECT_EQ(got["state"]["timer_during_ms"], 1.0f);
  // Looks the game up by pid in the processes section each time it is called, returning null Json
  // once the pid is no longer listed.
  auto game_entry = [&] {
    auto section = world("get_section", {{"section", "processes"}});
    for (const auto& p : section["list"])
      if (p["pid"] == pid) return p;
    return Json();
  };
  EXPECT_EQ(game_entry()["throttling_exempt"], true);

  pass();  // still running: nothing new
  EXPECT_THAT(recorded->take(), IsEmpty());

  // Ending the game ends the boost on the next pass: both closed programs are counted as reopened
  // and the timer request is released.
  end_processes("valorant.exe");
  pass();
  EXPECT_THAT(recorded->take(),
              ElementsAre(Json{
                  {"event", "boost-event"},
                  {"payload",
                   {{"type", "Ended"}, {"game", "VALORANT.exe"}, {"reopened", 2}, {"not_reopened", Json::array()}}}}));
  EXPECT_THAT(running(), Contains("Discord.exe"));
  EXPECT_THAT(running(), Contains("OneDrive.exe"));
  EXPECT_EQ(machine()["timer_periods"], Json::array());
  // After the end every field of the state is null or empty except reopened and not_reopened,
  // which keep the outcome of the boost that just ended.
  EXPECT_EQ(call("boost_get").value()["state"], Json({{"game_pid", nullptr},
                                                      {"game_name", nullptr},
                                                      {"closed", Json::array()},
                                                      {"reopened", 2},
                                                      {"not_reopened", Json::array()},
                                                      {"priority_class", nullptr},
                                                      {"timer_before_ms", nullptr},
                                                      {"timer_during_ms", nullptr},
                                                      {"throttling_exempt", nullptr}}));
}

// Switching enabled off while a boost runs undoes it inside boost_set itself: Spotify is back
// before any pass and no Ended event is sent.
TEST_F(BoostCommands, TurningBoostOffReopensAtOnceWithoutAnEvent) {
  Json on = {{"enabled", true}, {"games", {"cs2.exe"}}, {"close_apps", {"spotify.exe"}}};
  ASSERT_TRUE(call("boost_set", {{"config", on}}));
  start_process("cs2.exe", R"(C:\Games\cs2.exe)");
  pass();
  ASSERT_EQ(recorded->take().size(), 1u);
  ASSERT_THAT(running(), Not(Contains("Spotify.exe")));

  Json off = on;
  off["enabled"] = false;
  ASSERT_EQ(call("boost_set", {{"config", off}}).value(), Json());
  EXPECT_THAT(running(), Contains("Spotify.exe"));
  auto section = world("get_section", {{"section", "processes"}});
  for (const auto& p : section["list"])
    if (p["name"] == "cs2.exe") {
      EXPECT_FALSE(p.contains("throttling_exempt")) << p.dump();  // left to Windows again
      // 0x20 is the Windows value of NORMAL_PRIORITY_CLASS: the raised priority was put back along
      // with the exemption.
      EXPECT_EQ(p["priority"], 0x20);
    }
  EXPECT_THAT(recorded->take(), IsEmpty());
  // The config saved to disk is exactly the one just sent, enabled false included.
  auto written = state->platform.files->read_file(std::string(data_dir) + R"(\boost-config.json)").value();
  EXPECT_EQ(parse_json(written).value(), off);
  // With boost disabled a pass starts nothing though cs2.exe still runs: no event and no timer
  // request.
  pass();
  EXPECT_EQ(machine()["timer_periods"], Json::array());
  EXPECT_THAT(recorded->take(), IsEmpty());
}

// Plants the files a run cut short would leave, then restarts the app; the config "{" cannot be
// parsed, and boost_get then shows the default config with boost disabled.
TEST_F(BoostCommands, ABoostInterruptedByARestartEndsOnTheFirstPass) {
  put("boost-state.json",
      R"({"game_pid":4,"game_name":"valorant.exe","closed":[]})");  // pid 4 is System: still "running"
  put("boost-config.json", "{");
  start();
  EXPECT_EQ(call("boost_get").value()["config"],
            Json({{"enabled", false}, {"games", Json::array()}, {"close_apps", Json::array()}}));
  pass();  // a pid that Windows gave to another process keeps the boost going
  EXPECT_THAT(recorded->take(), IsEmpty());
  // A disabled config does not drop a boost already in progress; here the planted boost is still
  // held.
  EXPECT_EQ(call("boost_get").value()["state"]["game_pid"], 4);

  // Second planted run: pid 77777 is not running, so the first pass ends that boost, counts both
  // closed programs as reopened, and Spotify, ended just before, runs again.
  put("boost-state.json",
      R"({"game_pid":77777,"game_name":"valorant.exe","closed":)"
      R"(["C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe","C:\\Users\\Player\\AppData\\Roaming\\Spotify\\Spotify.exe"]})");
  start();
  end_processes("spotify.exe");
  pass();
  EXPECT_THAT(recorded->take(),
              ElementsAre(Json{
                  {"event", "boost-event"},
                  {"payload",
                   {{"type", "Ended"}, {"game", "valorant.exe"}, {"reopened", 2}, {"not_reopened", Json::array()}}}}));
  EXPECT_THAT(running(), Contains("Spotify.exe"));
  // The state file is rewritten as compact JSON in this key order, with the ended boost's outcome
  // kept and every other field null.
  EXPECT_EQ(state->platform.files->read_file(std::string(data_dir) + R"(\boost-state.json)").value(),
            R"({"game_pid":null,"game_name":null,"closed":[],"reopened":2,"not_reopened":[],)"
            R"("priority_class":null,"timer_before_ms":null,"timer_during_ms":null,"throttling_exempt":null})");
}

// With the games of the profile installed: cs2.exe is Steam's, VALORANT.exe Riot's.
class BoostOfDetectedGames : public BoostCommands {
 protected:
  // Hands the "games" profile to AppOnSim, the one with the Steam and Riot games installed.
  BoostOfDetectedGames() : BoostCommands({"games"}) {}
};

// The launcher of the boosted game stays, as the game needs it; another launcher is closed.
TEST_F(BoostOfDetectedGames, TheLauncherOfTheBoostedGameIsNotClosed) {
  // steam.exe and steamwebhelper.exe are on the close list, yet while cs2.exe is the game the
  // Started event counts only Discord (closed 1).
  Json config = {{"enabled", true},
                 {"games", {"cs2.exe", "valorant.exe"}},
                 {"close_apps", {"steam.exe", "steamwebhelper.exe", "discord.exe"}}};
  ASSERT_TRUE(call("boost_set", {{"config", config}}));
  start_process(
      "cs2.exe",
      R"(C:\Program Files (x86)\Steam\steamapps\common\Counter-Strike Global Offensive\game\bin\win64\cs2.exe)");
  pass();
  EXPECT_THAT(recorded->take(),
              ElementsAre(Json{{"event", "boost-event"},
                               {"payload", {{"type", "Started"}, {"game", "cs2.exe"}, {"closed", 1}}}}));
  EXPECT_THAT(running(), Contains("steam.exe"));
  EXPECT_THAT(running(), Contains("steamwebhelper.exe"));
  EXPECT_THAT(running(), Not(Contains("Discord.exe")));

  end_processes("cs2.exe");
  pass();
  // Discards the Ended event of the cs2.exe boost.
  recorded->take();
  start_process("VALORANT.exe", R"(C:\Riot Games\VALORANT\live\VALORANT.exe)");
  // For VALORANT.exe, Steam is just another program on the list, so both Steam processes are
  // closed.
  pass();
  EXPECT_THAT(running(), Not(Contains("steam.exe")));
  EXPECT_THAT(running(), Not(Contains("steamwebhelper.exe")));
}

// What a planted configuration may name beside the user's own programs: programs the person at
// the desktop could not end themselves, which a boost leaves running.
TEST_F(BoostCommands, TheBoostEndsNothingTheUserCouldNotEndThemselves) {
  // Two processes the user could not end, one started elevated and one at High integrity; the
  // ASSERTs check the simulated world accepted them before the config names them.
  auto console =
      world("process_start", {{"name", "cmd.exe"}, {"exe", R"(C:\Windows\System32\cmd.exe)"}, {"elevated", true}});
  ASSERT_TRUE(console.contains("pid")) << console.dump();
  auto raised =
      world("process_start", {{"name", "overlay.exe"}, {"exe", R"(C:\Tools\overlay.exe)"}, {"integrity", "High"}});
  ASSERT_TRUE(raised.contains("pid")) << raised.dump();
  // Of the five names only discord.exe is closed (closed 1); the other four are still running
  // after the pass.
  Json config = {{"enabled", true},
                 {"games", {"cs2.exe"}},
                 {"close_apps", {"cmd.exe", "overlay.exe", "mmc.exe", "nvcontainer.exe", "discord.exe"}}};
  ASSERT_TRUE(call("boost_set", {{"config", config}}));
  start_process("cs2.exe", R"(C:\Games\cs2.exe)");
  pass();
  EXPECT_THAT(recorded->take(),
              ElementsAre(Json{{"event", "boost-event"},
                               {"payload", {{"type", "Started"}, {"game", "cs2.exe"}, {"closed", 1}}}}));
  EXPECT_THAT(running(), Not(Contains("Discord.exe")));
  for (auto name : {"cmd.exe", "overlay.exe", "mmc.exe", "nvcontainer.exe"}) EXPECT_THAT(running(), Contains(name));
}

// A game name or a planted game_pid that names a service or an elevated program: its priority
// is left as it was, and the boost goes on without it.
TEST_F(BoostCommands, NeitherAGameNameNorAPlantedPidRaisesWhatTheUserCouldNotChange) {
  auto console = world("process_start",
                       {{"name", "cmd.exe"}, {"exe", R"(C:\Windows\System32\cmd.exe)"}, {"elevated", true}})["pid"]
                     .get<std::uint32_t>();
  // Returns the priority field of the process with this pid, null Json when the entry has no such
  // field, and "gone" when the pid is not listed, so a vanished process cannot pass as unchanged.
  auto priority = [&](std::uint32_t pid) {
    auto section = world("get_section", {{"section", "processes"}});
    for (const auto& p : section["list"])
      if (p["pid"] == pid) return p.value("priority", Json());
    return Json("gone");
  };
  Json off = {{"enabled", false}, {"games", Json::array()}, {"close_apps", Json::array()}};
  // Each round plants the pid as the game of an interrupted boost, restarts, and turns boost off,
  // which restores that game; its priority field must still be absent afterwards.
  for (std::uint32_t pid : {964u, console}) {  // svchost.exe of the profile, as SYSTEM
    put("boost-state.json", R"({"game_pid":)" + std::to_string(pid) + R"(,"game_name":"x.exe","closed":[]})");
    start();
    ASSERT_TRUE(call("boost_set", {{"config", off}}));
    EXPECT_EQ(priority(pid), Json()) << pid;
  }
  // Both game names match processes the user could not change; a pass still starts a boost on one
  // of them, but its priority field stays absent.
  Json on = {{"enabled", true}, {"games", {"svchost.exe", "cmd.exe"}}, {"close_apps", Json::array()}};
  ASSERT_TRUE(call("boost_set", {{"config", on}}));
  pass();
  auto boosted = call("boost_get").value()["state"]["game_pid"];
  ASSERT_TRUE(boosted.is_number()) << boosted.dump();
  EXPECT_EQ(priority(boosted.get<std::uint32_t>()), Json());
}

// The command layer checks the args before boost_set runs: a missing config key, a config without
// close_apps and a non-string game each come back as an error naming the command and field.
TEST_F(BoostCommands, BadConfigsAreRejectedByTheCommandLayer) {
  EXPECT_EQ(call("boost_set", {{"cfg", {}}}).error(), "command boost_set missing required key config");
  EXPECT_EQ(call("boost_set", {{"config", {{"enabled", true}, {"games", {"a.exe"}}}}}).error(),
            "invalid args `config` for command `boost_set`: missing field `close_apps`");
  EXPECT_EQ(
      call("boost_set", {{"config", {{"enabled", true}, {"games", {1}}, {"close_apps", Json::array()}}}}).error(),
      "invalid args `config` for command `boost_set`: field `games`: invalid type: integer `1`, expected a string");
}

// running_apps lists lowercase names; Velocis itself, svchost.exe and the Windows programs,
// notepad.exe from C:\Windows among them, are left out, and the list is sorted with each name
// once.
TEST_F(BoostCommands, RunningAppsListsWhatTheUserMayPick) {
  auto apps = call("running_apps").value();
  EXPECT_THAT(apps, Contains("chrome.exe"));
  EXPECT_THAT(apps, Contains("discord.exe"));
  EXPECT_THAT(apps, Not(Contains("velocis.exe")));
  EXPECT_THAT(apps, Not(Contains("svchost.exe")));
  start_process("notepad.exe", R"(C:\Windows\notepad.exe)");
  apps = call("running_apps").value();
  for (auto windows_part : {"runtimebroker.exe", "searchhost.exe", "startmenuexperiencehost.exe", "notepad.exe"})
    EXPECT_THAT(apps, Not(Contains(windows_part)));
  std::vector<std::string> names = apps.get<std::vector<std::string>>();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(std::count(names.begin(), names.end(), "chrome.exe"), 1);
}

TEST_F(BoostCommands, RunningGamesAnswersWhichOfTheNamesRunEvenWhereRunningAppsLeavesThemOut) {
  start_process("CS2.exe", R"(C:\Games\cs2.exe)");
  // Its path cannot be read (a protected anti-cheat game): never offered to close, yet running.
  world("process_start", {{"name", "Guarded.exe"}, {"exe", nullptr}, {"elevated", true}, {"integrity", "High"}});
  EXPECT_THAT(call("running_apps").value(), Not(Contains("guarded.exe")));
  auto asked = Json::array({"cs2.exe", "guarded.EXE", "valorant.exe", "CS2.EXE", "RuntimeBroker.exe"});
  EXPECT_EQ(call("running_games", {{"names", asked}}).value(),
            Json::array({"cs2.exe", "guarded.EXE", "RuntimeBroker.exe"}));
  EXPECT_EQ(call("running_games", {{"names", Json::array()}}).value(), Json::array());
}

// A missing key, a list holding a non-string, a bare string, more than 256 names, or a name over
// 32767 characters are each refused by the command layer.
TEST_F(BoostCommands, RunningGamesTakesABoundedListOfNames) {
  EXPECT_EQ(call("running_games", Json::object()).error(), "command running_games missing required key names");
  EXPECT_THAT(call("running_games", {{"names", {1}}}).error(),
              StartsWith("invalid args `names` for command `running_games`: "));
  EXPECT_THAT(call("running_games", {{"names", "cs2.exe"}}).error(),
              StartsWith("invalid args `names` for command `running_games`: "));
  EXPECT_THAT(call("running_games", {{"names", std::vector<std::string>(257, "a.exe")}}).error(),
              ::testing::HasSubstr("a list of 257 entries; at most 256 are taken"));
  EXPECT_THAT(call("running_games", {{"names", {std::string(32768, 'a')}}}).error(),
              ::testing::HasSubstr("a text of 32768 characters; at most 32767 are taken"));
}

// The record echoes the game as asked, "Valorant.exe", though the process was started as
// "valorant.exe".
TEST_F(BoostCommands, AnFpsTestOfARunningGameIsKeptInTheHistory) {
  start_process("valorant.exe", R"(C:\Riot Games\VALORANT\live\VALORANT.exe)");
  auto record = call("fps_record", {{"game", "Valorant.exe"}, {"seconds", 5u}, {"label", "before"}});
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ((*record)["game"], "Valorant.exe");
  EXPECT_EQ((*record)["label"], "before");
  // The profile's model of valorant.exe: 3.6 ms frames, a 9.5 ms one every 250.
  float avg = (*record)["result"]["avg_fps"].get<float>();
  // Mean frame time 3.6 + (9.5 - 3.6) / 250 = 3.6236 ms, about 276 fps, with 5 fps of room for the
  // run-to-run spread.
  EXPECT_NEAR(avg, 1000.0 / (3.6 + (9.5 - 3.6) / 250), 5.0);
  auto frames = (*record)["result"]["frames"].get<std::size_t>();
  // Chart points are at most 240: chunk = ceil(frames / 240) frames per point, so 1380 frames give
  // chunk 6 and ceil(1380 / 6) = 230 points.
  auto chunk = (frames + 239) / 240;
  EXPECT_EQ((*record)["result"]["frame_times"].size(), (frames + chunk - 1) / chunk);
  // The capture flag is back to false once fps_record returns.
  EXPECT_FALSE(state->fps_running.load());

  EXPECT_EQ(call("fps_history").value(), Json::array({*record}));
  // Every frame, not the chart's points, is kept for the export.
  auto every = call("fps_frames", {{"id", (*record)["id"]}});
  ASSERT_TRUE(every) << every.error();
  EXPECT_EQ(every->size(), frames);
  // Deleting the record empties the history, and fps_frames for that id then answers null rather
  // than an error.
  EXPECT_EQ(call("fps_delete", {{"id", (*record)["id"]}}).value(), Json());
  EXPECT_EQ(call("fps_history").value(), Json::array());
  EXPECT_EQ(call("fps_frames", {{"id", (*record)["id"]}}).value(), Json());
}

// Without a dialog the CSV comes back for the page; with one, only the path picked in the dialog
// is written, whatever path the call carries.
TEST_F(BoostCommands, AnExportIsWrittenWhereTheUserChoseInTheDialogNeverWhereThePageSays) {
  start_process("valorant.exe", R"(C:\Riot Games\VALORANT\live\VALORANT.exe)");
  auto record = call("fps_record", {{"game", "Valorant.exe"}, {"seconds", 5u}, {"label", "before"}});
  ASSERT_TRUE(record) << record.error();
  const Json id = {{"id", (*record)["id"]}};
  auto frames = (*record)["result"]["frames"].get<std::size_t>();
  auto& files = *state->platform.files;

  // No dialog on this host: the text comes back for the page to download.
  auto downloaded = call("fps_export", id);
  ASSERT_TRUE(downloaded) << downloaded.error();
  EXPECT_TRUE((*downloaded)["saved"].is_null());
  const std::string csv = (*downloaded)["download"]["text"].get<std::string>();
  EXPECT_TRUE(csv.starts_with("figure,value\r\ngame,\"Valorant.exe\"\r\n"));
  // One line per frame plus 14 others, so 1380 frames would give 1394 line ends.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 14 + frames);  // 12 figures, a blank, the header
  EXPECT_TRUE((*downloaded)["download"]["name"].get<std::string>().starts_with("velocis-fps-Valorant-"));

  const std::string chosen = R"(C:\Users\Player\valorant.csv)";
  ASSERT_EQ(world("save_dialog", {{"path", chosen}}), Json());
  // A path or text sent along is not an argument of the command.
  auto saved = call("fps_export", {{"id", (*record)["id"]}, {"path", R"(C:\Windows\x.csv)"}, {"text", "x"}});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, Json({{"saved", chosen}}));
  EXPECT_EQ(files.read_file(chosen).value(), csv);
  EXPECT_FALSE(files.attributes(R"(C:\Windows\x.csv)"));
  // The dialog was offered the same file name the download would have used.
  EXPECT_EQ(world("get_section", {{"section", "save_dialog"}})["suggested"], (*downloaded)["download"]["name"]);

  ASSERT_TRUE(files.delete_file(chosen));
  ASSERT_EQ(world("save_dialog", {{"path", nullptr}}), Json());
  EXPECT_EQ(call("fps_export", id).value(), Json({{"saved", nullptr}}));  // cancelled: nothing written
  EXPECT_FALSE(files.attributes(chosen));

  // A folder that is not there fails with the path named, and a test no longer kept is refused.
  ASSERT_EQ(world("save_dialog", {{"path", R"(C:\Nowhere\x.csv)"}}), Json());
  auto failed = call("fps_export", id);
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error(), HasSubstr(R"(C:\Nowhere\x.csv could not be written)"));
  // An id one past the kept record is refused.
  EXPECT_FALSE(call("fps_export", {{"id", (*record)["id"].get<std::uint64_t>() + 1}}));
}

// A recorded capture, handed to the simulated PresentMon, is what the next test measures.
TEST_F(BoostCommands, AnFpsTestOfAReplayedCaptureMeasuresThatLog) {
  // Ten rows with msBetweenPresents 16, replayed in place of a live capture.
  std::string log =
      "\xEF\xBB\xBF"
      "Application,ProcessID,SwapChainAddress,Runtime,SyncInterval,PresentFlags,Dropped,TimeInSeconds,"
      "msInPresentAPI,msBetweenPresents,AllowsTearing,PresentMode,msUntilRenderComplete,msUntilDisplayed,"
      "msBetweenDisplayChange,msFlipDelay\r\n";
  for (int i = 0; i < 10; ++i)
    log +=
        "Game.exe,4312,0x000001F4A2C3B7E0,DXGI,0,0,0,1.00000000000000,0.20000000000000,16.00000000000000,1,"
        "Hardware: Independent Flip,9.00000000000000,20.00000000000000,16.00000000000000,0.00000000000000\r\n";
  EXPECT_EQ(world("presentmon_replay", {{"log", log}}), Json());
  start_process("Game.exe", R"(C:\Games\Game.exe)");
  // 10 frames of 16 ms give 1000 / 16 = 62.5 fps for the mean and both lows, 0.16 s in all, one
  // chart point per frame and 101 equal percentiles; "game.exe" matches "Game.exe" of the log.
  auto record = call("fps_record", {{"game", "game.exe"}, {"seconds", 5u}, {"label", "after"}});
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ((*record)["result"], Json({{"avg_fps", 62.5f},
                                       {"low1_fps", 62.5f},
                                       {"low01_fps", 62.5f},
                                       {"frames", 10},
                                       {"seconds", 0.16f},
                                       {"frame_times", std::vector<float>(10, 16.0f)},
                                       {"percentiles", std::vector<float>(101, 16.0f)},
                                       {"stutters", {{"count", 0}, {"per_minute", 0.0f}, {"time_share", 0.0f}}}}));
}

// boost-config.json lies in a folder that any program of the user can write, and Velocis runs
// elevated: a link put in its place must not turn boost_set into a write of what it names.
TEST_F(BoostCommands, BoostSetRefusesALinkInPlaceOfItsFileAndLeavesWhatItNamesAlone) {
  // pc.host maps a simulated path to its place on the host disk, so the link planted below points
  // at a real file standing for a system file.
  const std::string system_file = R"(C:\Windows\System32\drivers\etc\hosts)";
  std::filesystem::create_directories(pc.host(system_file).parent_path());
  std::ofstream(pc.host(system_file)) << "127.0.0.1 localhost";
  const auto config = pc.host(std::string(data_dir) + R"(\boost-config.json)");
  std::filesystem::remove(config);
  std::filesystem::create_symlink(pc.host(system_file), config);

  Json on = {{"enabled", true}, {"games", {"cs2.exe"}}, {"close_apps", Json::array()}};
  // boost_set fails naming the link; afterwards the target's text, the link itself and the
  // disabled config are all unchanged.
  EXPECT_EQ(call("boost_set", {{"config", on}}).error(),
            std::string(data_dir) + R"(\boost-config.json is a link (junction or symbolic link), not a file; Velocis )"
                                    "never reads or writes through a link. Delete it and try again.");
  EXPECT_EQ(state->platform.files->read_file(system_file).value(), "127.0.0.1 localhost");
  EXPECT_TRUE(std::filesystem::is_symlink(config));
  EXPECT_EQ(call("boost_get").value()["config"]["enabled"], false);  // nothing saved, nothing changed
}

// PresentMon runs elevated and writes its log by path: into a folder that only administrators
// can change, never into the data directory, where a link in the log's place would lead it.
TEST_F(BoostCommands, PresentMonWritesItsLogOutsideTheUsersFolders) {
  // The same kind of link, now at fps-last.csv in the data folder, and deleting that file is made
  // to fail so the link stays in place.
  const std::string system_file = R"(C:\Windows\System32\drivers\etc\hosts)";
  std::filesystem::create_directories(pc.host(system_file).parent_path());
  std::ofstream(pc.host(system_file)) << "127.0.0.1 localhost";
  std::filesystem::create_symlink(pc.host(system_file), pc.host(std::string(data_dir) + R"(\fps-last.csv)"));
  // A link deleted before the capture can be planted again before PresentMon opens the log.
  world("fail", {{"operation", "file.delete"}, {"target", "com.velocis.optimizer\\fps-last.csv"}, {"code", 5}});
  start_process("valorant.exe", R"(C:\Riot Games\VALORANT\live\VALORANT.exe)");

  // The capture still succeeds: the hosts file keeps its text and the log lies under ProgramData,
  // holding the game's rows.
  auto record = call("fps_record", {{"game", "valorant.exe"}, {"seconds", 5u}, {"label", "before"}});
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ(state->platform.files->read_file(system_file).value(), "127.0.0.1 localhost");
  auto log = state->platform.files->read_file(R"(C:\ProgramData\Velocis\PresentMon\fps-last.csv)");
  ASSERT_TRUE(log);
  EXPECT_NE(log->find("valorant.exe,"), std::string::npos);
}

TEST_F(BoostCommands, ASeriesOfRunsIsComparedAndDeletedAsOne) {
  start_process("valorant.exe", R"(C:\Riot Games\VALORANT\live\VALORANT.exe)");
  std::int64_t now = 1800000000;
  auto series = [&](std::string_view label, int runs) {
    std::vector<std::uint64_t> ids;
    Json id = nullptr;
    for (int run = 1; run <= runs; ++run) {
      // Each run is one minute later on the simulated clock.
      world("set_clock", {{"now", now += 60}});
      // The first run sends a null series id; later runs send the id the first one got, and each
      // run number comes back as sent.
      auto record =
          call("fps_record",
               {{"game", "valorant.exe"}, {"seconds", 5u}, {"label", label}, {"series", {{"id", id}, {"run", run}}}});
      EXPECT_TRUE(record) << record.error();
      if (!record) return ids;
      EXPECT_EQ((*record)["series"]["run"], run);
      id = (*record)["series"]["id"];
      ids.push_back((*record)["id"].get<std::uint64_t>());
    }
    return ids;
  };
  auto before = series("before", 3);
  auto after = series("after", 3);
  ASSERT_EQ(after.size(), 3u);

  // Three runs against three of the same unchanged game, outliers kept; the call without
  // leaveOutOutliers gives the same answer here.
  auto compared = call("fps_compare", {{"baseline", before}, {"after", after}, {"leaveOutOutliers", false}});
  ASSERT_TRUE(compared) << compared.error();
  EXPECT_EQ((*compared)["baseline"]["ids"], before);
  EXPECT_EQ((*compared)["after"]["ids"], after);
  EXPECT_EQ((*compared)["avg_verdict"], "NoDifference");  // nothing was changed between them
  EXPECT_TRUE((*compared)["avg_fps"]["low_pct"].is_number());
  EXPECT_EQ(call("fps_compare", {{"baseline", before}, {"after", after}}).value(), *compared);

  // Deleting one record with series true deletes all three of the baseline, leaving only the after
  // runs.
  EXPECT_EQ(call("fps_delete", {{"id", before[0]}, {"series", true}}).value(), Json());
  auto left = call("fps_history").value();
  ASSERT_EQ(left.size(), 3u);
  for (const auto& record : left) EXPECT_EQ(record["label"], "after");

  // A missing baseline, a negative id in it, and a series that is not an object are each refused
  // by the command layer.
  EXPECT_EQ(call("fps_compare", {{"after", after}}).error(), "command fps_compare missing required key baseline");
  EXPECT_THAT(call("fps_compare", {{"baseline", {-1}}, {"after", after}}).error(),
              StartsWith("invalid args `baseline` for command `fps_compare`: "));
  EXPECT_THAT(call("fps_record", {{"game", "valorant.exe"}, {"seconds", 5u}, {"label", "x"}, {"series", 3}}).error(),
              StartsWith("invalid args `series` for command `fps_record`: "));
}

// Runs of one game differ from run to run as on a real PC, by the profile's spread of 1.5 %, and
// what was applied changes the frame times by the factor the world set for it.
TEST_F(BoostCommands, EachCaptureIsARunOfItsOwnAndAnAppliedTweakShowsItsEffect) {
  auto pid = start_process("valorant.exe", R"(C:\Riot Games\VALORANT\live\VALORANT.exe)");
  auto runs = [&](int n) {
    std::vector<double> avg;
    for (int i = 0; i < n; ++i) {
      auto record = call("fps_record", {{"game", "valorant.exe"}, {"seconds", 5u}, {"label", "x"}});
      EXPECT_TRUE(record) << record.error();
      if (record) avg.push_back((*record)["result"]["avg_fps"].get<double>());
    }
    return avg;
  };
  auto before = runs(8);
  ASSERT_EQ(before.size(), 8u);
  // All 8 averages differ, and their spread, standard deviation over mean, lies between 0.5 % and
  // 3 %.
  EXPECT_EQ(std::set<double>(before.begin(), before.end()).size(), 8u);
  const double spread = standard_deviation(before) / mean(before);
  EXPECT_GT(spread, 0.005);
  EXPECT_LT(spread, 0.03);

  // A factor 0.94 on frame times raises fps by 1 / 0.94, about 1.064, but only after apply_tweaks
  // applies it.
  EXPECT_EQ(world("set_effect", {{"effect", "game_dvr_off"}, {"factor", 0.94}}), Json());
  auto same = runs(8);  // not applied yet: no effect
  EXPECT_LT(std::abs(mean(same) / mean(before) - 1.0), 0.02);
  ASSERT_TRUE(call("apply_tweaks", {{"ids", {"game_dvr_off"}}, {"skipRestore", true}}));
  auto faster = runs(8);
  EXPECT_NEAR(mean(faster) / mean(before), 1.0 / 0.94, 0.02);

  // Game Boost on: the game runs at high priority.
  EXPECT_EQ(world("set_effect", {{"effect", "boost"}, {"factor", 0.9}}), Json());
  // Priority is set straight on the process, not by a boost pass; the 0.9 factor then gives 1 /
  // 0.9, about 1.111, over the tweaked runs.
  ASSERT_TRUE(set_priority(*state->platform.processes, pid, priority_class::high));
  auto boosted = runs(8);
  EXPECT_NEAR(mean(boosted) / mean(faster), 1.0 / 0.9, 0.02);
}

// A tweak that shows only after a restart: its effect waits for the PC to restart, and the
// measurement waiting for it outlives the program.
TEST_F(BoostCommands, AMeasurementWaitsForARestartAndItsEffectShowsAfterIt) {
  start_process("valorant.exe", R"(C:\Riot Games\VALORANT\live\VALORANT.exe)");
  // Mean avg_fps of n captures; value() expects each capture to succeed.
  auto avg = [&](int n) {
    double sum = 0;
    for (int i = 0; i < n; ++i)
      sum += call("fps_record", {{"game", "valorant.exe"}, {"seconds", 5u}, {"label", "x"}})
                 .value()["result"]["avg_fps"]
                 .get<double>();
    return sum / n;
  };
  const double before = avg(8);
  // With after_restart the tweak is applied now, but frame times change only after the world's
  // restart.
  EXPECT_EQ(world("set_effect", {{"effect", "hags_on"}, {"factor", 0.9}, {"after_restart", true}}), Json());
  ASSERT_TRUE(call("apply_tweaks", {{"ids", {"hags_on"}}, {"skipRestore", true}}));
  EXPECT_LT(std::abs(avg(8) / before - 1.0), 0.02);  // not yet

  // A measurement left to finish after the restart; fps_pending must return it unchanged once
  // start() has run again.
  Json pending = {{"game", "valorant.exe"}, {"seconds", 5},           {"runs", 3},
                  {"baseline", {1, 2, 3}},  {"applied", {"hags_on"}}, {"applied_before", Json::array()}};
  EXPECT_EQ(call("fps_pending").value(), Json());
  EXPECT_EQ(call("fps_pending_set", {{"pending", pending}}).value(), Json());
  // The world's restart followed by start() stands for the PC restarting and Velocis launching
  // again.
  EXPECT_EQ(world("restart"), Json());
  start();
  start_process("valorant.exe", R"(C:\Riot Games\VALORANT\live\VALORANT.exe)");
  EXPECT_EQ(call("fps_pending").value(), pending);
  // Now the factor shows: about 1 / 0.9 = 1.111 of the first runs.
  EXPECT_NEAR(avg(8) / before, 1.0 / 0.9, 0.02);

  // A null pending clears it, and a pending naming a tweak Velocis does not know is refused with
  // that name.
  EXPECT_EQ(call("fps_pending_set", {{"pending", nullptr}}).value(), Json());
  EXPECT_EQ(call("fps_pending").value(), Json());
  pending["applied"] = {"nope"};
  EXPECT_EQ(call("fps_pending_set", {{"pending", pending}}).error(), "Velocis has no tweak named nope.");
}

TEST_F(BoostCommands, FpsCommandsCheckTheirArgumentsAndTheRights) {
  // Ids must be non-negative integers, and seconds is a required key.
  EXPECT_THAT(call("fps_delete", {{"id", -1}}).error(), StartsWith("invalid args `id` for command `fps_delete`: "));
  EXPECT_THAT(call("fps_delete", {{"id", 1.5}}).error(), StartsWith("invalid args `id` for command `fps_delete`: "));
  EXPECT_EQ(call("fps_record", {{"game", "x.exe"}, {"label", "before"}}).error(),
            "command fps_record missing required key seconds");
  // Without elevation fps_record refuses at once; with it back, a game that is not running is
  // refused before any capture.
  world("set_elevated", {{"elevated", false}});
  EXPECT_EQ(call("fps_record", {{"game", "x.exe"}, {"seconds", 5u}, {"label", "before"}}).error(),
            "The FPS Test needs Velocis to run as administrator.");
  world("set_elevated", {{"elevated", true}});
  // Refused at once, not after a capture of nothing.
  EXPECT_EQ(call("fps_record", {{"game", "notrunning.exe"}, {"seconds", 5u}, {"label", "before"}}).error(),
            "notrunning.exe isn't running — start it and come back.");
}

// setup on a bare simulated PC creates the boost watcher even with a null second argument, and
// resetting the state must stop it.
TEST(BoostWatcherOfSetup, StopsWithTheState) {
  testing::SimFixture pc;
  auto state = setup(std::move(pc.platform), nullptr);
  ASSERT_TRUE(state) << state.error();
  EXPECT_NE((*state)->boost_watcher, nullptr);
  state->reset();  // joins the watcher thread without waiting for its next pass
}

}  // namespace
}  // namespace velocis
