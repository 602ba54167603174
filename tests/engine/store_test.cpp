#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "engine/boost.h"
#include "engine/fps.h"
#include "engine/store.h"
#include "tests/support/sim_fixture.h"

namespace velocis {
namespace {

constexpr std::string_view dir = R"(C:\Users\Player\AppData\Roaming\com.velocis.optimizer)";
constexpr std::string_view snapshots = R"(C:\Users\Player\AppData\Roaming\com.velocis.optimizer\snapshots.json)";

class Store : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(create_directories(files(), dir)); }
  FileSystem& files() { return *pc.platform.files; }
  void put(std::string_view path, std::string_view text) { ASSERT_TRUE(files().write_file(path, text)); }
  std::string get(std::string_view path) { return files().read_file(path).value(); }
  bool exists(std::string_view path) { return files().attributes(path).has_value(); }
  void fail_next(std::string_view operation, std::string_view target) {
    ASSERT_TRUE(pc.platform.control->act("fail", {{"operation", operation}, {"target", target}, {"code", 5}}));
  }

  testing::SimFixture pc;
};

TEST_F(Store, TheDataDirectoryIsBelowRoamingAppData) {
  EXPECT_EQ(resolve_data_dir(*pc.platform.environment).value(), dir);
}

TEST_F(Store, MissingOrBlankSnapshotsReadAsNothing) {
  EXPECT_EQ(load_json_strict(files(), snapshots).value(), std::nullopt);
  put(snapshots, "\n\n\n");
  EXPECT_EQ(load_json_strict(files(), snapshots).value(), std::nullopt);
  put(snapshots, "[]");
  EXPECT_EQ(load_json_strict(files(), snapshots).value(), Json::array());
}

TEST_F(Store, DamagedSnapshotsFailWithLineAndColumnAndStayUntouched) {
  const std::string damaged = "[\n  {\n    \"tweak_id\": \"game_mo";
  put(snapshots, damaged);
  auto loaded = load_json_strict(files(), snapshots);
  ASSERT_FALSE(loaded);
  EXPECT_NE(loaded.error().find("line 3, column"), std::string::npos) << loaded.error();
  EXPECT_EQ(get(snapshots), damaged);
}

// The user repairs a damaged file by hand: the error names the file, the place and the field,
// in our words.
TEST_F(Store, ADamagedFileIsNamedWithThePlaceAndTheField) {
  const std::string named = std::string(snapshots) + " is damaged: ";
  auto read_ids = [](const Json& json) {
    return read_list(json, [](const Json& entry) { return read_field(entry, "tweak_id", read_string); });
  };
  const std::pair<std::string, std::string> cases[] = {
      {"\n\n[\n  {\"tweak_id\": \"game_mode\"},\n  {\"tweak_id\": }\n]",
       "not valid JSON at line 5, column 16: a character that does not belong here"},
      {"\xC2\xA0 [1,", "not valid JSON at line 1, column 6: the text ends before the value is complete"},
      {R"([{"tweak_id": "a"}, {"prior": {}}, {"tweak_id": "c"}])", "entry 2 of 3: missing field `tweak_id`"},
      {R"([{"tweak_id": 7}])", "entry 1 of 1: field `tweak_id`: invalid type: integer `7`, expected a string"},
      {R"({"tweak_id": "a"})", "invalid type: map, expected a sequence"},
  };
  for (const auto& [text, error] : cases) {
    put(snapshots, text);
    auto loaded = load_record_strict(files(), snapshots, read_ids);
    ASSERT_FALSE(loaded) << text;
    EXPECT_EQ(loaded.error(), named + error);
    EXPECT_EQ(get(snapshots), text);
  }
  put(snapshots, "\n [{\"tweak_id\": \"a\"}]\xE3\x80\x80\n");
  EXPECT_EQ(load_record_strict(files(), snapshots, read_ids).value(), std::vector<std::string>{"a"});

  fail_next("file.read", "snapshots.json");
  EXPECT_EQ(load_json_strict(files(), snapshots).error(),
            std::string(snapshots) + " cannot be read: Access is denied. (os error 5)");
}

