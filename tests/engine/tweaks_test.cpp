#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/power.h"
#include "engine/store.h"
#include "engine/tweaks.h"
#include "tests/support/fakes/faults.h"
#include "tests/support/fakes/files.h"
#include "tests/support/fakes/powercfg.h"
#include "tests/support/fakes/registry.h"
#include "tests/support/fakes/runner.h"

namespace velocis {
namespace {

using fakes::FailingFiles;
using fakes::FailingWrites;
using fakes::FakeRegistryAccess;
using fakes::ScriptedRunner;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Call = std::vector<std::string>;
using Failed = std::vector<std::pair<std::string, std::string>>;

constexpr std::string_view snapshots_path = R"(C:\Users\Player\AppData\Roaming\com.velocis.optimizer\snapshots.json)";
constexpr std::string_view balanced = "381b4222-f694-41f0-9685-ff5bb260df2e";
constexpr std::uint64_t applied_time = 1765800000;
const std::string denied = "Access is denied. (os error 5)";

using fakes::FakePowercfg;
constexpr std::string_view copy_guid = fakes::first_copy_guid;
const Call setactive{"/setactive"}, duplicate{"-duplicatescheme"};

// Write number k (from 1) fails for every k in `refused`.
struct RefusingWrites : FakeRegistryAccess {
  std::set<std::size_t> refused;
  std::size_t count = 0;
  Result<void> write_value(Hive h, std::string_view p, std::string_view n, const RegValue& v) override {
    if (refused.contains(++count)) return fail(std::string(n) + " refused");
    return FakeRegistryAccess::write_value(h, p, n, v);
  }
};

class Tweaks : public ::testing::Test {
 protected:
  void SetUp() override { reset_store(); }

  // A store as setup builds it, over the same files, registry and runner.
  void reset_store() {
    auto loaded = load_snapshot_store(files(), std::string(snapshots_path), registry, runner);
    ASSERT_TRUE(loaded) << loaded.error();
    loaded->now = [] { return applied_time; };
    *store.lock() = std::move(*loaded);
  }
  FileSystem& files() { return memory; }
  std::optional<std::string> on_disk() {
    auto text = files().read_file(snapshots_path);
    if (!text) return std::nullopt;
    return *text;
  }
  std::vector<std::string> applied_ids() {
    std::vector<std::string> ids;
    for (const auto& e : store.lock()->snapshots) ids.push_back(e.tweak_id);
    return ids;
  }
  ApplyResult walk(std::vector<std::string> ids) { return apply_walk(*store.lock(), ids); }

  fakes::FakeFiles memory;
  std::shared_ptr<FakeRegistryAccess> registry = std::make_shared<FakeRegistryAccess>();
  FakePowercfg power;
  std::shared_ptr<ScriptedRunner> runner =
      std::make_shared<ScriptedRunner>([this](std::string_view p, const Call& a) { return power(p, a); });
  Guarded<SnapshotStore> store;
};

TEST_F(Tweaks, ApplyingRecordsThePriorsOnDiskThenWrites) {
  registry->put(Hive::Hkcu, R"(Control Panel\Desktop)", "MenuShowDelay", RegValue::Str{"400"});
  auto result = walk({"menu_delay_short"});
  EXPECT_THAT(result.applied, ElementsAre("menu_delay_short"));
  EXPECT_THAT(result.failed, IsEmpty());
  EXPECT_EQ(registry->get(Hive::Hkcu, R"(Control Panel\Desktop)", "MenuShowDelay"), RegValue(RegValue::Str{"100"}));
  EXPECT_EQ(
      on_disk(),
      "[\n  {\n    \"tweak_id\": \"menu_delay_short\",\n    \"prior\": {\n      \"Registry\": [\n        {\n"
      "          \"hive\": \"Hkcu\",\n          \"path\": \"Control Panel\\\\Desktop\",\n"
      "          \"name\": \"MenuShowDelay\",\n          \"value\": {\n            \"Str\": \"400\"\n          }\n"
      "        }\n      ]\n    },\n    \"applied_at\": 1765800000\n  }\n]");
  EXPECT_FALSE(files().attributes(std::string(snapshots_path) + ".tmp"));
}

TEST_F(Tweaks, TheSnapshotIsSavedBeforeTheFirstWrite) {
  struct Watching : FakeRegistryAccess {
    std::function<void()> on_write;
    Result<void> write_value(Hive h, std::string_view p, std::string_view n, const RegValue& v) override {
      on_write();
      return FakeRegistryAccess::write_value(h, p, n, v);
    }
  };
  auto watching = std::make_shared<Watching>();
  std::vector<std::optional<std::string>> seen;
  watching->on_write = [&] { seen.push_back(on_disk()); };
  registry = watching;
  reset_store();
  walk({"game_mode"});
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& text : seen) {
    ASSERT_TRUE(text);
    auto entries = read_snapshots(parse_json(*text).value()).value();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].prior,
              (Prior{Prior::Registry{
                  {{Hive::Hkcu, R"(Software\Microsoft\GameBar)", "AutoGameModeEnabled", RegValue::Missing{}},
                   {Hive::Hkcu, R"(Software\Microsoft\GameBar)", "AllowAutoGameMode", RegValue::Missing{}}}}}));
  }
}

TEST_F(Tweaks, ASecondWriteFailureRollsBackTheFirstAndLeavesNoSnapshot) {
  const std::string mouse = R"(Control Panel\Mouse)";
  registry->put(Hive::Hkcu, mouse, "MouseSpeed", RegValue::Str{"1"});
  registry->put(Hive::Hkcu, mouse, "MouseThreshold1", RegValue::Str{"6"});
  auto failing = std::make_shared<FailingWrites>(*registry, 2);
  store.lock()->registry = failing;
  auto result = walk({"mouse_accel_off"});
  EXPECT_THAT(result.applied, IsEmpty());
  EXPECT_EQ(result.failed, (Failed{{"mouse_accel_off", "mouse_accel_off: " + denied}}));
  EXPECT_EQ(registry->get(Hive::Hkcu, mouse, "MouseSpeed"), RegValue(RegValue::Str{"1"}));
  EXPECT_EQ(registry->get(Hive::Hkcu, mouse, "MouseThreshold1"), RegValue(RegValue::Str{"6"}));
  EXPECT_TRUE(registry->get(Hive::Hkcu, mouse, "MouseThreshold2").is_missing());
  // Write 1, the failed write 2, then the rollback of write 1; write 3 never happened.
  ASSERT_EQ(registry->writes.size(), 2u);
  EXPECT_EQ(registry->writes[0].value, RegValue(RegValue::Str{"0"}));
  EXPECT_EQ(registry->writes[1].value, RegValue(RegValue::Str{"1"}));
  EXPECT_THAT(applied_ids(), IsEmpty());
  EXPECT_EQ(on_disk(), "[]");
}

