/*
 * Tests the game boost engine: the JSON shape of its config, state and events, and loading those
 * files with fallbacks. It also covers watcher passes over fake processes, files and launcher, the
 * config setter racing a pass, pid reuse on a simulated PC, and the watcher thread's lifetime.
 * BoostWatch owns one config and one state behind Guarded locks, shared by pass() and
 * set_boost_config as the engine shares them. A pass reads the process table, may start or end a
 * boost, saves the state file and may yield an event. When that save fails it yields none.
 */
#include <future>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/boost.h"
#include "tests/support/fakes/files.h"
#include "tests/support/fakes/processes.h"
#include "tests/support/sim_fixture.h"

namespace velocis {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every file in these tests lives under this folder; the load and set functions take it and add
// the fixed file names, so state_path and config_path are the paths they end up using.
constexpr std::string_view data_dir = R"(C:\Users\Player\AppData\Roaming\com.velocis.optimizer)";
const std::string state_path = std::string(data_dir) + R"(\boost-state.json)";
const std::string config_path = std::string(data_dir) + R"(\boost-config.json)";

// The config is written indented by two spaces and the state on one line, both with keys in a
// fixed order.
TEST(BoostFiles, ConfigIsPrettyAndStateCompact) {
  EXPECT_EQ(to_indented(to_json(BoostConfig{true, {"valorant.exe"}, {}})),
            "{\n  \"enabled\": true,\n  \"games\": [\n    \"valorant.exe\"\n  ],\n  \"close_apps\": []\n}");
  EXPECT_EQ(to_compact(to_json(BoostState{4312, "valorant.exe", {R"(C:\Apps\chat.exe)"}})),
            R"({"game_pid":4312,"game_name":"valorant.exe","closed":["C:\\Apps\\chat.exe"],"reopened":null,)"
            R"("not_reopened":null,)"
            R"("priority_class":null,"timer_before_ms":null,"timer_during_ms":null,"throttling_exempt":null})");
  // A default state still writes closed as an empty array, while the pid, the name and every end
  // or timer field write null.
  EXPECT_EQ(to_compact(to_json(BoostState{})),
            R"({"game_pid":null,"game_name":null,"closed":[],"reopened":null,"not_reopened":null,)"
            R"("priority_class":null,"timer_before_ms":null,"timer_during_ms":null,"throttling_exempt":null})");
}

// The shared count is written under a name chosen by the type: closed for Started and reopened for
// Ended. Only Ended adds not_reopened, and the game name keeps the case it was given.
TEST(BoostFiles, EventsAreTaggedByType) {
  EXPECT_EQ(to_compact(to_json(BoostEvent{BoostEvent::Type::Started, "VALORANT.exe", 2})),
            R"({"type":"Started","game":"VALORANT.exe","closed":2})");
  EXPECT_EQ(to_compact(to_json(BoostEvent{BoostEvent::Type::Ended, "", 0})),
            R"({"type":"Ended","game":"","reopened":0,"not_reopened":[]})");
}

// Loads run against an in-memory file system, so each case writes exactly the text it needs.
class BoostLoad : public ::testing::Test {
 protected:
  FileSystem& files() { return memory; }
  void put(const std::string& path, std::string_view text) { ASSERT_TRUE(files().write_file(path, text)); }
  fakes::FakeFiles memory;
};

// Any fault gives the disabled default with no games: a missing file, broken or blank text, a
// missing key, a wrong type, or one non-string in games. Unknown keys are ignored, and names that
// differ only in case are both kept as written.
TEST_F(BoostLoad, ConfigFallsBackToTheDefaultOnAnyFault) {
  struct Case {
    std::optional<std::string_view> text;
    bool enabled;
    std::vector<std::string> games;
  };
  const Case cases[] = {
      {std::nullopt, false, {}},
      {"{", false, {}},
      {"  \n", false, {}},
      {R"({"enabled":true})", false, {}},
      {R"({"enabled":"yes","games":[],"close_apps":[]})", false, {}},
      {R"({"enabled":true,"games":["a.exe",1],"close_apps":[]})", false, {}},
      {R"({"enabled":true,"games":["Valorant.exe","valorant.exe"],"close_apps":[],"extra":1})",
       true,
       {"Valorant.exe", "valorant.exe"}},
  };
  // Each case first deletes the config, ignoring the result since the file may not exist, so an
  // earlier case's file cannot show through in the missing-file case.
  for (const auto& c : cases) {
    (void)files().delete_file(config_path);
    if (c.text) put(config_path, *c.text);
    auto config = load_boost_config(files(), data_dir);
    EXPECT_EQ(config.enabled, c.enabled) << c.text.value_or("(missing)");
    EXPECT_EQ(config.games, c.games) << c.text.value_or("(missing)");
  }
}

// closed is the only key a state needs. Without it the whole record falls back to the default, so
// game_pid 7 is dropped in the third case. A negative pid does not load as a pid.
TEST_F(BoostLoad, StateNeedsOnlyClosed) {
  struct Case {
    std::string_view text;
    std::optional<std::uint32_t> pid;
    std::vector<std::string> closed;
  };
  const Case cases[] = {
      {R"({"closed":["C:\\a.exe"]})", std::nullopt, {R"(C:\a.exe)"}},
      {R"({"game_pid":7,"game_name":null,"closed":[]})", 7, {}},
      {R"({"game_pid":7,"game_name":"g.exe"})", std::nullopt, {}},
      {R"({"game_pid":-1,"closed":[]})", std::nullopt, {}},
      {"not json", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    put(state_path, c.text);
    auto loaded = load_boost_state(files(), data_dir);
    // The path is filled in even when the text cannot be read, so a later save goes back to the
    // same file.
    EXPECT_EQ(loaded.path, state_path);
    EXPECT_EQ(loaded.state.game_pid, c.pid) << c.text;
    EXPECT_EQ(loaded.state.closed, c.closed) << c.text;
  }
}

// Watcher passes driven one at a time over a fake process table.
class BoostWatch : public ::testing::Test {
 protected:
  FileSystem& files() { return memory; }
  // value() throws if the file is absent, failing the test at that line.
  std::string file(const std::string& path) { return files().read_file(path).value(); }
  // Replaces the shared config under its lock without writing the config file.
  void configure(BoostConfig next) { *config.lock() = std::move(next); }
  // One watcher pass over the fixture's shared config, state and timer flag.
  std::optional<BoostEvent> pass() { return boost_pass(context, config, state, timer_on); }
  BoostState current() { return state.lock()->state; }
  // The fake then refuses every write to that path; the refusal surfaces as the error text checked
  // in the config-write test.
  void fail_writes_of(const std::string& path) { memory.refuse_write.insert(path); }

  fakes::FakeFiles memory;
  fakes::FakeProcesses processes;
  fakes::FakeLauncher launcher;
  // C:\Windows is given as the system folder; a listed program whose path lies under it is not
  // closed, as explorer.exe shows below.
  BoostContext context{processes, launcher, memory, R"(C:\Windows)"};
  Guarded<BoostConfig> config;
  // The state starts empty but knows the path it saves to, so the first pass writes state_path.
  Guarded<BoostStateFile> state{BoostStateFile{{}, state_path}};
  // Set when a pass asks for a finer timer and cleared when that request is ended, so the fixture
  // can see whether one is outstanding.
  bool timer_on = false;
};

// Accepts only a non-empty result with the given type, game and count; the cast lets plain int
// literals such as 0 or 3 compare against the unsigned count.
MATCHER_P3(IsEvent, type, game, count, "") {
  return arg && arg->type == type && arg->game == game && arg->count == static_cast<std::uint32_t>(count);
}

// The listed name matches the running process whatever its case, and the event and state take the
// name as the process table gives it. High priority is saved as 128, and the exemption is saved in
// the same pass.
TEST_F(BoostWatch, AListedGameIsBoostedWhateverItsCase) {
  processes.add("chrome.exe", R"(C:\Chrome\chrome.exe)");
  auto game = processes.add("VALORANT.exe", R"(C:\Riot\VALORANT.exe)");
  configure({true, {"Valorant.exe"}, {}});

  EXPECT_THAT(pass(), IsEvent(BoostEvent::Type::Started, "VALORANT.exe", 0));
  EXPECT_EQ(current().game_pid, game);
  EXPECT_EQ(current().game_name, "VALORANT.exe");
  EXPECT_EQ(processes.priorities[game], priority_class::high);
  EXPECT_EQ(file(state_path), R"({"game_pid":)" + std::to_string(game) +
                                  R"(,"game_name":"VALORANT.exe","closed":[],"reopened":null,"not_reopened":null,)"
                                  R"("priority_class":128,"timer_before_ms":null,"timer_during_ms":null,)"
                                  R"("throttling_exempt":true})");
  EXPECT_TRUE(processes.throttling_exempt.contains(game));

  // While it runs nothing more happens, and the timer is raised only once.
  EXPECT_FALSE(pass());
  EXPECT_FALSE(pass());
  // The fake records each timer call as text; both entries come from the first pass, none from the
  // two idle ones.
  EXPECT_THAT(processes.timer_calls, ElementsAre("keep when hidden", "begin 1"));
}

// The state holds what Windows answers when asked afterwards, not what the boost asked for.
TEST_F(BoostWatch, TheStateSaysWhatWindowsReportsNotWhatWasAsked) {
  auto game = processes.add("game.exe", R"(C:\Games\game.exe)");
  // The fake refuses the priority and throttling requests, so the state must read back normal
  // priority and false rather than the values asked for.
  processes.refuse_set.insert(game);
  processes.refuse_throttling.insert(game);
  // timer_before_ms is the period the fake reports before the boost asks for its own.
  processes.timer_ms = 15.625f;
  configure({true, {"game.exe"}, {}});
  ASSERT_TRUE(pass());
  EXPECT_EQ(current().priority_class, priority_class::normal);
  EXPECT_EQ(current().throttling_exempt, false);
  EXPECT_EQ(current().timer_before_ms, 15.625f);
  processes.timer_ms = 0.5f;  // another program asked for a finer period meanwhile
  // A pass while the game runs sends no event but refreshes timer_during_ms from what the fake now
  // reports.
  EXPECT_FALSE(pass());
  EXPECT_EQ(current().timer_during_ms, 0.5f);
}

// A listed name lacking the .exe of the running process does not match it, so names are compared
// whole; neither pass touches the timer.
TEST_F(BoostWatch, NothingHappensWhileBoostIsOffOrNoGameRuns) {
  processes.add("valorant.exe", R"(C:\Riot\valorant.exe)");
  configure({false, {"valorant.exe"}, {}});
  EXPECT_FALSE(pass());
  configure({true, {"cs2.exe", "valorant"}, {}});
  EXPECT_FALSE(pass());
  EXPECT_EQ(current().game_pid, std::nullopt);
  EXPECT_THAT(processes.timer_calls, IsEmpty());
}

// The snapshot order decides, not the order of games: the process added first wins though it is
// listed second.
TEST_F(BoostWatch, OnlyTheFirstRunningGameOfTheSnapshotIsBoosted) {
  auto first = processes.add("cs2.exe", R"(C:\Steam\cs2.exe)");
  processes.add("valorant.exe", R"(C:\Riot\valorant.exe)");
  configure({true, {"valorant.exe", "cs2.exe"}, {}});
  EXPECT_THAT(pass(), IsEvent(BoostEvent::Type::Started, "cs2.exe", 0));
  EXPECT_EQ(current().game_pid, first);
}

TEST_F(BoostWatch, ClosesListedProgramsOnceEachAndNeverTheGameOrTheSystem) {
  auto game = processes.add("game.exe", R"(C:\Games\game.exe)");
  auto second_game = processes.add("game.exe", R"(C:\Games\game.exe)");
  auto chrome1 = processes.add("chrome.exe", R"(C:\Chrome\chrome.exe)");
  auto chrome2 = processes.add("Chrome.exe", R"(C:\Chrome\chrome.exe)");
  auto chrome3 = processes.add("chrome.exe", R"(C:\Chrome\chrome.exe)");
  auto explorer = processes.add("explorer.exe", R"(C:\Windows\explorer.exe)");
  auto pathless = processes.add("overlay.exe");
  auto refusing = processes.add("updater.exe", R"(C:\Updater\updater.exe)");
  auto spotify = processes.add("Spotify.exe", R"(C:\Spotify\Spotify.exe)");
  processes.refuse_kill.insert(refusing);
  // chrome3 is gone by the time it is closed (it went with its parent).
  processes.refuse_kill.insert(chrome3);
  // close_apps names match in any case, so the upper-case entry catches chrome1 and chrome2.
  // Listing the game's own name closes its other instances but never the boosted pid.
  configure(
      {true, {"game.exe"}, {"CHROME.EXE", "game.exe", "explorer.exe", "overlay.exe", "updater.exe", "spotify.exe"}});

  // The count 3 is the number of distinct paths closed, each recorded once in snapshot order:
  // second_game's path, the one path shared by chrome1 and chrome2, and spotify's. chrome3's
  // refused end adds nothing new, the system-folder and pathless processes are never tried, and
  // the refusing updater is not counted.
  EXPECT_THAT(pass(), IsEvent(BoostEvent::Type::Started, "game.exe", 3));
  EXPECT_THAT(current().closed,
              ElementsAre(R"(C:\Games\game.exe)", R"(C:\Chrome\chrome.exe)", R"(C:\Spotify\Spotify.exe)"));
  EXPECT_TRUE(processes.has(game));
  EXPECT_FALSE(processes.has(second_game));  // another instance of the game's name is closed
  EXPECT_FALSE(processes.has(chrome1));
  EXPECT_FALSE(processes.has(chrome2));
  EXPECT_TRUE(processes.has(explorer));
  EXPECT_TRUE(processes.has(pathless));  // its path cannot be checked, so it is not closed
  EXPECT_TRUE(processes.has(refusing));
  EXPECT_FALSE(processes.has(spotify));
  // An end was tried for every listed pid with a path that is not the game's or protected.
  EXPECT_EQ(processes.kill_attempts.size(), 6u);
  EXPECT_EQ(processes.snapshots, 1);  // each close goes through the pass's own snapshot
}

TEST_F(BoostWatch, TheEndStartsTheClosedProgramsAgainAndLowersTheTimer) {
  auto game = processes.add("game.exe", R"(C:\Games\game.exe)");
  processes.add("chrome.exe", R"(C:\Program Files\Chrome\chrome.exe)");
  processes.add("chrome.exe", R"(C:\Program Files\Chrome\chrome.exe)");
  processes.add("discord.exe", R"(C:\Discord\discord.exe)");
  configure({true, {"game.exe"}, {"chrome.exe", "discord.exe"}});
  // Two processes share one path and a third has its own, so two paths are recorded as closed.
  ASSERT_THAT(pass(), IsEvent(BoostEvent::Type::Started, "game.exe", 2));

  processes.end(game);
  // The launcher refuses that path, so it lands in not_reopened instead of being counted.
  launcher.refuse.insert(R"(C:\Discord\discord.exe)");
  auto ended = pass();
  // On the end the count is how many paths were reopened, here one.
  EXPECT_THAT(ended, IsEvent(BoostEvent::Type::Ended, "game.exe", 1));
  EXPECT_THAT(ended->not_reopened, ElementsAre(R"(C:\Discord\discord.exe)"));
  // The shared path is opened once, though two processes were closed from it.
  EXPECT_THAT(launcher.opened, ElementsAre(R"(C:\Program Files\Chrome\chrome.exe)"));
  // What the end did stays readable until the next boost.
  EXPECT_EQ(current().reopened, 1u);
  EXPECT_THAT(current().not_reopened.value(), ElementsAre(R"(C:\Discord\discord.exe)"));
  // In the file the game fields and closed are cleared while the two end fields are written out.
  EXPECT_EQ(file(state_path),
            R"({"game_pid":null,"game_name":null,"closed":[],"reopened":1,"not_reopened":["C:\\Discord\\discord.exe"],)"
            R"("priority_class":null,"timer_before_ms":null,"timer_during_ms":null,"throttling_exempt":null})");
  // The same pass that ends the boost lowers the timer and clears timer_on.
  EXPECT_THAT(processes.timer_calls, ElementsAre("keep when hidden", "begin 1", "end 1"));
  EXPECT_FALSE(timer_on);
}

TEST_F(BoostWatch, AStaleStateFromTheLastRunEndsOnTheFirstPass) {
  // Loading from disk, as at startup, puts a boost in the state that this run never began and
  // whose pid the fake table does not hold.
  ASSERT_TRUE(files().write_file(
      state_path, R"({"game_pid":31337,"game_name":"valorant.exe","closed":["C:\\A\\chat.exe","C:\\B\\music.exe"]})"));
  *state.lock() = load_boost_state(files(), data_dir);
  configure({true, {"valorant.exe"}, {}});

  // The recorded pid is not running, so the first pass ends the boost and reopens both saved
  // paths, giving count 2.
  EXPECT_THAT(pass(), IsEvent(BoostEvent::Type::Ended, "valorant.exe", 2));
  EXPECT_EQ(launcher.opened.size(), 2u);
  EXPECT_EQ(file(state_path),
            R"({"game_pid":null,"game_name":null,"closed":[],"reopened":2,"not_reopened":[],)"
            R"("priority_class":null,"timer_before_ms":null,"timer_during_ms":null,"throttling_exempt":null})");
  // The boost began before this run: its timer request went with that process.
  EXPECT_THAT(processes.timer_calls, IsEmpty());
}

TEST_F(BoostWatch, AStateThatCannotBeSavedClosesNothingAndSendsNothing) {
  auto game = processes.add("game.exe", R"(C:\Games\game.exe)");
  auto chat = processes.add("chat.exe", R"(C:\Chat\chat.exe)");
  configure({true, {"game.exe"}, {"chat.exe"}});
  fail_writes_of(state_path);

  // The state is saved before anything is closed; when that save fails the pass returns no event
  // and chat keeps running.
  EXPECT_FALSE(pass());
  EXPECT_TRUE(processes.has(chat));
  EXPECT_EQ(current().game_pid, game);  // still in progress: it ends, and the timer follows it
  EXPECT_THAT(processes.timer_calls, ElementsAre("keep when hidden", "begin 1"));

  processes.end(game);
  EXPECT_FALSE(pass());  // the cleared state cannot be saved either: no event
  EXPECT_EQ(current().game_pid, std::nullopt);
  // The timer request is ended even though the cleared state was not saved.
  EXPECT_THAT(processes.timer_calls, ElementsAre("keep when hidden", "begin 1", "end 1"));
}

TEST_F(BoostWatch, TurningBoostOffEndsTheBoostAtOnceWithoutAnEvent) {
  auto game = processes.add("game.exe", R"(C:\Games\game.exe)");
  processes.add("chat.exe", R"(C:\Chat\chat.exe)");
  BoostConfig on{true, {"game.exe"}, {"chat.exe"}};
  configure(on);
  ASSERT_TRUE(pass());

  // Turning off ends the boost inside the setter: it restores normal priority, removes the
  // exemption, reopens the closed program and clears the state. The config file is then written
  // indented.
  ASSERT_TRUE(set_boost_config(context, data_dir, config, state, {false, on.games, on.close_apps}));
  EXPECT_EQ(processes.priorities[game], priority_class::normal);
  EXPECT_FALSE(processes.throttling_exempt.contains(game));  // Windows decides again
  EXPECT_THAT(launcher.opened, ElementsAre(R"(C:\Chat\chat.exe)"));
  EXPECT_EQ(current().game_pid, std::nullopt);
  EXPECT_FALSE(config.lock()->enabled);
  EXPECT_EQ(file(config_path),
            "{\n  \"enabled\": false,\n  \"games\": [\n    \"game.exe\"\n  ],\n  \"close_apps\": [\n    \"chat.exe\"\n "
            " ]\n}");

  // The watcher's next pass lowers the timer and starts nothing, the game still running.
  EXPECT_FALSE(pass());
  EXPECT_THAT(processes.timer_calls, ElementsAre("keep when hidden", "begin 1", "end 1"));
}

// boost_set turns boost off while a pass holds its copy of the old config (enabled) and waits
// for the state: that pass must not boost the game again nor close the programs again.
TEST_F(BoostWatch, APassUnderWayCannotUndoTurningBoostOff) {
  auto game = processes.add("game.exe", R"(C:\Games\game.exe)");
  processes.add("chat.exe", R"(C:\Chat\chat.exe)");
  BoostConfig on{true, {"game.exe"}, {"chat.exe"}};
  configure(on);
  ASSERT_TRUE(pass());
  processes.add("chat.exe", R"(C:\Chat\chat.exe)");  // as reopening it would

  // settings_copied runs after the pass has copied the config and before it takes the state, the
  // window in which the setter runs here.
  BoostPassHooks hooks;
  hooks.settings_copied = [&] {
    ASSERT_TRUE(set_boost_config(context, data_dir, config, state, {false, on.games, on.close_apps}));
  };
  // Kill attempts so far, to compare after the racing pass.
  auto kills = processes.kill_attempts.size();
  // By the time the pass takes the state, the setter has already ended the boost and saved the
  // state. The pass returns no event and leaves the state as the setter wrote it, reopened 1
  // included.
  EXPECT_FALSE(boost_pass(context, config, state, timer_on, hooks));
  EXPECT_EQ(current().game_pid, std::nullopt);
  EXPECT_EQ(processes.priorities[game], priority_class::normal);
  EXPECT_EQ(processes.kill_attempts.size(), kills);  // nothing closed again
  EXPECT_EQ(file(state_path),
            R"({"game_pid":null,"game_name":null,"closed":[],"reopened":1,"not_reopened":[],)"
            R"("priority_class":null,"timer_before_ms":null,"timer_during_ms":null,"throttling_exempt":null})");
  EXPECT_THAT(processes.timer_calls, ElementsAre("keep when hidden", "begin 1", "end 1"));

  // Turned on again while a pass holds the old copy (off): the next pass boosts.
  hooks.settings_copied = [&] { ASSERT_TRUE(set_boost_config(context, data_dir, config, state, on)); };
  // Count 1 is the chat path, closed again because an instance was added after the first boost.
  EXPECT_THAT(boost_pass(context, config, state, timer_on, hooks), IsEvent(BoostEvent::Type::Started, "game.exe", 1));
}

TEST_F(BoostWatch, AConfigThatCannotBeWrittenLeavesTheOldOneInForce) {
  configure({true, {"a.exe"}, {}});
  fail_writes_of(config_path);
  auto saved = set_boost_config(context, data_dir, config, state, {true, {"b.exe"}, {}});
  ASSERT_FALSE(saved);
  // The refused write's error text is what the setter returns, and the config in memory still
  // lists a.exe.
  EXPECT_EQ(saved.error(), "Access is denied. (os error 5)");
  EXPECT_THAT(config.lock()->games, ElementsAre("a.exe"));
}

TEST_F(BoostWatch, AClearedStateThatCannotBeSavedStopsBoostSet) {
  processes.add("game.exe", R"(C:\Games\game.exe)");
  configure({true, {"game.exe"}, {}});
  ASSERT_TRUE(pass());
  fail_writes_of(state_path);
  // The setter clears the state before writing the config, and the failed state save stops it
  // there. The in-memory state is already cleared, while enabled stays true and no config file is
  // created.
  auto saved = set_boost_config(context, data_dir, config, state, {false, {"game.exe"}, {}});
  EXPECT_EQ(saved.error(), "Access is denied. (os error 5)");
  EXPECT_EQ(current().game_pid, std::nullopt);
  EXPECT_TRUE(config.lock()->enabled);
  EXPECT_FALSE(files().attributes(config_path));
}

TEST_F(BoostWatch, ASnapshotCopiesBothRecords) {
  configure({true, {"g.exe"}, {"c.exe"}});
  state.lock()->state = BoostState{12, "g.exe", {R"(C:\c.exe)"}};
  // The snapshot also carries a launchers table; it is checked for one entry and then erased so
  // the rest can be compared exactly.
  auto snapshot = boost_snapshot(config, state);
  EXPECT_THAT(snapshot["launchers"]["Steam"], ::testing::Contains("steam.exe"));
  snapshot.erase("launchers");
  EXPECT_EQ(to_compact(snapshot),
            R"({"config":{"enabled":true,"games":["g.exe"],"close_apps":["c.exe"]},)"
            R"("state":{"game_pid":12,"game_name":"g.exe","closed":["C:\\c.exe"],)"
            R"("reopened":null,"not_reopened":null,)"
            R"("priority_class":null,"timer_before_ms":null,"timer_during_ms":null,"throttling_exempt":null}})");
}

// Between the pass's snapshot and the close, the program listed there ends and another takes its
// pid: the close checks the pass's record, so the newcomer runs on and nothing counts as closed.
TEST(BoostOnSim, APidReusedAfterTheSnapshotIsNotClosed) {
  testing::SimFixture pc;
  // control drives the simulated PC through named actions such as process_start and process_end.
  auto& control = *pc.platform.control;
  // Starts a process on the simulated PC and returns the pid the action reports.
  auto started = [&](Json args) { return control.act("process_start", args).value()["pid"].get<std::uint32_t>(); };
  auto game = started({{"name", "game.exe"}, {"exe", R"(C:\Games\game.exe)"}});
  auto chat = started({{"name", "chat.exe"}, {"exe", R"(C:\Apps\chat.exe)"}});
  // Taken before the pid is reused, as a pass would hold it.
  auto snapshot = list_processes(*pc.platform.processes);
  ASSERT_TRUE(control.act("process_end", {{"pid", chat}}));
  // A process with another path is started under the ended pid, so the pid is the same but the
  // snapshot record no longer matches it.
  ASSERT_EQ(started({{"name", "chat.exe"}, {"exe", R"(C:\Backup\chat.exe)"}, {"pid", chat}}), chat);

  // The system folder comes from the simulated environment.
  BoostContext context{*pc.platform.processes, *pc.platform.launcher, *pc.platform.files,
                       pc.platform.environment->known_folder(KnownFolder::Windows).value()};
  BoostStateFile file{{}, state_path};
  auto game_record = *std::find_if(snapshot.begin(), snapshot.end(), [&](auto& p) { return p.pid == game; });
  std::vector<std::string> close_apps{"chat.exe"};
  // start_boost is called directly with the stale snapshot. It still returns an event, but with
  // count 0 and nothing recorded as closed, and the newcomer is left running.
  auto event = start_boost(context, file, game_record, snapshot, close_apps);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->count, 0u);
  EXPECT_THAT(file.state.closed, IsEmpty());
  EXPECT_TRUE(pc.platform.processes->is_running(chat));
}

TEST(BoostWatcherThread, RunsPassesUntilItIsDestroyed) {
  std::atomic<int> passes{0};
  std::promise<void> third;
  {
    // start takes the work of one pass and the period between passes; its result is tested for
    // success before use.
    auto watcher = BoostWatcher::start(
        [&] {
          // The promise is set on the third pass only, since setting it again would throw; later
          // passes just count.
          if (++passes == 3) third.set_value();
        },
        std::chrono::milliseconds(1));
    ASSERT_TRUE(watcher);
    // Waiting here means at least three passes ran before the watcher leaves scope and its
    // destructor stops the thread.
    third.get_future().wait();
  }
  // Read after the destructor; any later pass would make the second read differ.
  int after = passes.load();
  EXPECT_GE(after, 3);
  EXPECT_EQ(passes.load(), after);  // joined: no pass runs once it is gone
}

}  // namespace
}  // namespace velocis