TEST_F(Store, InvalidUtf8IsAnErrorForTheStrictPolicyAndADefaultOtherwise) {
  put(snapshots, "[\"\xFF\"]");
  EXPECT_FALSE(load_json_strict(files(), snapshots));
  EXPECT_EQ(load_json_forgiving(files(), snapshots), std::nullopt);
}

TEST_F(Store, ForgivingLoadsFallBackOnAnyFailure) {
  const std::string config = std::string(dir) + R"(\boost-config.json)";
  put(config, "{");
  EXPECT_EQ(load_json_forgiving(files(), config), std::nullopt);
  put(config, R"({"enabled": true})");
  EXPECT_EQ(load_json_forgiving(files(), config), Json({{"enabled", true}}));
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(Store, AnAtomicSaveLeavesTheWholeTextAndNoTemporaryFile) {
  ASSERT_TRUE(save_atomically(files(), snapshots, "[1]"));
  ASSERT_TRUE(save_atomically(files(), snapshots, "[2]"));
  EXPECT_EQ(get(snapshots), "[2]");
  EXPECT_EQ(names_in(pc.host(dir)), std::vector<std::string>{"snapshots.json"});
}

TEST_F(Store, AFailedRenameKeepsThePreviousContentAndRemovesTheTemporaryFile) {
  put(snapshots, "[\"before\"]");
  fail_next("file.rename", "snapshots.json");
  auto saved = save_atomically(files(), snapshots, "[\"after\"]");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Access is denied. (os error 5)");
  EXPECT_EQ(get(snapshots), "[\"before\"]");
  EXPECT_EQ(names_in(pc.host(dir)), std::vector<std::string>{"snapshots.json"});
}

TEST_F(Store, ARenameRefusedForAMomentIsTriedAgain) {
  struct Case {
    std::uint32_t code, times;
    bool saved;
  };
  // Access denied and a sharing violation pass (a scanner holding the new file); a third
  // failure would not, nor any other code.
  for (auto c : {Case{5, 2, true}, Case{32, 4, true}, Case{32, 5, false}, Case{3, 1, false}}) {
    put(snapshots, "[\"before\"]");
    ASSERT_TRUE(pc.platform.control->act(
        "fail", {{"operation", "file.rename"}, {"target", "snapshots.json"}, {"code", c.code}, {"times", c.times}}));
    auto saved = save_atomically(files(), snapshots, "[\"after\"]");
    EXPECT_EQ(saved.has_value(), c.saved) << c.code << " x" << c.times;
    EXPECT_EQ(get(snapshots), c.saved ? "[\"after\"]" : "[\"before\"]") << c.code << " x" << c.times;
    EXPECT_EQ(names_in(pc.host(dir)), std::vector<std::string>{"snapshots.json"});
    ASSERT_TRUE(pc.platform.control->act("clear_faults", Json::object()));
  }
}

TEST_F(Store, AFailedTemporaryWriteLeavesTheTargetAlone) {
  put(snapshots, "[\"before\"]");
  fail_next("file.write", "snapshots.json.");
  EXPECT_FALSE(save_atomically(files(), snapshots, "[\"after\"]"));
  EXPECT_EQ(get(snapshots), "[\"before\"]");
}

TEST_F(Store, ASaveCreatesParentsOnlyWhenAsked) {
  const std::string deep = std::string(dir) + R"(\new\boost-state.json)";
  EXPECT_EQ(save_atomically(files(), deep, "{}", Parents::MustExist).error(),
            std::string(dir) + R"(\new cannot be opened: The system cannot find the path specified. (os error 3))");
  ASSERT_TRUE(save_atomically(files(), deep, "{}", Parents::Create));
  EXPECT_EQ(get(deep), "{}");
}

// The files that start again from their default when damaged: the next save keeps the damaged
// bytes beside the file before it replaces it.
struct DamagedFiles : Store {
  const std::string config = std::string(dir) + R"(\boost-config.json)";
  static bool loads_a_list(const Json& json) { return json.is_array(); }
  Result<std::optional<std::string>> save(std::string_view text = "[]") {
    return save_keeping_damaged(files(), config, text, loads_a_list);
  }
  std::vector<std::string> asides() {
    std::vector<std::string> out;
    for (auto& name : names_in(pc.host(dir)))
      if (name.starts_with("boost-config.damaged-")) out.push_back(name);
    return out;
  }
};

TEST_F(DamagedFiles, OnlyAFileItsOwnerCouldNotLoadIsKeptAsideByteForByte) {
  struct Case {
    std::optional<std::string> before;  // nullopt: no file
    bool kept;
  };
  const Case cases[] = {
      {std::nullopt, false}, {"", false},          {"  \n", false},      {"[1, 2]", false},
      {"[1, 2", true},       {"[\"\xFF\"]", true}, {"{\"a\": 1}", true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(pc.host(dir));
    ASSERT_TRUE(create_directories(files(), dir));
    if (c.before) put(config, *c.before);
    auto saved = save("[3]");
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(get(config), "[3]");
    auto kept = asides();
    ASSERT_EQ(kept.size(), c.kept ? 1u : 0u) << c.before.value_or("(none)");
    if (!c.kept) {
      EXPECT_EQ(*saved, std::nullopt);
      continue;
    }
    // boost-config.damaged-20261217T213906Z.json
    EXPECT_EQ(kept[0].size(), std::string("boost-config.damaged-20261217T213906Z.json").size()) << kept[0];
    EXPECT_EQ(kept[0].substr(29, 1), "T") << kept[0];
    EXPECT_TRUE(kept[0].ends_with("Z.json")) << kept[0];
    EXPECT_EQ(*saved, std::string(dir) + "\\" + kept[0]);
    EXPECT_EQ(get(**saved), *c.before);
  }
}

TEST_F(DamagedFiles, ASecondDamageNeverReplacesTheFirst) {
  put(config, "[\"first");
  auto first = save();
  put(config, "{\"second");
  auto second = save();
  ASSERT_TRUE(first && *first && second && *second);
  EXPECT_NE(**first, **second);
  EXPECT_EQ(get(**first), "[\"first");
  EXPECT_EQ(get(**second), "{\"second");
  EXPECT_EQ(asides().size(), 2u);
}

// A damaged file that cannot be copied (held open by another program, or no aside can be
// written) stays in place: the save fails rather than throw it away.
TEST_F(DamagedFiles, ADamagedFileThatCannotBeKeptAsideIsNotReplaced) {
  struct Case {
    std::string operation, target;
    std::uint32_t code;
    std::string error;
  };
  const Case cases[] = {
      {"file.read", "boost-config.json", 32,
       config + " cannot be read, so it was not replaced: The process cannot access the file because it is being "
                "used by another process. (os error 32)"},
      {"file.write", "boost-config.damaged-", 5, config + " is damaged and could not be kept aside as "},
  };
  for (const auto& c : cases) {
    put(config, "[\"damaged");
    ASSERT_TRUE(pc.platform.control->act("fail", {{"operation", c.operation}, {"target", c.target}, {"code", c.code}}));
    auto saved = save();
    ASSERT_TRUE(pc.platform.control->act("clear_faults", Json::object()));
    ASSERT_FALSE(saved) << c.operation;
    EXPECT_TRUE(saved.error().starts_with(c.error)) << saved.error();
    EXPECT_EQ(get(config), "[\"damaged");
    EXPECT_EQ(names_in(pc.host(dir)), std::vector<std::string>{"boost-config.json"});
  }
}

// Every "default on damage" file of the data directory keeps its damaged copy on its owner's
// next save.
TEST_F(DamagedFiles, EachOwnersSaveKeepsItsDamagedFile) {
  const std::pair<std::string, std::function<bool()>> owners[] = {
      {"fps-results", [&] { return save_fps_history(files(), dir, {}).has_value(); }},
      {"boost-config", [&] { return save_boost_config(files(), dir, BoostConfig{}).has_value(); }},
      {"boost-state",
       [&] {
         return save_boost_state(files(), BoostStateFile{{}, std::string(dir) + R"(\boost-state.json)"}).has_value();
       }},
  };
  for (const auto& [stem, save_owner] : owners) {
    const auto path = std::string(dir) + "\\" + stem + ".json";
    put(path, "{\"trunc");
    ASSERT_TRUE(save_owner()) << stem;
    std::vector<std::string> kept;
    for (auto& name : names_in(pc.host(dir)))
      if (name.starts_with(stem + ".damaged-")) kept.push_back(name);
    ASSERT_EQ(kept.size(), 1u) << stem;
    EXPECT_EQ(get(std::string(dir) + "\\" + kept[0]), "{\"trunc") << stem;
  }
}

// Any program of the user can write the data directory; Velocis runs elevated. A link put in
// place of one of its files, of the folder itself or of the temporary file a save used to take
// must never lead a write (or a read) to what the link names.
struct StoreLinks : Store {
  const std::string system_file = R"(C:\Windows\System32\drivers\etc\hosts)";
  const std::string config = std::string(dir) + R"(\boost-config.json)";
  void SetUp() override {
    Store::SetUp();
    std::filesystem::create_directories(pc.host(system_file).parent_path());
    std::ofstream(pc.host(system_file)) << "127.0.0.1 localhost";
  }
  void link(std::string_view at, std::string_view target) {
    std::filesystem::remove(pc.host(at));
    std::filesystem::create_symlink(pc.host(target), pc.host(at));
  }
  std::string system_text() { return get(system_file); }
};

TEST_F(StoreLinks, ALinkInAFilesPlaceIsRefusedByNameAndWhatItNamesIsUntouched) {
  const std::string refused =
      " is a link (junction or symbolic link), not a file; Velocis never reads or writes "
      "through a link. Delete it and try again.";
  for (const auto& file : {config, std::string(snapshots)}) {
    SCOPED_TRACE(file);
    link(file, system_file);
    auto saved = save_atomically(files(), file, "{\"enabled\":true}", Parents::MustExist);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), file + refused);
    EXPECT_EQ(system_text(), "127.0.0.1 localhost");
    EXPECT_TRUE(std::filesystem::is_symlink(pc.host(file)));  // nor replaced
    EXPECT_EQ(load_json_strict(files(), file).error(), file + refused);
    EXPECT_EQ(load_json_forgiving(files(), file), std::nullopt);
  }
  EXPECT_EQ(names_in(pc.host(dir)), (std::vector<std::string>{"boost-config.json", "snapshots.json"}));
}