TEST_F(Tweaks, ARollbackWhoseSaveFailsReportsTheSaveError) {
  auto failing_registry = std::make_shared<FailingWrites>(*registry, 1);
  FailingFiles failing_files(files(), FailingFiles::Op::Write, 2);  // the save after the rollback
  {
    auto locked = store.lock();
    locked->registry = failing_registry;
    locked->files = &failing_files;
  }
  auto result = walk({"menu_delay_short"});
  EXPECT_EQ(
      result.failed,
      (Failed{{"menu_delay_short", "menu_delay_short: " + denied + "; snapshots.json was not saved: " + denied}}));
  EXPECT_THAT(applied_ids(), IsEmpty());
}

// A rollback that put every value back leaves no policy key of its own either.
TEST_F(Tweaks, AFullRollbackDeletesThePolicyKeysItsApplyCreated) {
  auto refusing = std::make_shared<RefusingWrites>();
  refusing->add_key(Hive::Hklm, R"(SOFTWARE\Policies\Microsoft)");
  refusing->refused = {3};  // Chrome's BackgroundModeEnabled, after both of Edge's
  registry = refusing;
  reset_store();
  ASSERT_THAT(walk({"browser_background_off"}).failed, ::testing::SizeIs(1));
  EXPECT_THAT(refusing->all(), IsEmpty());
  EXPECT_FALSE(refusing->has_key(Hive::Hklm, R"(SOFTWARE\Policies\Microsoft\Edge)"));
  EXPECT_TRUE(refusing->has_key(Hive::Hklm, R"(SOFTWARE\Policies\Microsoft)"));
  EXPECT_THAT(applied_ids(), IsEmpty());
}

// Write 3 fails, and so does putting back write 1: that value stays changed, so its prior
// stays on disk (and only its), the text says both, and Revert finishes the job later.
TEST_F(Tweaks, AFailedRollbackKeepsThePriorsOfTheValuesLeftChanged) {
  const std::string mouse = R"(Control Panel\Mouse)";
  auto refusing = std::make_shared<RefusingWrites>();
  refusing->put(Hive::Hkcu, mouse, "MouseSpeed", RegValue::Str{"1"});
  refusing->put(Hive::Hkcu, mouse, "MouseThreshold1", RegValue::Str{"6"});
  refusing->refused = {3, 5};  // MouseThreshold2, then the rollback of MouseSpeed
  registry = refusing;
  reset_store();
  auto result = walk({"mouse_accel_off"});
  EXPECT_EQ(result.failed, (Failed{{"mouse_accel_off",
                                    "mouse_accel_off: MouseThreshold2 refused; "
                                    "HKCU\\Control Panel\\Mouse\\MouseSpeed could not be put back: "
                                    "MouseSpeed refused"}}));
  EXPECT_EQ(refusing->get(Hive::Hkcu, mouse, "MouseSpeed"), RegValue(RegValue::Str{"0"}));
  EXPECT_EQ(refusing->get(Hive::Hkcu, mouse, "MouseThreshold1"), RegValue(RegValue::Str{"6"}));
  const Prior left{Prior::Registry{{{Hive::Hkcu, mouse, "MouseSpeed", RegValue::Str{"1"}}}}};
  auto entries = read_snapshots(parse_json(*on_disk()).value()).value();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].prior, left);
  EXPECT_THAT(applied_ids(), ElementsAre("mouse_accel_off"));

  reset_store();  // after a restart too
  ASSERT_TRUE(revert_all(store));
  EXPECT_EQ(refusing->get(Hive::Hkcu, mouse, "MouseSpeed"), RegValue(RegValue::Str{"1"}));
  EXPECT_EQ(refusing->get(Hive::Hkcu, mouse, "MouseThreshold1"), RegValue(RegValue::Str{"6"}));
  EXPECT_TRUE(refusing->get(Hive::Hkcu, mouse, "MouseThreshold2").is_missing());
  EXPECT_EQ(on_disk(), "[]");
}

TEST_F(Tweaks, AReadFailureChangesNothing) {
  struct UnsupportedSecond : FakeRegistryAccess {
    Result<RegValue> read_value(Hive h, std::string_view p, std::string_view n) override {
      if (n == "MouseThreshold1") return fail(std::string(p) + "\\" + std::string(n) + " has unsupported type 11");
      return FakeRegistryAccess::read_value(h, p, n);
    }
  };
  auto unsupported = std::make_shared<UnsupportedSecond>();
  store.lock()->registry = unsupported;
  auto result = walk({"mouse_accel_off", "menu_delay_short"});
  EXPECT_EQ(result.failed,
            (Failed{{"mouse_accel_off", R"(Control Panel\Mouse\MouseThreshold1 has unsupported type 11)"}}));
  EXPECT_THAT(result.applied, ElementsAre("menu_delay_short"));  // the walk goes on
  EXPECT_EQ(unsupported->writes.size(), 1u);
  EXPECT_THAT(applied_ids(), ElementsAre("menu_delay_short"));
}

// Nothing was written, so there is nothing to undo: the snapshot goes from memory too, the list
// shows the tweak off, and the next apply applies it for real.
TEST_F(Tweaks, ASaveFailureBeforeTheWritesChangesNothingAndIsNotApplied) {
  registry->put(Hive::Hkcu, R"(Control Panel\Desktop)", "MenuShowDelay", RegValue::Str{"400"});
  ASSERT_TRUE(walk({"game_mode"}).failed.empty());
  const auto before = on_disk();
  // Every try of the save's rename (a refusal that lasts, not a scanner's moment).
  FailingFiles failing_files(files(), FailingFiles::Op::Rename, 1, win_error::access_denied, 5);
  store.lock()->files = &failing_files;
  registry->writes.clear();
  auto result = walk({"menu_delay_short", "game_mode"});
  EXPECT_EQ(result.failed, (Failed{{"menu_delay_short", denied}}));
  EXPECT_THAT(result.applied, ElementsAre("game_mode"));
  EXPECT_TRUE(registry->writes.empty());
  EXPECT_THAT(applied_ids(), ElementsAre("game_mode"));
  EXPECT_EQ(on_disk(), before);
  for (const auto& row : list_tweaks(store)) EXPECT_EQ(row.applied, row.tweak.id == "game_mode") << row.tweak.id;

  store.lock()->files = &files();
  auto again = walk({"menu_delay_short"});
  EXPECT_THAT(again.applied, ElementsAre("menu_delay_short"));
  EXPECT_EQ(registry->get(Hive::Hkcu, R"(Control Panel\Desktop)", "MenuShowDelay"), RegValue(RegValue::Str{"100"}));
  reset_store();
  EXPECT_THAT(applied_ids(), ElementsAre("game_mode", "menu_delay_short"));
  ASSERT_TRUE(revert_tweak(store, "menu_delay_short"));
  EXPECT_EQ(registry->get(Hive::Hkcu, R"(Control Panel\Desktop)", "MenuShowDelay"), RegValue(RegValue::Str{"400"}));
}

