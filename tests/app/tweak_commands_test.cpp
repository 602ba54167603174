// The tweak and restore-point commands through dispatch, on the simulated PC.
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/commands.h"
#include "app/setup.h"
#include "base/text.h"
#include "tests/support/app_fixture.h"
#include "tests/support/sim_fixture.h"

namespace velocis {
namespace {

using ::testing::ElementsAre;
using ::testing::SizeIs;

// Every value of the sim registry by hive\path\name, so that keys left empty do not count.
void flatten(const Json& key, const std::string& at, std::map<std::string, Json>& out) {
  if (key.contains("values"))
    for (const auto& v : key["values"]) {
      Json data = v;
      data.erase("name");
      out[ascii_lower(at + "\\" + v.value("name", ""))] = data;
    }
  if (key.contains("subkeys"))
    for (const auto& [name, child] : key["subkeys"].items()) flatten(child, at + "\\" + name, out);
}

class TweakCommands : public testing::AppOnSim {
 protected:
  Json section(std::string_view name) { return world("get_section", {{"section", name}}); }
  std::map<std::string, Json> registry_values() {
    std::map<std::string, Json> out;
    auto registry = section("registry");
    for (const auto& root : {"HKCU", "HKLM"})
      if (registry.contains(root)) flatten(registry[root], root, out);
    return out;
  }
  Json value(std::string_view path_and_name) {
    auto values = registry_values();
    auto it = values.find(ascii_lower(path_and_name));
    return it == values.end() ? Json() : it->second;
  }
  std::vector<std::string> applied() {
    std::vector<std::string> ids;
    auto rows = call("list_tweaks").value();
    for (const auto& row : rows)
      if (row["applied"] == true) ids.push_back(row["id"]);
    return ids;
  }
};

struct ArgCase {
  std::string command;
  Json args;
  std::string error;
};

TEST_F(TweakCommands, BadArgumentsHaveTheirTexts) {
  const ArgCase cases[] = {
      {"preset_ids",
       {{"preset", "max"}},
       "invalid args `preset` for command `preset_ids`: unknown variant `max`, expected one of `Lite`, `Balanced`, "
       "`Max`"},
      {"preset_ids", Json::object(), "command preset_ids missing required key preset"},
      {"preset_ids",
       {{"preset", 2}},
       "invalid args `preset` for command `preset_ids`: invalid type: integer `2`, expected a variant name"},
      {"apply_tweaks",
       {{"ids", Json::array()}, {"skip_restore", true}},
       "command apply_tweaks missing required key skipRestore"},
      {"apply_tweaks", {{"skipRestore", true}}, "command apply_tweaks missing required key ids"},
      {"apply_tweaks",
       {{"ids", "game_mode"}, {"skipRestore", true}},
       "invalid args `ids` for command `apply_tweaks`: invalid type: string \"game_mode\", expected a sequence"},
      {"apply_tweaks",
       {{"ids", {1}}, {"skipRestore", true}},
       "invalid args `ids` for command `apply_tweaks`: invalid type: integer `1`, expected a string"},
      {"apply_tweaks",
       {{"ids", Json::array()}, {"skipRestore", "yes"}},
       "invalid args `skipRestore` for command `apply_tweaks`: invalid type: string \"yes\", expected a boolean"},
      {"revert_tweak", Json::object(), "command revert_tweak missing required key id"},
      {"revert_tweak",
       {{"id", Json()}},
       "invalid args `id` for command `revert_tweak`: invalid type: null, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args).error(), c.error) << c.command << " " << c.args.dump();
  EXPECT_THAT(applied(), ::testing::IsEmpty());
}

TEST_F(TweakCommands, PresetIdsAnswerForMidUntilAScanAndIgnoreTheAppliedState) {
  ASSERT_TRUE(call("apply_tweaks", {{"ids", {"background_apps_off"}}, {"skipRestore", true}}));
  auto lite = call("preset_ids", {{"preset", "Lite"}}).value();
  EXPECT_THAT(lite, SizeIs(10));
  EXPECT_THAT(lite, ::testing::Contains("background_apps_off"));
  *state->pc_class.lock() = PcClass::High;
  EXPECT_THAT(call("preset_ids", {{"preset", "Lite"}}).value(), SizeIs(9));
  EXPECT_THAT(call("preset_ids", {{"preset", "Max"}}).value(), SizeIs(22));
}

TEST_F(TweakCommands, NullAnswersAreNullNotEmptyObjects) {
  EXPECT_EQ(call("revert_tweak", {{"id", "game_mode"}}).value(), Json());
  EXPECT_EQ(call("revert_all").value(), Json());
  EXPECT_EQ(call("enable_protection").value(), Json());
  EXPECT_EQ(call("open_system_restore").value(), Json());
  EXPECT_EQ(section("restore")["opened"], 1);
}

// What the window waits for before it closes: a creation counts from before the frequency is
// held at 0 until after it is put back, and a failed one counts down as well.
TEST_F(TweakCommands, ARestorePointCountsAsInProgressWhileWindowsMakesIt) {
  struct Watching : CommandRunner {
    Watching(AppState& state, std::unique_ptr<CommandRunner> inner) : state(state), inner(std::move(inner)) {}
    Result<RunOutput> run(std::string_view program, std::span<const std::string> args) override {
      seen.push_back(state.restore_points_in_progress.load());
      return inner->run(program, args);
    }
    AppState& state;
    std::unique_ptr<CommandRunner> inner;
    std::vector<int> seen;
  };
  auto watching = std::make_unique<Watching>(*state, std::move(state->runner));
  auto& seen = watching->seen;
  state->runner = std::move(watching);
  EXPECT_EQ(call("create_restore_point").value(), Json({{"status", "Created"}}));
  EXPECT_EQ(call("restore_points").value()[0]["Description"], "Velocis manual restore point");
  EXPECT_THAT(seen, ElementsAre(1, 1, 1, 0));  // the creation between its two listings, then the listing
  EXPECT_EQ(state->restore_points_in_progress.load(), 0);

  world("set_clock", {{"now", state->platform.environment->now() + restore_point_interval}});
  world("set_elevated", {{"elevated", false}});  // the frequency cannot be held at 0
  EXPECT_EQ(call("create_restore_point").value()["status"], "Failed");
  EXPECT_EQ(state->restore_points_in_progress.load(), 0);
}

TEST_F(TweakCommands, APresetAppliesSurvivesARestartAndRevertsToTheSamePc) {
  const auto registry_before = registry_values();
  const auto power_before = section("power");
  auto ids = call("preset_ids", {{"preset", "Max"}}).value();
  auto result = call("apply_tweaks", {{"ids", ids}, {"skipRestore", false}}).value();
  EXPECT_EQ(result["restore"], Json({{"status", "Created"}}));
  EXPECT_EQ(result["applied"], ids);
  EXPECT_EQ(result["failed"], Json::array());
  EXPECT_EQ(value(R"(HKCU\Control Panel\Desktop\MenuShowDelay)"), Json({{"sz", "100"}}));
  EXPECT_EQ(value(R"(HKLM\SYSTEM\CurrentControlSet\Control\FileSystem\NtfsDisableLastAccessUpdate)"),
            Json({{"dword", 2147483649u}}));
  EXPECT_EQ(section("power")["active"], "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c");
  // The restore point was made with the frequency held at 0; the value is absent again.
  auto points = call("restore_points").value();
  EXPECT_EQ(points[0]["Description"], "Velocis before optimizing");
  EXPECT_EQ(points[0]["SequenceNumber"], 43);
  EXPECT_TRUE(
      value(R"(HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\SystemRestore\SystemRestorePointCreationFrequency)")
          .is_null());

  start();
  EXPECT_EQ(Json(applied()), ids);
  world("set_clock", {{"now", state->platform.environment->now() + restore_point_interval}});
  auto again = call("apply_tweaks", {{"ids", {"game_mode"}}, {"skipRestore", false}}).value();
  EXPECT_EQ(again["restore"], Json({{"status", "Created"}}));  // a new run makes a new point
  EXPECT_EQ(call("apply_tweaks", {{"ids", {"game_mode"}}, {"skipRestore", false}}).value()["restore"], Json());

  EXPECT_EQ(call("revert_all").value(), Json());
  EXPECT_EQ(registry_values(), registry_before);
  EXPECT_EQ(section("power"), power_before);
  EXPECT_THAT(applied(), ::testing::IsEmpty());
  start();
  EXPECT_THAT(applied(), ::testing::IsEmpty());
}

// "Some settings are managed by your organization" goes with the last policy value and key of
// ours: the simulated PC's registry is as before, keys included, after the policy tweaks revert.
TEST_F(TweakCommands, ThePolicyTweaksRevertToTheSameKeys) {
  const auto before = section("registry");
  std::vector<std::string> ids;
  auto rows = call("list_tweaks").value();
  for (const auto& row : rows)
    if (row["policy"] == true) ids.push_back(row["id"]);
  ASSERT_THAT(ids, SizeIs(4));
  auto result = call("apply_tweaks", {{"ids", ids}, {"skipRestore", true}}).value();
  EXPECT_EQ(result["failed"], Json::array());
  EXPECT_NE(section("registry"), before);
  EXPECT_EQ(call("revert_all").value(), Json());
  EXPECT_EQ(section("registry").dump(), before.dump());
}

TEST_F(TweakCommands, WithoutElevationOnlyHkcuTweaksApply) {
  world("set_elevated", {{"elevated", false}});
  const auto before = registry_values();
  auto result = call("apply_tweaks", {{"ids", {"multimedia_games", "game_mode"}}, {"skipRestore", true}}).value();
  EXPECT_EQ(
      to_compact(result),
      R"x({"restore":null,"applied":["game_mode"],"failed":[["multimedia_games","multimedia_games: Access is denied. (os error 5)"]]})x");
  auto after = registry_values();
  for (const auto& [where, data] : before) {
    if (where.starts_with("hklm")) {
      EXPECT_EQ(after[where], data) << where;
    }
  }
  // A restore point needs the frequency write first, which is refused.
  EXPECT_EQ(call("create_restore_point").value(),
            Json({{"status", "Failed"}, {"detail", "Access is denied. (os error 5)"}}));
  auto listed = call("restore_points");
  ASSERT_FALSE(listed);
  EXPECT_THAT(listed.error(), ::testing::StartsWith("Get-ComputerRestorePoint : Access denied"));
  EXPECT_THAT(call("enable_protection").error(), ::testing::StartsWith("Enable-ComputerRestore : Access is denied."));
}

// What the list marks as needing administrator rights is what a Velocis without them fails to
// apply on the PC, tweak by tweak, and nothing else.
TEST_F(TweakCommands, WithoutElevationExactlyTheTweaksMarkedNeedsAdminFail) {
  world("set_elevated", {{"elevated", false}});
  const auto rows = call("list_tweaks").value();
  for (const auto& row : rows) {
    const std::string id = row["id"];
    auto result = call("apply_tweaks", {{"ids", {id}}, {"skipRestore", true}}).value();
    EXPECT_EQ(result["failed"].size(), row["needs_admin"] == true ? 1u : 0u) << id << ": " << to_compact(result);
  }
}

TEST_F(TweakCommands, ProtectionOffStopsTheApplyUntilItIsEnabledOrSkipped) {
  world("set_protection", {{"on", false}});
  auto refused = call("apply_tweaks", {{"ids", {"game_mode"}}, {"skipRestore", false}}).value();
  EXPECT_EQ(to_compact(refused), R"({"restore":{"status":"ProtectionOff"},"applied":[],"failed":[]})");
  EXPECT_THAT(applied(), ::testing::IsEmpty());
  EXPECT_EQ(call("create_restore_point").value(), Json({{"status", "ProtectionOff"}}));

  // Windows refuses by its own message too, when the registry does not say protection is off.
  ASSERT_TRUE(state->platform.registry->set_value(Hive::Hklm,
                                                  R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\SystemRestore)",
                                                  "RPSessionInterval", {reg_type::dword, {1, 0, 0, 0}}));
  EXPECT_EQ(call("create_restore_point").value(), Json({{"status", "ProtectionOff"}}));

  EXPECT_EQ(call("enable_protection").value(), Json());
  auto applied_now = call("apply_tweaks", {{"ids", {"game_mode"}}, {"skipRestore", false}}).value();
  EXPECT_EQ(applied_now["restore"], Json({{"status", "Created"}}));
  EXPECT_THAT(applied(), ElementsAre("game_mode"));
}

// Protection off is read before anything is prepared, so that a run whose admin folder cannot
// be made (no elevation, a refused folder) still offers to turn protection on.
TEST_F(TweakCommands, ProtectionOffIsToldEvenWhereTheRecordsFolderCannotBeMade) {
  world("fail", {{"operation", "file.mkdir"}, {"target", "Velocis\\SystemRestore"}, {"code", 5}});
  world("set_protection", {{"on", false}});
  EXPECT_EQ(call("create_restore_point").value(), Json({{"status", "ProtectionOff"}}));
  auto refused = call("apply_tweaks", {{"ids", {"game_mode"}}, {"skipRestore", false}}).value();
  EXPECT_EQ(refused["restore"], Json({{"status", "ProtectionOff"}}));
  EXPECT_FALSE(state->platform.files->attributes(R"(C:\ProgramData\Velocis\SystemRestore)"));

  // With protection on, the folder is needed and its failure is the answer.
  world("set_protection", {{"on", true}});
  auto failed = call("create_restore_point").value();
  EXPECT_EQ(failed["status"], "Failed");
  EXPECT_THAT(failed["detail"].get<std::string>(), ::testing::HasSubstr("SystemRestore"));
}

// Windows may skip a point inside its own creation window whatever the frequency value says:
// Checkpoint-Computer ends without error, and only the list shows that nothing was made.
TEST_F(TweakCommands, ARestorePointWindowsSkippedStopsTheApply) {
  world("set_restore_window", {{"minutes", 1440}});
  ASSERT_EQ(call("create_restore_point").value(), Json({{"status", "Created"}}));  // the first of the day
  world("set_clock", {{"now", state->platform.environment->now() + restore_point_interval}});
  const auto before = call("restore_points").value();

  auto refused = call("apply_tweaks", {{"ids", {"game_mode"}}, {"skipRestore", false}}).value();
  EXPECT_EQ(refused["restore"]["status"], "Failed");
  EXPECT_EQ(refused["restore"]["no_point"], true);
  EXPECT_THAT(refused["restore"]["detail"].get<std::string>(),
              ::testing::StartsWith("Windows made no restore point: WARNING: A new system restore point cannot be "
                                    "created because one has already been created within the past 1440 minutes."));
  EXPECT_EQ(refused["applied"], Json::array());
  EXPECT_THAT(applied(), ::testing::IsEmpty());
  auto manual = call("create_restore_point").value();
  EXPECT_EQ(manual["status"], "Failed");
  EXPECT_EQ(manual["no_point"], true);
  EXPECT_EQ(call("restore_points").value(), before);

  // Continuing without a point applies; a Windows that follows the value again makes one.
  EXPECT_EQ(call("apply_tweaks", {{"ids", {"game_mode"}}, {"skipRestore", true}}).value()["applied"],
            Json::array({"game_mode"}));
  world("set_restore_window", {{"minutes", nullptr}});
  EXPECT_EQ(call("create_restore_point").value(), Json({{"status", "Created"}}));
  EXPECT_THAT(call("restore_points").value(), SizeIs(before.size() + 1));
}

TEST_F(TweakCommands, AJapaneseWindowsListsItsPointsAndSaysWhenProtectionIsOff) {
  // "ソ" is 0x83 0x5C in CP932, the OEM code page of a Japanese console: a backslash as second byte.
  std::ofstream(pc.dir.path() / "pc" / "state" / "restore.json")
      << R"({"protection": true, "next_sequence": 8, "points": [{"SequenceNumber": 7, )"
         R"("Description": "ソフトウェアの更新", "Created": "2026-12-01T09:00:00", "created_at": 1796115600}]})";
  start();
  world("set_locale", {{"language", "ja"}, {"oem_code_page", 932}});
  auto points = call("restore_points");
  ASSERT_TRUE(points) << points.error();
  ASSERT_THAT(points.value(), SizeIs(1));
  EXPECT_EQ(points.value()[0]["Description"], "ソフトウェアの更新");

  // Windows refuses in Japanese where the registry does not say that protection is off.
  world("set_protection", {{"on", false}});
  ASSERT_TRUE(state->platform.registry->set_value(Hive::Hklm,
                                                  R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\SystemRestore)",
                                                  "RPSessionInterval", {reg_type::dword, {1, 0, 0, 0}}));
  EXPECT_EQ(call("create_restore_point").value(), Json({{"status", "ProtectionOff"}}));
  EXPECT_EQ(call("enable_protection").value(), Json());
  EXPECT_EQ(call("create_restore_point").value(), Json({{"status", "Created"}}));
}

TEST_F(TweakCommands, RestorePointsListNewestFirstAndAManualOneIsAdded) {
  auto before = call("restore_points").value();
  ASSERT_THAT(before, SizeIs(2));
  EXPECT_EQ(before[0]["SequenceNumber"], 42);
  EXPECT_EQ(call("create_restore_point").value(), Json({{"status", "Created"}}));
  auto after = call("restore_points").value();
  ASSERT_THAT(after, SizeIs(3));
  EXPECT_EQ(after[0]["Description"], "Velocis manual restore point");
  EXPECT_EQ(after[0].size(), 3u);
  // With the frequency left as Windows has it, a second point within the day is skipped by
  // Windows; ours holds it at 0, so it is made (once Velocis' own 10 minutes have passed).
  world("set_clock", {{"now", state->platform.environment->now() + restore_point_interval}});
  EXPECT_EQ(call("create_restore_point").value(), Json({{"status", "Created"}}));
  EXPECT_THAT(call("restore_points").value(), SizeIs(4));
}

// Each point is a shadow copy, and Windows deletes the oldest to make room: a program of the
// user asking again and again must not push out the user's own points.
TEST_F(TweakCommands, AFloodOfRequestsMakesAtMostOneRestorePointPerTenMinutes) {
  const std::int64_t start_time = 1'796'115'600;
  world("set_clock", {{"now", start_time}});
  const auto before = call("restore_points").value().size();
  EXPECT_EQ(call("create_restore_point").value(), Json({{"status", "Created"}}));
  for (int i = 0; i < 69; ++i) {
    auto again = call("create_restore_point").value();
    EXPECT_EQ(again["status"], "Created");
    EXPECT_EQ(again["note"],
              "No new restore point was made: Velocis made one less than a minute ago, and it makes at most one "
              "every 10 minutes.");
  }
  EXPECT_THAT(call("restore_points").value(), SizeIs(before + 1));

  // What the data folder holds, the user may change: nothing there lifts the limit, nor does
  // a new run.
  std::filesystem::remove_all(pc.host(R"(C:\Users\Player\AppData\Roaming\com.velocis.optimizer)"));
  world("set_clock", {{"now", start_time + 599}});
  start();
  auto apply = call("apply_tweaks", {{"ids", {"game_mode"}}, {"skipRestore", false}}).value();
  EXPECT_EQ(apply["restore"],
            Json({{"status", "Created"},
                  {"note",
                   "No new restore point was made: Velocis made one 9 minutes ago, and it makes at most one every 10 "
                   "minutes."}}));
  EXPECT_THAT(apply["applied"], ElementsAre("game_mode"));  // the recent point stands for this apply
  EXPECT_THAT(call("restore_points").value(), SizeIs(before + 1));

  world("set_clock", {{"now", start_time + 600}});
  EXPECT_EQ(call("create_restore_point").value(), Json({{"status", "Created"}}));
  EXPECT_THAT(call("restore_points").value(), SizeIs(before + 2));
}

// snapshots.json lives in the user's folder; what Velocis read from HKLM is recorded where only
// administrators can write, and a planted prior under a real tweak id is refused there.
// A value that another program changed back shows on the list; Apply again puts Velocis' value
// back, and revert still gives the user's original.
TEST_F(TweakCommands, ATweakChangedBackIsListedAsChangedAndAppliedAgain) {
  const std::string delay = R"(HKCU\Control Panel\Desktop\MenuShowDelay)";
  const auto before = value(delay);
  auto drift = [&] {
    auto rows = call("list_tweaks").value();
    for (const auto& row : rows)
      if (row["id"] == "menu_delay_short") return row;
    return Json();
  };
  EXPECT_EQ(drift()["drift"], Json());
  ASSERT_TRUE(call("apply_tweaks", {{"ids", {"menu_delay_short"}}, {"skipRestore", true}}));
  auto row = drift();
  EXPECT_EQ(std::prev(row.end(), 3).key(), "drift");  // the new fields come last
  EXPECT_EQ(std::prev(row.end(), 2).key(), "policy");
  EXPECT_EQ(std::prev(row.end()).key(), "needs_admin");
  EXPECT_EQ(row["drift"], "None");
  world("registry_set", {{"hive", "Hkcu"},
                         {"path", R"(Control Panel\Desktop)"},
                         {"name", "MenuShowDelay"},
                         {"type", "REG_SZ"},
                         {"data", "250"}});
  EXPECT_EQ(drift()["drift"], "Changed");
  EXPECT_EQ(value(delay), Json({{"sz", "250"}}));  // listing wrote nothing
  EXPECT_EQ(call("reapply_tweak", {{"id", "menu_delay_short"}}).value(), Json());
  EXPECT_EQ(value(delay), Json({{"sz", "100"}}));
  EXPECT_EQ(drift()["drift"], "None");
  EXPECT_EQ(call("revert_all").value(), Json());
  EXPECT_EQ(value(delay), before);
  EXPECT_EQ(call("reapply_tweak", {{"id", "menu_delay_short"}}).error(),
            "menu_delay_short: not applied again: it is not applied");
}

TEST_F(TweakCommands, APlantedHklmPriorIsRefusedAndKeptWhileTheRestReverts) {
  const std::string path = R"(C:\Users\Player\AppData\Roaming\com.velocis.optimizer\snapshots.json)";
  const std::string priority = R"(HKLM\SYSTEM\CurrentControlSet\Control\PriorityControl\Win32PrioritySeparation)";
  const auto before = value(priority);
  ASSERT_TRUE(call("apply_tweaks", {{"ids", {"foreground_boost", "menu_delay_short"}}, {"skipRestore", true}}));
  state.reset();
  auto platform = open_platform({(pc.dir.path() / "pc").string()});
  auto entries = parse_json(platform->files->read_file(path).value()).value();
  for (auto& entry : entries)
    if (entry["tweak_id"] == "foreground_boost") entry["prior"]["Registry"][0]["value"] = {{"Dword", 0xFFFFFFFFu}};
  ASSERT_TRUE(platform->files->write_file(path, to_indented(entries)));
  start();
  auto reverted = call("revert_all");
  ASSERT_FALSE(reverted);
  EXPECT_EQ(reverted.error(), "foreground_boost: not reverted: " + priority +
                                  " in snapshots.json is not the value Velocis read before applying it");
  EXPECT_EQ(value(priority), Json({{"dword", 38}}));
  EXPECT_NE(value(priority), before);
  EXPECT_THAT(applied(), ElementsAre("foreground_boost"));
  EXPECT_EQ(parse_json(state->platform.files->read_file(path).value()).value(), Json::array({entries[0]}));
}

TEST_F(TweakCommands, ADamagedSnapshotFileStopsStartUpAndStaysAsItIs) {
  const std::string path = R"(C:\Users\Player\AppData\Roaming\com.velocis.optimizer\snapshots.json)";
  ASSERT_TRUE(call("apply_tweaks", {{"ids", {"game_mode"}}, {"skipRestore", true}}));
  auto text = state->platform.files->read_file(path).value();
  auto cut = text.substr(0, text.size() / 2);
  ASSERT_TRUE(state->platform.files->write_file(path, cut));
  state.reset();
  auto made = testing::launch(pc.dir.path() / "pc");
  ASSERT_FALSE(made);
  EXPECT_THAT(made.error(), ::testing::HasSubstr(path + " is damaged: not valid JSON at line "));
  auto platform_again = open_platform({(pc.dir.path() / "pc").string()});
  EXPECT_EQ(platform_again->files->read_file(path).value(), cut);
}

}  // namespace
}  // namespace velocis