TEST_F(StoreLinks, ALinkPlantedUnderTheOldTemporaryNameSteersNothing) {
  link(std::string(snapshots) + ".tmp", system_file);
  link(std::string(dir) + R"(\snapshots.json.json.tmp)", system_file);
  ASSERT_TRUE(save_atomically(files(), snapshots, "[\"after\"]"));
  EXPECT_EQ(get(snapshots), "[\"after\"]");
  EXPECT_EQ(system_text(), "127.0.0.1 localhost");
}

TEST_F(StoreLinks, ADataDirectoryThatIsALinkIsRefused) {
  std::filesystem::remove_all(pc.host(dir));
  std::filesystem::create_directory_symlink(pc.host(parent_path(system_file)), pc.host(dir));
  auto saved = save_atomically(files(), std::string(dir) + R"(\hosts)", "{}", Parents::Create);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), std::string(dir) +
                               " is a link (junction or symbolic link), not a folder; Velocis keeps its "
                               "files only in a plain folder. Delete the link and start Velocis again.");
  EXPECT_EQ(system_text(), "127.0.0.1 localhost");
  EXPECT_FALSE(load_json_strict(files(), std::string(dir) + R"(\hosts)"));
}

// The data folder is found through RoamingAppData, which the user can redirect, and a link can
// stand on its way. Velocis must never make its folder through a link nor keep its files in
// another account's folder, where revert_all would take that account's undo records.
struct DataDir : Store {
  Environment& env() { return *pc.platform.environment; }
  void act(std::string_view action, const Json& args) { ASSERT_TRUE(pc.platform.control->act(action, args)); }
  void plant(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(pc.host(path).parent_path());
    std::ofstream(pc.host(path)) << text;
  }
};