TEST_F(Tweaks, AValueThatDidNotExistIsGoneAgainAfterRevert) {
  ASSERT_TRUE(walk({"game_mode"}).failed.empty());
  EXPECT_EQ(registry->get(Hive::Hkcu, R"(Software\Microsoft\GameBar)", "AutoGameModeEnabled"),
            RegValue(RegValue::Dword{1}));
  ASSERT_TRUE(revert_tweak(store, "game_mode"));
  EXPECT_TRUE(registry->all().empty());
  EXPECT_EQ(on_disk(), "[]");
}

TEST_F(Tweaks, AppliedTweaksAreLeftAloneAndAnswersAreInCatalogueOrder) {
  ASSERT_TRUE(walk({"menu_delay_short"}).failed.empty());
  auto before = on_disk();
  registry->writes.clear();
  store.lock()->now = [] { return applied_time + 100; };
  auto result = walk({"menu_delay_short", "no_such_tweak", "game_mode", "game_mode", "ads_id_off"});
  EXPECT_THAT(result.applied, ElementsAre("game_mode", "ads_id_off", "menu_delay_short"));
  EXPECT_THAT(result.failed, IsEmpty());
  EXPECT_EQ(registry->writes.size(), 3u);  // game_mode twice over, ads_id_off once; menu_delay_short untouched
  EXPECT_THAT(applied_ids(), ElementsAre("menu_delay_short", "game_mode", "ads_id_off"));
  EXPECT_EQ(store.lock()->snapshots[0].applied_at, applied_time);
  EXPECT_NE(on_disk(), before);
  EXPECT_THAT(walk({}).applied, IsEmpty());
}

TEST_F(Tweaks, WithoutElevationHkcuTweaksApplyAndHklmOnesFail) {
  struct NotElevated : FakeRegistryAccess {
    Result<void> write_value(Hive h, std::string_view p, std::string_view n, const RegValue& v) override {
      if (h == Hive::Hklm) return fail("Access is denied. (os error 5)");
      return FakeRegistryAccess::write_value(h, p, n, v);
    }
  };
  store.lock()->registry = std::make_shared<NotElevated>();
  Guarded<bool> made{false};
  int points = 0;
  auto result = apply_tweaks(
      store, made,
      [&] {
        ++points;
        return RestoreStatus{};
      },
      std::vector<std::string>{"multimedia_games", "game_mode"}, true);
  EXPECT_EQ(points, 0);
  EXPECT_EQ(
      to_compact(to_json(result)),
      R"x({"restore":null,"applied":["game_mode"],"failed":[["multimedia_games","multimedia_games: Access is denied. (os error 5)"]]})x");
  EXPECT_THAT(applied_ids(), ElementsAre("game_mode"));
}

TEST_F(Tweaks, TheRestorePointStepComesFirstAndOnlyOncePerRun) {
  Guarded<bool> made{false};
  std::vector<std::string> descriptions;
  RestoreStatus answer{RestoreStatus::Kind::ProtectionOff, ""};
  auto make_point = [&] {
    descriptions.push_back("called");
    return answer;
  };
  const std::vector<std::string> ids = {"game_mode"};

  auto refused = apply_tweaks(store, made, make_point, ids, false);
  EXPECT_EQ(to_compact(to_json(refused)), R"({"restore":{"status":"ProtectionOff"},"applied":[],"failed":[]})");
  EXPECT_TRUE(registry->writes.empty());
  EXPECT_FALSE(on_disk());
  EXPECT_FALSE(*made.lock());

  answer = {RestoreStatus::Kind::Failed, "Checkpoint-Computer : boom"};
  EXPECT_EQ(to_compact(to_json(apply_tweaks(store, made, make_point, ids, false))),
            R"({"restore":{"status":"Failed","detail":"Checkpoint-Computer : boom"},"applied":[],"failed":[]})");

  answer = {RestoreStatus::Kind::Created, ""};
  auto created = apply_tweaks(store, made, make_point, std::vector<std::string>{}, false);  // even for no ids
  EXPECT_EQ(to_compact(to_json(created)), R"({"restore":{"status":"Created"},"applied":[],"failed":[]})");
  EXPECT_TRUE(*made.lock());

  auto second = apply_tweaks(store, made, make_point, ids, false);
  EXPECT_EQ(to_compact(to_json(second)), R"({"restore":null,"applied":["game_mode"],"failed":[]})");
  EXPECT_EQ(descriptions.size(), 3u);

  Guarded<bool> fresh{false};
  auto skipped = apply_tweaks(store, fresh, make_point, std::vector<std::string>{}, true);
  EXPECT_EQ(to_compact(to_json(skipped)), R"({"restore":null,"applied":[],"failed":[]})");
  EXPECT_EQ(descriptions.size(), 3u);
  EXPECT_FALSE(*fresh.lock());
}

TEST_F(Tweaks, TheRestorePointIsMadeWithoutTheStoreLock) {
  Guarded<bool> made{false};
  bool store_free = false;
  auto make_point = [&] {
    // list_tweaks takes the store lock; it could not return if the step held it.
    store_free = list_tweaks(store).size() == 26;
    *made.lock();  // nor is the flag's lock held meanwhile
    return RestoreStatus{RestoreStatus::Kind::Created, ""};
  };
  apply_tweaks(store, made, make_point, std::vector<std::string>{}, false);
  EXPECT_TRUE(store_free);
}

TEST_F(Tweaks, RevertingAnIdThatIsNotAppliedWritesNothing) {
  EXPECT_TRUE(revert_tweak(store, "game_mode"));
  EXPECT_TRUE(revert_tweak(store, "no_such_tweak"));
  EXPECT_FALSE(on_disk());
  EXPECT_TRUE(registry->writes.empty());
}

TEST_F(Tweaks, RevertAllGoesNewestFirst) {
  for (auto id : {"game_mode", "ads_id_off", "menu_delay_short"}) ASSERT_TRUE(walk({id}).failed.empty());
  registry->writes.clear();
  ASSERT_TRUE(revert_all(store));
  std::vector<std::string> names;
  for (const auto& w : registry->writes) names.push_back(w.name);
  EXPECT_THAT(names, ElementsAre("MenuShowDelay", "Enabled", "AllowAutoGameMode", "AutoGameModeEnabled"));
  EXPECT_THAT(applied_ids(), IsEmpty());
  EXPECT_EQ(on_disk(), "[]");
}

TEST_F(Tweaks, RevertAllKeepsGoingAndJoinsTheFailures) {
  struct Refusing : FakeRegistryAccess {
    std::set<std::string> refused;
    Result<void> write_value(Hive h, std::string_view p, std::string_view n, const RegValue& v) override {
      if (refused.contains(std::string(n))) return fail(std::string(n) + " refused");
      return FakeRegistryAccess::write_value(h, p, n, v);
    }
  };
  struct Case {
    std::set<std::string> refused;
    std::string error;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {{"Enabled"}, "Enabled refused", {"ads_id_off"}},
      {{"Enabled", "AutoGameModeEnabled"}, "Enabled refused; AutoGameModeEnabled refused", {"game_mode", "ads_id_off"}},
  };
  for (const auto& c : cases) {
    auto refusing = std::make_shared<Refusing>();
    registry = refusing;
    reset_store();
    store.lock()->snapshots.clear();
    for (auto id : {"game_mode", "ads_id_off", "menu_delay_short"}) ASSERT_TRUE(walk({id}).failed.empty());
    refusing->refused = c.refused;
    EXPECT_EQ(revert_all(store).error(), c.error);
    EXPECT_EQ(applied_ids(), c.left);
    EXPECT_TRUE(refusing->get(Hive::Hkcu, R"(Control Panel\Desktop)", "MenuShowDelay").is_missing());
    EXPECT_EQ(read_snapshots(parse_json(*on_disk()).value())->size(), c.left.size());
  }
}

