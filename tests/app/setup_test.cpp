/*
 * Tests start-up on a simulated PC kept in a temporary directory. Each test seeds or reads files
 * in the roaming data folder, launches the app through the test launcher, and then checks either
 * the launched state, through dispatched commands, or the exact error text that start-up returns.
 * data_file maps the Windows data path onto the host tree under dir, so put and get reach the same
 * file the app reads. A second start in one test stands for a restart: the simulated drive and
 * registry persist between launches.
 */
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/commands.h"
#include "app/setup.h"
#include "base/paths.h"
#include "engine/restore.h"
#include "tests/support/app_fixture.h"
#include "tests/support/sim_fixture.h"

namespace velocis {
namespace {

class Setup : public ::testing::Test {
 protected:
  // The data folder in the Windows form the app reports. data_file must name the same place on the
  // host side, under pc/drive/C.
  static constexpr std::string_view data_dir = R"(C:\Users\Player\AppData\Roaming\com.velocis.optimizer)";

  // An empty name gives the folder itself, which the first test uses to check that the directory
  // exists.
  std::filesystem::path data_file(std::string_view name) {
    return dir.path() / "pc/drive/C/Users/Player/AppData/Roaming/com.velocis.optimizer" / std::string(name);
  }
  void put(std::string_view name, std::string_view text) {
    std::filesystem::create_directories(data_file(name).parent_path());
    // Binary mode keeps the bytes as given, so comparing get() with what was put sees no newline
    // translation.
    std::ofstream(data_file(name), std::ios::binary) << text;
  }
  std::string get(std::string_view name) {
    std::ifstream in(data_file(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Each call launches a new app over the same pc tree, so calling it after earlier writes models
  // a restart.
  Result<std::unique_ptr<AppState>> start() { return testing::launch(dir.path() / "pc"); }
  Result<Json> call(AppState& state, std::string_view command, Json args = Json::object()) {
    return testing::call_command(state, command, std::move(args));
  }

  // Lives as long as the fixture, so every launch in one test sees the same simulated drive.
  testing::TempDir dir;
};

TEST_F(Setup, AFirstLaunchCreatesTheDataDirectoryWithNothingApplied) {
  auto state = start();
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ((*state)->data_dir, data_dir);
  EXPECT_TRUE(std::filesystem::is_directory(data_file("")));
  auto tweaks = call(**state, "list_tweaks").value();
  // With no snapshots file yet, every one of the 26 listed tweaks must report applied as false.
  ASSERT_EQ(tweaks.size(), 26u);
  for (const auto& t : tweaks) EXPECT_EQ(t["applied"], false) << t["id"];
}

TEST_F(Setup, BlankSnapshotsStartWithNothingApplied) {
  // Whitespace alone counts as no records rather than damaged JSON, so start-up goes ahead.
  put("snapshots.json", " \n\t\n");
  EXPECT_TRUE(start());
}

TEST_F(Setup, DamagedSnapshotsStopStartUpNamingTheFileAndThePlaceAndStayUntouched) {
  // Each expected error is this prefix, then the case's detail, then what_to_do.
  const std::string file = std::string(data_dir) + "\\snapshots.json is damaged: ";
  // The first text stops inside an array, so the parser reports where the text ends. The second is
  // valid JSON whose second entry lacks tweak_id, and that entry is named by its position counted
  // from 1.
  const std::pair<std::string, std::string> cases[] = {
      {"[{\"tweak_id\": \"game_mode\", \"prior\": {\"Registry\": [",
       "not valid JSON at line 1, column 51: the text ends before the value is complete"},
      {"[\n  {\"tweak_id\": \"game_mode\", \"prior\": {\"Registry\": []}},\n  {\"prior\": {\"Registry\": []}}\n]",
       "entry 2 of 2: missing field `tweak_id`"},
  };
  const std::string what_to_do = ". Velocis will not start until " + std::string(data_dir) +
                                 "\\snapshots.json is repaired or removed. Removing it forgets the undo records: the"
                                 " tweaks it lists can then no longer be reverted.";
  for (const auto& [damaged, error] : cases) {
    put("snapshots.json", damaged);
    auto state = start();
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error(), file + error + what_to_do);
    // The failed start must leave the damaged file byte for byte and no snapshots.json.tmp beside
    // it, so the records can still be repaired.
    EXPECT_EQ(get("snapshots.json"), damaged);
    EXPECT_FALSE(std::filesystem::exists(data_file("snapshots.json.tmp")));
  }
  // The outer wrapper that start-up failures are shown in, checked on its own with a dummy
  // message.
  EXPECT_EQ(startup_failure_text("x"), "error while running Velocis: error encountered during setup hook: x");
}

// RoamingAppData pointed at another administrator's: their data folder, with their undo records,
// is never taken (a revert_all would have written their priors back); start-up says why and
// their file stays as it was.
TEST_F(Setup, AnotherAccountsDataFolderIsNeverTaken) {
  {
    // This launch only serves to reach the platform control and redirect the roaming known folder.
    // It is destroyed at the end of the block, before the second start.
    auto first = start();
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE((*first)->platform.control->act(
        "redirect_known_folder", {{"folder", "RoamingAppData"}, {"path", R"(C:\Users\Admin\AppData\Roaming)"}}));
  }
  const auto theirs = dir.path() / "pc/drive/C/Users/Admin/AppData/Roaming/com.velocis.optimizer/snapshots.json";
  const std::string records = R"([{"tweak_id": "game_mode", "prior": {"Registry": []}, "applied_at": 1}])";
  std::filesystem::create_directories(theirs.parent_path());
  std::ofstream(theirs, std::ios::binary) << records;

  auto state = start();
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error(),
            R"(C:\Users\Admin\AppData\Roaming\com.velocis.optimizer belongs to another account than the one )"
            "Velocis runs as; Velocis keeps its files only in a folder of its own account, never in another's (its "
            "known folder may have been redirected). Delete the folder or set its known folder back, and start "
            "Velocis again.");
  // Read from the host path directly, because data_file points into the Player folder, not this
  // one.
  std::ifstream in(theirs, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), records);
}

TEST_F(Setup, DamagedBoostFilesFallBackToDefaults) {
  // Both boost files fail to parse, yet unlike snapshots.json they do not stop start-up.
  put("boost-config.json", "{");
  put("boost-state.json", "not json");
  auto state = start();
  ASSERT_TRUE(state) << state.error();
  auto boost = call(**state, "boost_get").value();
  EXPECT_EQ(boost["config"]["enabled"], false);
  EXPECT_EQ(boost["config"]["games"], Json::array());
  EXPECT_EQ(get("boost-config.json"), "{");  // replaced only by the next save
}

TEST_F(Setup, CommandsIgnoreExtraKeysAndAnswerNullWhenTheyHaveNoValue) {
  auto state = start();
  ASSERT_TRUE(state);
  // is_admin takes no arguments, and an unknown key is ignored rather than refused.
  EXPECT_EQ(call(**state, "is_admin", {{"unexpected", 1}}).value(), Json(true));
  EXPECT_EQ(call(**state, "revert_all").value(), Json());
  EXPECT_EQ(call(**state, "revert_tweak", {{"id", "game_mode"}, {"extra", "x"}}).value(), Json());
  // Variant names are matched with their exact case, and keys must be camelCase: skip_restore does
  // not count as skipRestore.
  EXPECT_EQ(call(**state, "preset_ids", {{"preset", "max"}}).error(),
            "invalid args `preset` for command `preset_ids`: unknown variant `max`, expected one of `Lite`, "
            "`Balanced`, `Max`");
  EXPECT_EQ(call(**state, "apply_tweaks", {{"ids", Json::array()}, {"skip_restore", true}}).error(),
            "command apply_tweaks missing required key skipRestore");
}

TEST_F(Setup, IsAdminFollowsTheTokensElevation) {
  auto state = start();
  ASSERT_TRUE(state);
  // The first check expects the token to be elevated. Dropping elevation must change the next
  // answer without a restart.
  ASSERT_TRUE((*state)->platform.control->act("set_elevated", {{"elevated", false}}));
  EXPECT_EQ(call(**state, "is_admin").value(), Json(false));
}

// Velocis ended (crashed, or was ended) while Windows made a restore point: the frequency it
// held at 0 is put back at the next start, from the record in the admin-only folder.
TEST_F(Setup, AStartPutsBackTheFrequencyAnUnfinishedRestorePointHeld) {
  constexpr std::string_view key = R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\SystemRestore)";
  constexpr std::string_view name = "SystemRestorePointCreationFrequency";
  {
    auto state = start();
    ASSERT_TRUE(state) << state.error();
    auto& platform = (*state)->platform;
    // A start makes no folder of its own for this: one that is there was made by a creation.
    EXPECT_FALSE(platform.files->attributes(R"(C:\ProgramData\Velocis\SystemRestore)"));
    // The records folder is found the same way the app finds it, so the planted record sits where
    // start-up looks.
    auto records = restore_records(*platform.files);
    ASSERT_TRUE(records) << records.error();
    // Sets up the state a creation leaves midway: a record of the frequency to restore, and the
    // registry value held at 0.
    ASSERT_TRUE(platform.files->write_file(join_path(records->folder, frequency_record_file),
                                           R"({"SystemRestorePointCreationFrequency": {"Dword": 1440}})"));
    ASSERT_TRUE(platform.registry->set_value(Hive::Hklm, key, name, {reg_type::dword, {0, 0, 0, 0}}));
  }
  // The second launch over the same PC must apply the record and then remove it.
  auto state = start();
  ASSERT_TRUE(state) << state.error();
  auto& platform = (*state)->platform;
  auto value = platform.registry->query_value(Hive::Hklm, key, name);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->data, (std::vector<std::uint8_t>{0xA0, 0x05, 0, 0}));  // 1440
  EXPECT_FALSE(platform.files->attributes(join_path(restore_records(*platform.files)->folder, frequency_record_file)));
}

}  // namespace
}  // namespace velocis