TEST_F(DataDir, ABrandNewOneIsMadeAndTaken) {
  std::filesystem::remove_all(pc.host(dir));
  EXPECT_EQ(prepare_data_dir(files(), env()).value(), dir);
  EXPECT_TRUE(std::filesystem::is_directory(pc.host(dir)));
}

TEST_F(DataDir, AnotherAccountsFolderIsRefusedAndLeftAsItIs) {
  const std::string theirs = R"(C:\Users\Admin\AppData\Roaming)";
  const std::string their_snapshots = theirs + R"(\com.velocis.optimizer\snapshots.json)";
  const std::string refused =
      " belongs to another account than the one Velocis runs as; Velocis keeps its files only in a folder of its "
      "own account, never in another's (its known folder may have been redirected). Delete the folder or set its "
      "known folder back, and start Velocis again.";
  struct Case {
    std::string roaming;
    std::string owner;  // of the data folder there, when set apart
  } cases[] = {{theirs, ""}, {theirs, "Administrators"}, {R"(C:\Users\Player\AppData\Roaming)", "Admin"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.roaming + " " + c.owner);
    const auto data = c.roaming + R"(\com.velocis.optimizer)";
    plant(data + R"(\snapshots.json)", "[\"their undo records\"]");
    if (!c.owner.empty()) act("set_owner", {{"path", data}, {"account", c.owner}});
    act("redirect_known_folder", {{"folder", "RoamingAppData"}, {"path", c.roaming}});
    auto prepared = prepare_data_dir(files(), env());
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error(), data + refused);
    EXPECT_EQ(get(data + R"(\snapshots.json)"), "[\"their undo records\"]");
  }
}