TEST_F(Tweaks, AFailedRevertKeepsTheSnapshotAndWritesFromTheLastEntry) {
  ASSERT_TRUE(walk({"game_mode"}).failed.empty());
  auto failing = std::make_shared<FailingWrites>(*registry, 2);
  store.lock()->registry = failing;
  registry->writes.clear();
  EXPECT_EQ(revert_tweak(store, "game_mode").error(), denied);
  ASSERT_EQ(registry->writes.size(), 1u);
  EXPECT_EQ(registry->writes[0].name, "AllowAutoGameMode");  // the last write is put back first
  EXPECT_THAT(applied_ids(), ElementsAre("game_mode"));
  store.lock()->registry = registry;
  EXPECT_TRUE(revert_tweak(store, "game_mode"));
  EXPECT_TRUE(registry->all().empty());
}

TEST_F(Tweaks, ThePowerPlanTweakKeepsThePreviousPlanAndRevertsIt) {
  auto result = walk({"power_high"});
  ASSERT_THAT(result.applied, ElementsAre("power_high"));
  EXPECT_EQ(power.active, high_performance_guid);
  EXPECT_EQ(store.lock()->snapshots[0].prior, (Prior{Prior::PowerPlan{std::string(balanced), std::nullopt}}));
  ASSERT_TRUE(revert_tweak(store, "power_high"));
  EXPECT_EQ(power.active, balanced);

  power.refuse = {setactive, duplicate};
  auto refused = walk({"power_high"});
  EXPECT_EQ(refused.failed.size(), 1u);  // High performance refused, then no copy could be made
  EXPECT_THAT(applied_ids(), IsEmpty());
  EXPECT_EQ(on_disk(), "[]");
}

// The active plan is read once; the tweak counts as applied only once its snapshot is on disk
// and the plan switched, so a retry after a failed save really applies it.
TEST_F(Tweaks, APowerPlanWhoseSnapshotCannotBeSavedIsNotApplied) {
  // Every try of the save's rename (a refusal that lasts, not a scanner's moment).
  FailingFiles failing_files(files(), FailingFiles::Op::Rename, 1, win_error::access_denied, 5);
  store.lock()->files = &failing_files;
  auto failed = walk({"power_high"});
  EXPECT_EQ(failed.failed, (Failed{{"power_high", denied}}));
  EXPECT_THAT(applied_ids(), IsEmpty());
  EXPECT_EQ(power.active, balanced);
  EXPECT_EQ(runner->calls, (std::vector<Call>{{"/getactivescheme"}}));
  EXPECT_FALSE(list_tweaks(store)[9].applied);

  runner->calls.clear();
  store.lock()->files = &files();
  EXPECT_THAT(walk({"power_high"}).applied, ElementsAre("power_high"));
  EXPECT_EQ(power.active, high_performance_guid);
  EXPECT_EQ(runner->calls,
            (std::vector<Call>{{"/getactivescheme"}, {"/setactive", std::string(high_performance_guid)}}));
  EXPECT_EQ(read_snapshots(parse_json(*on_disk()).value())->at(0).prior,
            (Prior{Prior::PowerPlan{std::string(balanced), std::nullopt}}));
}

// The plan never changes before the record that undoes it is on disk: when the save naming a
// copy fails, the copy is deleted unused, and nothing counts as applied that the file lacks.
TEST_F(Tweaks, ACopyWhoseRecordCannotBeSavedIsDeletedBeforeItIsUsed) {
  power.plans.erase(std::string(high_performance_guid));
  // The first save (the active plan) lands; every try of the second (the copy's GUID) is refused.
  FailingFiles failing_files(files(), FailingFiles::Op::Rename, 2, win_error::access_denied, 5);
  store.lock()->files = &failing_files;
  auto failed = walk({"power_high"});
  EXPECT_EQ(failed.failed, (Failed{{"power_high", denied}}));
  EXPECT_EQ(power.active, balanced);
  EXPECT_THAT(power.deleted, ElementsAre(copy_guid));
  EXPECT_THAT(applied_ids(), IsEmpty());
  EXPECT_EQ(on_disk(), "[]");
  EXPECT_FALSE(list_tweaks(store)[9].applied);
  EXPECT_EQ(registry->get(Hive::Hklm, created_plans_key, copy_guid), RegValue(RegValue::Missing{}));

  store.lock()->files = &files();
  EXPECT_THAT(walk({"power_high"}).applied, ElementsAre("power_high"));
  EXPECT_EQ(power.active, FakePowercfg::copy_guid(2));
}

TEST_F(Tweaks, APowerPlanFailureAndAFailedCleanUpAreBothReported) {
  power.refuse = {setactive, duplicate};  // neither High performance can be activated nor a copy made
  FailingFiles failing_files(files(), FailingFiles::Op::Write, 2);  // the save that takes the snapshot out
  store.lock()->files = &failing_files;
  auto result = walk({"power_high"});
  EXPECT_EQ(result.failed,
            (Failed{{"power_high", "powercfg -duplicatescheme " + std::string(high_performance_guid) +
                                       ": Unable to perform operation.; snapshots.json was not saved: " + denied}}));
  EXPECT_THAT(applied_ids(), IsEmpty());
  EXPECT_EQ(power.active, balanced);
}

// A copy of a plan is marked under HKLM when it is made; revert deletes it and the mark.
TEST_F(Tweaks, ACopiedPlanIsMarkedAndDeletedOnRevert) {
  power.plans.erase(std::string(high_performance_guid));
  ASSERT_THAT(walk({"power_high"}).applied, ElementsAre("power_high"));
  EXPECT_EQ(power.active, copy_guid);
  EXPECT_EQ(registry->get(Hive::Hklm, created_plans_key, copy_guid), RegValue(RegValue::Dword{1}));
  EXPECT_EQ(read_snapshots(parse_json(*on_disk()).value())->at(0).prior,
            (Prior{Prior::PowerPlan{std::string(balanced), std::string(copy_guid)}}));
  reset_store();
  ASSERT_TRUE(revert_all(store));
  EXPECT_EQ(power.active, balanced);
  EXPECT_THAT(power.deleted, ElementsAre(copy_guid));
  EXPECT_TRUE(registry->all().empty());

  // A copy that cannot be marked is not used: it goes again, and nothing is applied.
  struct NoHklm : FakeRegistryAccess {
    Result<void> write_value(Hive h, std::string_view p, std::string_view n, const RegValue& v) override {
      if (h == Hive::Hklm) return fail("Access is denied. (os error 5)");
      return FakeRegistryAccess::write_value(h, p, n, v);
    }
  };
  power.deleted.clear();
  store.lock()->registry = std::make_shared<NoHklm>();
  auto refused = walk({"power_high"});
  EXPECT_EQ(refused.failed, (Failed{{"power_high", "could not record the new power plan: " + denied}}));
  EXPECT_EQ(power.active, balanced);
  EXPECT_THAT(power.deleted, ElementsAre(FakePowercfg::copy_guid(2)));
  EXPECT_THAT(applied_ids(), IsEmpty());
  EXPECT_EQ(on_disk(), "[]");
}

