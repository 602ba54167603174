// The world's hand on the simulated PC: what registry_get answers, registry_set takes back.
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/sim_fixture.h"

namespace velocis {
namespace {

constexpr std::string_view key = "Software\\VelocisTest";

TEST(SimControl, RegistryGetAnswersEachValueAsRegistrySetTakesIt) {
  testing::SimFixture sim;
  auto& control = *sim.platform.control;
  const Json values[] = {
      {{"type", "REG_SZ"}, {"data", "C:\\Program Files\\x.exe"}},
      {{"type", "REG_EXPAND_SZ"}, {"data", "%ProgramFiles%\\x.exe"}},
      {{"type", "REG_DWORD"}, {"data", 4294967295u}},
      {{"type", "REG_QWORD"}, {"data", 1ull << 40}},
      {{"type", "REG_BINARY"}, {"data", {3, 0, 0, 0, 255}}},
      {{"type", "REG_BINARY"}, {"data", Json::array()}},
      {{"type", "REG_MULTI_SZ"}, {"data", {"one", "two"}}},
  };
  for (const auto& value : values) {
    Json place = {{"hive", "Hkcu"}, {"path", key}, {"name", "v"}};
    Json set = place;
    set["type"] = value["type"];
    set["data"] = value["data"];
    ASSERT_TRUE(control.act("registry_set", set)) << value.dump();
    auto got = control.act("registry_get", place);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, value);
    Json again = place;
    again.update(*got);
    EXPECT_TRUE(control.act("registry_set", again)) << got->dump();  // and it can be set again as answered
  }

  // Only what registry_set cannot make is answered by number: a REG_NONE, a 2-byte REG_DWORD.
  ASSERT_TRUE(sim.platform.registry->set_value(Hive::Hkcu, key, "none", {reg_type::none, {1, 2}}));
  ASSERT_TRUE(sim.platform.registry->set_value(Hive::Hkcu, key, "short", {reg_type::dword, {1, 2}}));
  EXPECT_EQ(control.act("registry_get", {{"hive", "Hkcu"}, {"path", key}, {"name", "none"}}).value(),
            (Json{{"type", 0}, {"data", {1, 2}}}));
  EXPECT_EQ(control.act("registry_get", {{"hive", "Hkcu"}, {"path", key}, {"name", "short"}}).value(),
            (Json{{"type", 4}, {"data", {1, 2}}}));
  EXPECT_EQ(control.act("registry_get", {{"hive", "Hkcu"}, {"path", key}, {"name", "absent"}}).value(), Json());
}

// The user's variables change; the known folders, which stand for the system's record, do not.
// A simulated PC kept from before it recorded known folders takes the profile's.
TEST(SimControl, TheUsersVariablesChangeButNotTheKnownFolders) {
  testing::SimFixture sim;
  const std::string local = "C:\\Users\\Player\\AppData\\Local";
  ASSERT_TRUE(sim.platform.control->act("env_set", {{"name", "TMP"}, {"value", "C:\\Windows\\System32"}}));
  EXPECT_EQ(sim.platform.environment->variable("TMP"), "C:\\Windows\\System32");
  EXPECT_EQ(sim.platform.environment->temp_folder().value(), "C:\\Windows\\System32");
  EXPECT_EQ(sim.platform.environment->known_folder(KnownFolder::LocalAppData).value(), local);

  auto env = sim.platform.control->act("get_section", {{"section", "environment"}}).value();
  env.erase("known_folders");
  sim.platform = {};
  std::ofstream(sim.dir.path() / "pc" / "state" / "environment.json") << env.dump();
  sim.platform = std::move(open_platform({(sim.dir.path() / "pc").string()}).value());
  EXPECT_EQ(sim.platform.environment->variable("TMP"), "C:\\Windows\\System32");
  EXPECT_EQ(sim.platform.environment->known_folder(KnownFolder::LocalAppData).value(), local);
  EXPECT_EQ(sim.platform.environment->known_folder(KnownFolder::Windows).value(), "C:\\Windows");
}

// A process the world starts may run elevated, as another account or at another integrity
// level; a value of the wrong kind is refused and starts nothing.
TEST(SimControl, AStartedProcessTakesItsStanding) {
  testing::SimFixture sim;
  auto& control = *sim.platform.control;
  auto started = control.act("process_start", {{"name", "regedit.exe"},
                                               {"exe", "C:\\Windows\\regedit.exe"},
                                               {"elevated", true},
                                               {"account", "Admin"},
                                               {"integrity", "High"}});
  ASSERT_TRUE(started) << started.error();
  auto list = control.act("get_section", {{"section", "processes"}}).value()["list"];
  ASSERT_EQ(list.back()["pid"], (*started)["pid"]);
  EXPECT_EQ(list.back()["elevated"], true);
  EXPECT_EQ(list.back()["account"], "Admin");
  EXPECT_EQ(list.back()["integrity"], "High");

  const std::pair<Json, std::string_view> bad[] = {
      {{{"elevated", "yes"}}, "elevated"},
      {{{"integrity", "Ultra"}}, "integrity"},
      {{{"integrity", 12288}}, "integrity"},
      {{{"account", 5}}, "account"},
  };
  for (const auto& [extra, key] : bad) {
    Json args = {{"name", "x.exe"}, {"exe", nullptr}};
    args.update(extra);
    auto refused = control.act("process_start", args);
    ASSERT_FALSE(refused) << args.dump();
    EXPECT_NE(refused.error().find(key), std::string::npos) << refused.error();
  }
  EXPECT_EQ(control.act("get_section", {{"section", "processes"}}).value()["list"].size(), list.size());
}

}  // namespace
}  // namespace velocis