// An earlier, elevated Velocis made its folder owned by Administrators: in this account's own
// Roaming it is still Velocis' folder, with the undo records it holds.
TEST_F(DataDir, AnAdministratorsFolderInThisAccountsRoamingIsTaken) {
  plant(std::string(dir) + R"(\snapshots.json)", "[]");
  act("set_owner", {{"path", std::string(dir)}, {"account", "Administrators"}});
  EXPECT_EQ(prepare_data_dir(files(), env()).value(), dir);
}

TEST_F(DataDir, ALinkOnTheWayIsNeitherPassedNorMadeThrough) {
  // Roaming itself made a link to another account's Roaming: nothing of theirs is used, and
  // no folder is made there.
  const std::string roaming = R"(C:\Users\Player\AppData\Roaming)";
  const std::string theirs = R"(C:\Users\Admin\AppData\Roaming)";
  std::filesystem::create_directories(pc.host(theirs));
  std::filesystem::remove_all(pc.host(roaming));
  std::filesystem::create_directory_symlink(pc.host(theirs), pc.host(roaming));
  const std::string on_its_way =
      " is reached through a link (junction or symbolic link) on its way; Velocis keeps its files only in a plain "
      "folder below plain folders. Delete the link and start Velocis again.";
  auto made = prepare_data_dir(files(), env());
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), std::string(dir) + on_its_way);
  EXPECT_FALSE(std::filesystem::exists(pc.host(theirs + R"(\com.velocis.optimizer)")));

  // And where their folder exists, it is not taken either, nor any file in it read.
  plant(theirs + R"(\com.velocis.optimizer\snapshots.json)", "[]");
  EXPECT_EQ(prepare_data_dir(files(), env()).error(), std::string(dir) + on_its_way);
  EXPECT_EQ(load_json_strict(files(), snapshots).error(), std::string(dir) + on_its_way);
}

TEST(JsonFormat, IndentedAndCompactFormsAreExact) {
  Json record = {{"name", "x"}, {"list", Json::array()}, {"fps", 62.5f}, {"whole", 100.0f}, {"small", 0.16f}};
  EXPECT_EQ(to_indented(record),
            "{\n  \"name\": \"x\",\n  \"list\": [],\n  \"fps\": 62.5,\n  \"whole\": 100.0,\n  \"small\": 0.16\n}");
  EXPECT_EQ(to_compact(record), R"({"name":"x","list":[],"fps":62.5,"whole":100.0,"small":0.16})");
}

}  // namespace
}  // namespace velocis