// snapshots.json lives where any program of the user can write. A planted or damaged entry is
// refused whole and stays on disk, with a text that names it and says why; the rest revert.
TEST_F(Tweaks, RevertWritesOnlyWhatTheCatalogueVouchesFor) {
  const std::string hp(high_performance_guid);
  const std::string ifeo = R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options\sethc.exe)";
  auto registry_entry = [](std::string id, Hive hive, std::string path, std::string name) {
    return to_json(Entry{std::move(id),
                         Prior{Prior::Registry{{{hive, std::move(path), std::move(name), RegValue::Str{"cmd.exe"}}}}},
                         1});
  };
  auto plan_entry = [](std::string id, std::string previous, std::optional<std::string> created) {
    return to_json(Entry{std::move(id), Prior{Prior::PowerPlan{std::move(previous), std::move(created)}}, 1});
  };
  struct Case {
    Json planted;
    std::string error;
  };
  const Case cases[] = {
      {registry_entry("game_mode", Hive::Hklm, ifeo, "Debugger"),
       "game_mode: not reverted: HKLM\\" + ifeo + "\\Debugger is not a value that it changes"},
      // A place of another tweak, or of this one under the other hive.
      {registry_entry("game_mode", Hive::Hkcu, R"(Control Panel\Desktop)", "MenuShowDelay"),
       R"(game_mode: not reverted: HKCU\Control Panel\Desktop\MenuShowDelay is not a value that it changes)"},
      {registry_entry("game_mode", Hive::Hklm, R"(Software\Microsoft\GameBar)", "AllowAutoGameMode"),
       R"(game_mode: not reverted: HKLM\Software\Microsoft\GameBar\AllowAutoGameMode is not a value that it changes)"},
      {registry_entry("no_such_tweak", Hive::Hkcu, R"(Software\Microsoft\GameBar)", "AllowAutoGameMode"),
       "no_such_tweak: not reverted: Velocis has no tweak of that name"},
      {registry_entry("power_high", Hive::Hkcu, R"(Software\Microsoft\GameBar)", "AllowAutoGameMode"),
       R"(power_high: not reverted: HKCU\Software\Microsoft\GameBar\AllowAutoGameMode is not a value that it changes)"},
      {plan_entry("game_mode", std::string(balanced), std::nullopt),
       "game_mode: not reverted: it does not change the power plan"},
      {plan_entry("power_high", "scheme_max", std::nullopt),
       R"(power_high: not reverted: the previous power plan "scheme_max" is not a GUID)"},
      {plan_entry("power_high", std::string(balanced), "/hibernate off"),
       R"(power_high: not reverted: the power plan to delete "/hibernate off" is not a GUID)"},
      // A plan Velocis did not make, such as one of Windows' own.
      {plan_entry("power_high", hp, std::string(balanced)),
       "power_high: not reverted: power plan " + std::string(balanced) + " was not made by Velocis"},
  };
  for (const auto& c : cases) {
    registry = std::make_shared<FakeRegistryAccess>();
    registry->put(Hive::Hkcu, R"(Control Panel\Desktop)", "MenuShowDelay", RegValue::Str{"100"});
    power = FakePowercfg{};
    power.active = hp;
    const Json legit = to_json(Entry{
        "menu_delay_short",
        Prior{Prior::Registry{{{Hive::Hkcu, R"(Control Panel\Desktop)", "MenuShowDelay", RegValue::Str{"400"}}}}}, 1});
    ASSERT_TRUE(files().write_file(snapshots_path, to_indented(Json::array({c.planted, legit}))));
    reset_store();
    runner->calls.clear();
    EXPECT_EQ(revert_all(store).error(), c.error);
    EXPECT_EQ(registry->writes.size(), 1u) << c.error;  // the legitimate entry's alone
    EXPECT_EQ(registry->get(Hive::Hkcu, R"(Control Panel\Desktop)", "MenuShowDelay"), RegValue(RegValue::Str{"400"}));
    EXPECT_THAT(runner->calls, IsEmpty()) << c.error;
    EXPECT_EQ(power.active, hp);
    EXPECT_EQ(parse_json(*on_disk()).value(), Json::array({c.planted})) << c.error;  // kept, as it was
  }
}

const std::string telemetry = R"(SOFTWARE\Policies\Microsoft\Windows\DataCollection)";
const std::string priority = R"(SYSTEM\CurrentControlSet\Control\PriorityControl)";
constexpr std::string_view hklm_record = R"(C:\ProgramData\Velocis\Tweaks\hklm-priors.json)";

// The file's entries with the prior of `id` replaced.
std::string planted(std::string_view text, const std::map<std::string, RegValue>& values) {
  auto entries = read_snapshots(parse_json(text).value()).value();
  for (auto& entry : entries)
    if (auto it = values.find(entry.tweak_id); it != values.end())
      std::get<Prior::Registry>(entry.prior.data).changes[0].value = it->second;
  return to_indented(snapshots_to_json(entries));
}

// snapshots.json is the user's to write, and the catalogue vouches only for the places: an HKLM
// prior is written back only when it is the value Velocis read, as the record in the admin-only
// folder holds it. The attack: a planted file under real tweak ids wrote a text and 0xFFFFFFFF
// into HKLM. HKCU priors are the user's own business.
TEST_F(Tweaks, RevertWritesBackOnlyTheHklmPriorsVelocisRecorded) {
  registry->put(Hive::Hklm, telemetry, "AllowTelemetry", RegValue::Dword{3});
  registry->put(Hive::Hklm, priority, "Win32PrioritySeparation", RegValue::Dword{2});
  registry->put(Hive::Hkcu, R"(Control Panel\Desktop)", "MenuShowDelay", RegValue::Str{"400"});
  ASSERT_TRUE(walk({"telemetry_min", "foreground_boost", "menu_delay_short"}).failed.empty());
  const auto genuine = *on_disk();
  ASSERT_TRUE(files().write_file(snapshots_path, planted(genuine, {{"telemetry_min", RegValue::Str{"planted text"}},
                                                                   {"foreground_boost", RegValue::Dword{0xFFFFFFFF}},
                                                                   {"menu_delay_short", RegValue::Str{"7"}}})));
  const auto planted_text = *on_disk();
  reset_store();
  registry->writes.clear();
  EXPECT_EQ(
      revert_all(store).error(),
      "telemetry_min: not reverted: HKLM\\" + telemetry +
          "\\AllowTelemetry in snapshots.json is not the value Velocis read before applying it; foreground_boost: "
          "not reverted: HKLM\\" +
          priority + "\\Win32PrioritySeparation in snapshots.json is not the value Velocis read before applying it");
  EXPECT_EQ(registry->get(Hive::Hklm, telemetry, "AllowTelemetry"), RegValue(RegValue::Dword{1}));
  EXPECT_EQ(registry->get(Hive::Hklm, priority, "Win32PrioritySeparation"), RegValue(RegValue::Dword{38}));
  EXPECT_EQ(registry->get(Hive::Hkcu, R"(Control Panel\Desktop)", "MenuShowDelay"), RegValue(RegValue::Str{"7"}));
  EXPECT_EQ(registry->writes.size(), 1u);
  // The refused entries stay on disk as they were, and revert once they are as Velocis wrote them.
  auto kept = read_snapshots(parse_json(*on_disk()).value()).value();
  auto planted_entries = read_snapshots(parse_json(planted_text).value()).value();
  EXPECT_EQ(kept, (std::vector<Entry>{planted_entries[0], planted_entries[1]}));
  ASSERT_TRUE(files().write_file(snapshots_path, genuine));
  reset_store();
  ASSERT_TRUE(revert_all(store));
  EXPECT_EQ(registry->get(Hive::Hklm, telemetry, "AllowTelemetry"), RegValue(RegValue::Dword{3}));
  EXPECT_EQ(registry->get(Hive::Hklm, priority, "Win32PrioritySeparation"), RegValue(RegValue::Dword{2}));
  EXPECT_EQ(parse_json(memory.text(hklm_record).value()).value(), Json::array());
}

// Without the record (a snapshots.json planted before Velocis ever ran, or one from before the
// record existed) nothing vouches for an HKLM prior: it is refused and kept, the HKCU ones revert.
TEST_F(Tweaks, HklmPriorsWithoutARecordAreRefused) {
  registry->put(Hive::Hklm, telemetry, "AllowTelemetry", RegValue::Dword{3});
  registry->put(Hive::Hkcu, R"(Control Panel\Desktop)", "MenuShowDelay", RegValue::Str{"400"});
  ASSERT_TRUE(walk({"telemetry_min", "menu_delay_short"}).failed.empty());
  const auto applied = *on_disk();
  memory.remove(hklm_record);
  ASSERT_TRUE(files().write_file(snapshots_path, planted(applied, {{"telemetry_min", RegValue::Str{"planted text"}}})));
  reset_store();
  EXPECT_EQ(revert_all(store).error(), "telemetry_min: not reverted: HKLM\\" + telemetry +
                                           "\\AllowTelemetry in snapshots.json is not the value Velocis read before "
                                           "applying it");
  EXPECT_EQ(registry->get(Hive::Hklm, telemetry, "AllowTelemetry"), RegValue(RegValue::Dword{1}));
  EXPECT_EQ(registry->get(Hive::Hkcu, R"(Control Panel\Desktop)", "MenuShowDelay"), RegValue(RegValue::Str{"400"}));
  EXPECT_THAT(applied_ids(), ElementsAre("telemetry_min"));
  EXPECT_FALSE(memory.exists(hklm_record));  // loading wrote nothing
}

TEST_F(Tweaks, ListTweaksShowsTheAppliedState) {
  ASSERT_TRUE(walk({"hags_on"}).failed.empty());
  auto rows = list_tweaks(store);
  ASSERT_EQ(rows.size(), 26u);
  for (const auto& row : rows) {
    EXPECT_EQ(row.applied, row.tweak.id == "hags_on") << row.tweak.id;
    EXPECT_EQ(row.applied_at, row.applied ? std::optional(applied_time) : std::nullopt) << row.tweak.id;
  }
  EXPECT_EQ(rows[6].tweak.id, "hags_on");
}

// Whole rows, key order and nulls included: the page reads them as they stand.
TEST(TweakRows, AreWrittenWhole) {
  auto tweak = [](const std::string& id, TweakCategory category, std::string path) {
    return Tweak{.id = id,
                 .name_en = id + " en",
                 .name_ur = id + " ur",
                 .desc_en = id + " desc en",
                 .desc_ur = id + " desc ur",
                 .category = category,
                 .action = {TweakAction::Registry{{{Hive::Hkcu, std::move(path), "Value", RegValue::Dword{1}}}}}};
  };
  const Tweak plain = tweak("a", TweakCategory::Visuals, R"(Control Panel\Desktop)");
  Tweak policy = tweak("b", TweakCategory::Privacy, R"(Software\Policies\X)");
  policy.risk = Risk::Medium;
  policy.needs_restart = true;
  policy.recommended_for = {PcClass::Low, PcClass::High};
  policy.preset = Preset::Balanced;
  const std::pair<TweakStatus, std::string_view> cases[] = {
      {{plain, false, std::nullopt, std::nullopt},
       R"({"id":"a","category":"Visuals","name_en":"a en","name_ur":"a ur","desc_en":"a desc en","desc_ur":"a desc ur",)"
       R"("risk":"Low","needs_restart":false,"recommended_for":[],"preset":null,"applied":false,"applied_at":null,)"
       R"("drift":null,"policy":false,"needs_admin":false})"},
      {{policy, true, applied_time, Drift::Changed},
       R"({"id":"b","category":"Privacy","name_en":"b en","name_ur":"b ur","desc_en":"b desc en","desc_ur":"b desc ur",)"
       R"("risk":"Medium","needs_restart":true,"recommended_for":["Low","High"],"preset":"Balanced","applied":true,)"
       R"("applied_at":1765800000,"drift":"Changed","policy":true,"needs_admin":true})"},
  };
  for (const auto& [row, json] : cases) EXPECT_EQ(to_compact(to_json(row)), json) << row.tweak.id;
}

// The list reads back what Velocis wrote and writes nothing; a value changed behind its back is
// Changed, one it cannot read Unreadable. Apply again writes the tweak's values and keeps the
// prior, so revert still gives back the user's original.
TEST_F(Tweaks, AValueChangedBehindVelocisBackIsChangedAndAppliedAgainWithThePriorKept) {
  const std::string desktop = R"(Control Panel\Desktop)";
  registry->put(Hive::Hkcu, desktop, "MenuShowDelay", RegValue::Str{"400"});
  ASSERT_TRUE(walk({"menu_delay_short", "game_mode"}).failed.empty());
  const auto recorded = on_disk();
  auto drift = [&](std::string_view id) {
    for (const auto& row : list_tweaks(store))
      if (row.tweak.id == id) return row.drift;
    return std::optional<Drift>();
  };
  registry->writes.clear();
  EXPECT_EQ(drift("menu_delay_short"), Drift::None);
  EXPECT_EQ(drift("hags_on"), std::nullopt);  // not applied

  registry->put(Hive::Hkcu, desktop, "MenuShowDelay", RegValue::Str{"300"});  // Windows or another program
  EXPECT_EQ(drift("menu_delay_short"), Drift::Changed);
  EXPECT_EQ(drift("game_mode"), Drift::None);
  registry->put(Hive::Hkcu, R"(Software\Microsoft\GameBar)", "AllowAutoGameMode", RegValue::Missing{});
  EXPECT_EQ(drift("game_mode"), Drift::Changed);  // a value deleted is changed too
  EXPECT_TRUE(registry->writes.empty());          // listing writes nothing

  ASSERT_TRUE(reapply_tweak(store, "menu_delay_short"));
  EXPECT_EQ(registry->get(Hive::Hkcu, desktop, "MenuShowDelay"), RegValue(RegValue::Str{"100"}));
  EXPECT_EQ(drift("menu_delay_short"), Drift::None);
  EXPECT_EQ(drift("game_mode"), Drift::Changed);  // only the tweak asked for
  EXPECT_EQ(on_disk(), recorded);                 // the prior stays the user's original
  EXPECT_EQ(reapply_tweak(store, "hags_on").error(), "hags_on: not applied again: it is not applied");

  ASSERT_TRUE(revert_tweak(store, "menu_delay_short"));
  EXPECT_EQ(registry->get(Hive::Hkcu, desktop, "MenuShowDelay"), RegValue(RegValue::Str{"400"}));

  struct Unreadable : FakeRegistryAccess {
    Result<RegValue> read_value(Hive h, std::string_view p, std::string_view n) override {
      if (n == "AllowAutoGameMode") return fail("Access is denied. (os error 5)");
      return FakeRegistryAccess::read_value(h, p, n);
    }
  };
  auto unreadable = std::make_shared<Unreadable>();
  unreadable->put(Hive::Hkcu, R"(Software\Microsoft\GameBar)", "AutoGameModeEnabled", RegValue::Dword{1});
  store.lock()->registry = unreadable;
  EXPECT_EQ(drift("game_mode"), Drift::Unreadable);
  unreadable->put(Hive::Hkcu, R"(Software\Microsoft\GameBar)", "AutoGameModeEnabled", RegValue::Dword{0});
  EXPECT_EQ(drift("game_mode"), Drift::Changed);  // what can be read says enough
}

// The power-plan tweak holds while its plan is the active one; Apply again activates it again.
TEST_F(Tweaks, APowerPlanSwitchedBackIsChangedAndAppliedAgain) {
  for (bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "a copy" : "High performance");
    if (hidden) power.plans.erase(std::string(high_performance_guid));
    ASSERT_TRUE(walk({"power_high"}).failed.empty());
    const std::string plan = power.active;
    const auto recorded = on_disk();
    auto drift = [&] { return list_tweaks(store)[9].drift; };
    EXPECT_EQ(drift(), Drift::None);
    power.active = std::string(balanced);  // the user, or Windows after an update
    runner->calls.clear();
    EXPECT_EQ(drift(), Drift::Changed);
    EXPECT_EQ(runner->calls, (std::vector<Call>{{"/getactivescheme"}}));  // listing changes nothing
    power.refuse = {{"/getactivescheme"}};
    EXPECT_EQ(drift(), Drift::Unreadable);
    power.refuse.clear();

    ASSERT_TRUE(reapply_tweak(store, "power_high"));
    EXPECT_EQ(power.active, plan);
    EXPECT_EQ(drift(), Drift::None);
    EXPECT_EQ(on_disk(), recorded);
    ASSERT_TRUE(revert_tweak(store, "power_high"));
    EXPECT_EQ(power.active, balanced);
  }
}

// Values under Software\Policies make Windows Settings say "Some settings are managed by your
// organization" while they are there: the list says which tweaks write them, and revert
// deletes every one Velocis created, leaving the policies of others as they were.
TEST_F(Tweaks, PolicyTweaksAreMarkedAndRevertRemovesThePolicyValuesVelocisCreated) {
  std::vector<std::string> policy;
  for (const auto& row : list_tweaks(store))
    if (to_json(row)["policy"] == true) policy.push_back(row.tweak.id);
  EXPECT_THAT(policy, ElementsAre("compat_assistant_off", "browser_background_off", "web_search_off", "telemetry_min"));

  const std::string edge = R"(SOFTWARE\Policies\Microsoft\Edge)";
  registry->put(Hive::Hklm, edge, "HomepageLocation", RegValue::Str{"https://example.org"});  // the admin's
  registry->put(Hive::Hklm, R"(SOFTWARE\Policies\Microsoft\Windows\DataCollection)", "AllowTelemetry",
                RegValue::Dword{3});
  const auto before = registry->all();
  ASSERT_TRUE(walk(policy).failed.empty());
  EXPECT_GT(registry->all().size(), before.size());
  ASSERT_TRUE(revert_all(store));
  EXPECT_EQ(registry->all(), before);
}

// The banner goes only with the keys: revert deletes each policy key that its apply created
// and that holds nothing afterwards (deepest first), across a restart, and no key of another.
struct KeyCase {
  std::string label;
  std::function<void(FakeRegistryAccess&)> before, while_applied;
  std::vector<std::string> kept, gone;  // HKLM keys after revert
};

TEST_F(Tweaks, RevertDeletesThePolicyKeysItCreatedThatAreEmpty) {
  const std::string policies = R"(SOFTWARE\Policies)", microsoft = policies + R"(\Microsoft)",
                    edge = microsoft + R"(\Edge)", google = policies + R"(\Google)", chrome = google + R"(\Chrome)";
  const KeyCase cases[] = {
      {"none existed", [](auto&) {}, [](auto&) {}, {policies}, {edge, microsoft, chrome, google}},
      {"the Edge key existed, empty",
       [&](auto& r) { r.add_key(Hive::Hklm, edge); },
       [](auto&) {},
       {policies, microsoft, edge},
       {chrome, google}},
      {"the Edge key holds the admin's value",
       [&](auto& r) { r.put(Hive::Hklm, edge, "HomepageLocation", RegValue::Str{"https://example.org"}); },
       [](auto&) {},
       {policies, microsoft, edge},
       {chrome, google}},
      {"another program added a value and a subkey while applied",
       [](auto&) {},
       [&](auto& r) {
         r.put(Hive::Hklm, chrome, "HomepageLocation", RegValue::Str{"https://example.org"});
         r.add_key(Hive::Hklm, microsoft + R"(\Windows)");
       },
       {policies, microsoft, chrome, google},
       {edge}},
  };
  for (const auto& c : cases) {
    registry = std::make_shared<FakeRegistryAccess>();
    (void)files().delete_file(snapshots_path);
    reset_store();
    c.before(*registry);
    ASSERT_TRUE(walk({"browser_background_off", "web_search_off"}).failed.empty()) << c.label;
    c.while_applied(*registry);
    reset_store();
    ASSERT_TRUE(revert_all(store)) << c.label;
    for (const auto& key : c.kept) EXPECT_TRUE(registry->has_key(Hive::Hklm, key)) << c.label << ": " << key;
    for (const auto& key : c.gone) EXPECT_FALSE(registry->has_key(Hive::Hklm, key)) << c.label << ": " << key;
    EXPECT_FALSE(registry->has_key(Hive::Hkcu, R"(Software\Policies\Microsoft)")) << c.label;
    EXPECT_TRUE(registry->has_key(Hive::Hkcu, R"(Software\Policies)")) << c.label;
  }
}

// snapshots.json is the user's: a key it says Velocis created is deleted only when it is one of
// the tweak's own policy keys below Software\Policies and, in HKLM, the admin-only record says so.
TEST_F(Tweaks, RevertDeletesNoKeyThatSnapshotsJsonAloneSaysWasCreated) {
  const std::string edge = R"(SOFTWARE\Policies\Microsoft\Edge)";
  registry->add_key(Hive::Hklm, edge);  // existed before, empty
  registry->add_key(Hive::Hkcu, R"(Software\Policies\Microsoft\Windows\Explorer)");
  const std::vector<RegKey> planted_keys = {
      {Hive::Hklm, edge},                                            // not vouched for by the record
      {Hive::Hklm, R"(SOFTWARE\Policies\Microsoft\Windows\Empty)"},  // not the tweak's
      {Hive::Hkcu, R"(Software\Policies)"},                          // not below Software\Policies
      {Hive::Hkcu, R"(Software\Policies\Microsoft\Edge)"},           // not the tweak's
      {Hive::Hkcu, R"(Software\Empty)"},
  };
  for (const auto& key : planted_keys) registry->add_key(key.hive, key.path);
  ASSERT_TRUE(walk({"browser_background_off", "web_search_off"}).failed.empty());
  auto entries = read_snapshots(Json::parse(*on_disk())).value();
  for (auto& entry : entries) {
    auto keys = entry.created_keys.value_or(std::vector<RegKey>{});
    keys.insert(keys.end(), planted_keys.begin(), planted_keys.end());
    entry.created_keys = keys;
  }
  ASSERT_TRUE(files().write_file(snapshots_path, to_indented(snapshots_to_json(entries))));
  reset_store();
  ASSERT_TRUE(revert_all(store));
  for (const auto& key : planted_keys) EXPECT_TRUE(registry->has_key(key.hive, key.path)) << key.path;
  EXPECT_FALSE(registry->has_key(Hive::Hklm, R"(SOFTWARE\Policies\Google)"));  // its own, recorded
}

TEST_F(Tweaks, SnapshotsSurviveARestartAndRevertFromTheFile) {
  registry->put(Hive::Hkcu, R"(Control Panel\Desktop)", "MenuShowDelay", RegValue::Str{"400"});
  ASSERT_TRUE(walk({"menu_delay_short", "power_high", "ntfs_last_access_off"}).failed.empty());
  reset_store();
  EXPECT_THAT(applied_ids(), ElementsAre("power_high", "menu_delay_short", "ntfs_last_access_off"));
  ASSERT_TRUE(revert_all(store));
  EXPECT_EQ(registry->get(Hive::Hkcu, R"(Control Panel\Desktop)", "MenuShowDelay"), RegValue(RegValue::Str{"400"}));
  EXPECT_EQ(registry->all().size(), 1u);
  EXPECT_EQ(power.active, balanced);
}

// Crash safety: the process dies at every single step of applying a whole preset (each
// registry write, each file operation of each save, each powercfg run). After the restart the
// file is a complete list, and reverting everything it holds gives back the PC as it was.
using fakes::Crash;

TEST(TweakCrashSafety, ARestartAfterACrashAtAnyStepRevertsToTheOriginalPc) {
  // Every kind of step: Hkcu and Hklm writes, texts and numbers, absent and present priors, the plan.
  const std::vector<std::string> ids = {"game_dvr_off",    "mouse_accel_off",  "multimedia_games",    "power_high",
                                        "suggestions_off", "menu_delay_short", "ntfs_last_access_off"};
  std::size_t steps_of_a_full_apply = 0;
  std::size_t crash_points = 0;
  for (std::size_t crash_at = 1;; ++crash_at) {
    fakes::FakeFiles disk;
    auto values = std::make_shared<FakeRegistryAccess>();
    // A mix of present and absent prior values.
    values->put(Hive::Hkcu, R"(Control Panel\Mouse)", "MouseSpeed", RegValue::Str{"1"});
    values->put(Hive::Hkcu, R"(Control Panel\Desktop)", "MenuShowDelay", RegValue::Str{"400"});
    values->put(Hive::Hklm, R"(SYSTEM\CurrentControlSet\Control\FileSystem)", "NtfsDisableLastAccessUpdate",
                RegValue::Dword{0x80000002u});
    values->put(Hive::Hkcu, R"(System\GameConfigStore)", "GameDVR_Enabled", RegValue::Dword{1});
    const auto original = values->all();
    FakePowercfg power;
    std::size_t step = 0;
    bool stepping = false;  // from the first step of the apply
    auto count = [&] {
      if (stepping && ++step == crash_at) throw Crash{};
    };
    auto hook = [&](fakes::Step) -> std::optional<std::uint32_t> {
      count();
      return std::nullopt;
    };
    auto runner = std::make_shared<ScriptedRunner>([&](std::string_view p, const Call& a) {
      count();
      return power(p, a);
    });
    auto registry = std::make_shared<fakes::SteppedRegistryAccess>(*values, hook);
    fakes::SteppedFiles files(disk, hook);
    bool crashed = false;
    {
      auto store = load_snapshot_store(files, std::string(snapshots_path), registry, runner).value();
      stepping = true;
      try {
        apply_walk(store, ids);
      } catch (const Crash&) {
        crashed = true;
      }
    }
    if (!crashed) {
      steps_of_a_full_apply = step;
      break;
    }
    ++crash_points;
    stepping = false;
    auto restarted = load_snapshot_store(files, std::string(snapshots_path), registry, runner);
    ASSERT_TRUE(restarted) << "crash at step " << crash_at << ": " << restarted.error();
    Guarded<SnapshotStore> guarded(std::move(*restarted));
    ASSERT_TRUE(revert_all(guarded)) << "crash at step " << crash_at;
    EXPECT_EQ(values->all(), original) << "crash at step " << crash_at;
    EXPECT_EQ(power.active, balanced) << "crash at step " << crash_at;
  }
  // Six registry tweaks with 18 writes and one save each; the plan's two runs and one save.
  // A save is three file steps (folder, temporary file, rename). Two of the tweaks have HKLM
  // priors, recorded before their save in the admin folder (temporary file, rename).
  EXPECT_EQ(steps_of_a_full_apply, 18 + 6 * 3 + 2 + 1 * 3 + 2 * 2);
  EXPECT_EQ(crash_points, steps_of_a_full_apply);
  RecordProperty("crash_points", static_cast<int>(crash_points));
}

}  // namespace
}  // namespace velocis
