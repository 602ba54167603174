/*
 * Pins the tweak catalogue: its 26 ids in a fixed order, texts in both languages, registry writes
 * and their value kinds, and the id lists per preset and PC class. It also pins the JSON that a
 * TweakStatus becomes, including the needs_admin flag. catalogue_order is the reference the preset
 * lists are checked against, and by_id and writes are the lookups the tests share.
 */
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/catalog.h"
#include "engine/tweaks.h"

namespace velocis {
namespace {

using ::testing::ElementsAre;

// Reference order of all 26 ids; preset lists must follow it.
const std::vector<std::string> catalogue_order = {"game_mode",
                                                  "game_dvr_off",
                                                  "mouse_accel_off",
                                                  "multimedia_games",
                                                  "foreground_boost",
                                                  "timer_resolution_global",
                                                  "hags_on",
                                                  "fullscreen_opt_off",
                                                  "mpo_off",
                                                  "power_high",
                                                  "power_throttling_off",
                                                  "background_apps_off",
                                                  "startup_delay_off",
                                                  "error_reporting_off",
                                                  "compat_assistant_off",
                                                  "browser_background_off",
                                                  "ads_id_off",
                                                  "suggestions_off",
                                                  "tailored_experiences_off",
                                                  "web_search_off",
                                                  "telemetry_min",
                                                  "visual_effects_perf",
                                                  "transparency_off",
                                                  "menu_delay_short",
                                                  "network_throttling_off",
                                                  "ntfs_last_access_off"};

// Throws on an unknown id, so a misspelt id fails the test with a message.
const Tweak& by_id(const std::vector<Tweak>& catalog, std::string_view id) {
  for (const auto& t : catalog)
    if (t.id == id) return t;
  throw std::runtime_error("no tweak " + std::string(id));
}

// std::get throws bad_variant_access for a non-registry action such as power_high's power plan, so
// this is used only on registry tweaks.
const std::vector<RegChange>& writes(const Tweak& t) { return std::get<TweakAction::Registry>(t.action.data).writes; }

TEST(Catalog, HoldsTheTwentySixTweaksInOrderWithDistinctIds) {
  auto catalog = tweak_catalog();
  std::vector<std::string> ids;
  for (const auto& t : catalog) ids.push_back(t.id);
  EXPECT_EQ(ids, catalogue_order);
  // The set drops duplicates, so a size of 26 shows that all ids differ.
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 26u);
  for (const auto& t : catalog) {
    EXPECT_FALSE(t.name_en.empty() || t.name_ur.empty() || t.desc_en.empty() || t.desc_ur.empty()) << t.id;
    for (char c : t.id) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') << t.id;
    // power_high is the one tweak that switches a power plan, and not to the ultimate one; every
    // other tweak must be a registry action with at least one write.
    if (t.id == "power_high") {
      ASSERT_TRUE(std::holds_alternative<TweakAction::PowerPlan>(t.action.data));
      EXPECT_FALSE(std::get<TweakAction::PowerPlan>(t.action.data).ultimate);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<TweakAction::Registry>(t.action.data)) << t.id;
    EXPECT_FALSE(writes(t).empty()) << t.id;
    for (const auto& w : writes(t)) {
      EXPECT_FALSE(w.value.is_missing() || std::holds_alternative<RegValue::Binary>(w.value.data)) << t.id;
      EXPECT_FALSE(w.path.starts_with("\\") || w.path.ends_with("\\")) << t.id;
    }
  }
  // Write counts for tweaks that set several values at once.
  EXPECT_EQ(writes(by_id(catalog, "suggestions_off")).size(), 7u);
  EXPECT_EQ(writes(by_id(catalog, "multimedia_games")).size(), 4u);
  EXPECT_EQ(writes(by_id(catalog, "fullscreen_opt_off")).size(), 4u);
}

TEST(Catalog, EachCallGivesTheCallerItsOwnList) {
  auto first = tweak_catalog();
  // Changing and shortening the returned copy leaves later calls untouched, so each call builds a
  // fresh list.
  first[0].name_en = "changed";
  first.pop_back();
  EXPECT_EQ(tweak_catalog()[0].name_en, "Windows Game Mode on");
  EXPECT_EQ(tweak_catalog().size(), 26u);
}

TEST(Catalog, UnsignedAndStringValuesAreWrittenAsTheirKinds) {
  auto catalog = tweak_catalog();
  struct Case {
    std::string id;
    std::size_t index;
    std::string name;
    RegValue value;
  };
  // Values with the top bit set must keep their exact unsigned value as a Dword, and numbers
  // written as text must stay Str. The index is the write's place in the tweak's list.
  const Case cases[] = {
      {"network_throttling_off", 0, "NetworkThrottlingIndex", RegValue::Dword{0xFFFFFFFFu}},
      {"ntfs_last_access_off", 0, "NtfsDisableLastAccessUpdate", RegValue::Dword{0x80000001u}},
      {"mouse_accel_off", 0, "MouseSpeed", RegValue::Str{"0"}},
      {"mouse_accel_off", 1, "MouseThreshold1", RegValue::Str{"0"}},
      {"mouse_accel_off", 2, "MouseThreshold2", RegValue::Str{"0"}},
      {"menu_delay_short", 0, "MenuShowDelay", RegValue::Str{"100"}},
      {"multimedia_games", 3, "Scheduling Category", RegValue::Str{"High"}},
      {"foreground_boost", 0, "Win32PrioritySeparation", RegValue::Dword{38}},
  };
  for (const auto& c : cases) {
    const auto& w = writes(by_id(catalog, c.id)).at(c.index);
    EXPECT_EQ(w.name, c.name) << c.id;
    EXPECT_EQ(w.value, c.value) << c.id;
  }
  const auto& first = writes(by_id(catalog, "multimedia_games"))[0];
  // The multimedia values go to HKLM and game mode's to HKCU, which later decides needs_admin.
  EXPECT_EQ(first.hive, Hive::Hklm);
  EXPECT_EQ(first.path, R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Multimedia\SystemProfile)");
  EXPECT_EQ(writes(by_id(catalog, "game_mode"))[0].hive, Hive::Hkcu);
}

TEST(Catalog, TextsWithInnerQuotesAndTheUrduDescriptionsWeWrote) {
  auto catalog = tweak_catalog();
  // Inner quotes must survive as plain characters in the stored text.
  EXPECT_EQ(by_id(catalog, "mouse_accel_off").desc_en,
            "Turns off \"Enhance pointer precision\" so aim moves the same distance at any speed.");
  EXPECT_THAT(by_id(catalog, "browser_background_off").desc_ur,
              ::testing::HasSubstr("\"managed by your organization\""));
  EXPECT_EQ(by_id(catalog, "menu_delay_short").name_ur, "تیز مینو");
  for (auto id : {"mouse_accel_off", "power_high"}) {
    const auto& text = by_id(catalog, id).desc_ur;
    EXPECT_TRUE(text.ends_with("۔")) << id;  // one Urdu sentence
    // find returns the first occurrence; matching the size minus the mark's byte length means the
    // first occurrence is also the last, the mark being several bytes in UTF-8.
    EXPECT_EQ(text.find("۔"), text.size() - std::string_view("۔").size()) << id;
  }
}

// One preset and PC class, with the number of ids expected.
struct PresetCase {
  Preset preset;
  PcClass pc_class;
  std::size_t count;
  std::vector<std::string> absent;  // catalogue tweaks of the preset that this class leaves out
};

TEST(PresetTweakIds, GiveTheCountsOfEveryPresetAndClass) {
  // Balanced on a High PC gives 18: the 21 ids Balanced picks on a Low PC, less
  // background_apps_off, visual_effects_perf and transparency_off. Max holds 25 of the 26, since
  // mpo_off is never picked.
  const PresetCase cases[] = {
      {Preset::Lite, PcClass::Low, 10, {}},
      {Preset::Lite, PcClass::Mid, 10, {}},
      {Preset::Lite, PcClass::High, 9, {"background_apps_off"}},
      {Preset::Balanced, PcClass::Low, 21, {}},
      {Preset::Balanced, PcClass::Mid, 20, {"visual_effects_perf"}},
      {Preset::Balanced, PcClass::High, 18, {"background_apps_off", "visual_effects_perf", "transparency_off"}},
      {Preset::Max, PcClass::Low, 24, {"hags_on"}},
      {Preset::Max, PcClass::Mid, 24, {"visual_effects_perf"}},
      {Preset::Max, PcClass::High, 22, {"background_apps_off", "visual_effects_perf", "transparency_off"}},
  };
  auto catalog = tweak_catalog();
  for (const auto& c : cases) {
    auto ids = preset_tweak_ids(c.preset, c.pc_class);
    auto label =
        std::string(enum_name(c.preset, preset_names)) + "/" + std::string(enum_name(c.pc_class, pc_class_names));
    EXPECT_EQ(ids.size(), c.count) << label;
    for (const auto& id : c.absent) EXPECT_THAT(ids, ::testing::Not(::testing::Contains(id))) << label;
    // mpo_off is in the catalogue, but no preset picks it for any class.
    EXPECT_THAT(ids, ::testing::Not(::testing::Contains("mpo_off"))) << label;
    // Catalogue order, and a smaller preset's ids are always part of a larger one's.
    std::vector<std::string> ordered;
    // Filtering catalogue_order by membership gives the expected order, and it drops duplicates,
    // so a repeated id also fails the comparison.
    for (const auto& id : catalogue_order)
      if (std::find(ids.begin(), ids.end(), id) != ids.end()) ordered.push_back(id);
    EXPECT_EQ(ids, ordered) << label;
    if (c.preset != Preset::Lite) {
      // Stepping down one preset by casting relies on Preset values being consecutive, with Lite
      // lowest.
      auto smaller = preset_tweak_ids(static_cast<Preset>(static_cast<int>(c.preset) - 1), c.pc_class);
      for (const auto& id : smaller) EXPECT_THAT(ids, ::testing::Contains(id)) << label;
    }
  }
}

TEST(PresetTweakIds, LiteForHighAndHagsOnlyAboveLow) {
  EXPECT_THAT(preset_tweak_ids(Preset::Lite, PcClass::High),
              ElementsAre("game_mode", "game_dvr_off", "mouse_accel_off", "power_high", "startup_delay_off",
                          "ads_id_off", "suggestions_off", "tailored_experiences_off", "menu_delay_short"));
  auto mid = preset_tweak_ids(Preset::Max, PcClass::Mid);
  auto hags = std::find(mid.begin(), mid.end(), "hags_on");
  ASSERT_NE(hags, mid.end());
  // Its neighbours show that hags_on keeps its catalogue place in Max on a Mid PC.
  EXPECT_EQ(*(hags - 1), "timer_resolution_global");
  EXPECT_EQ(*(hags + 1), "fullscreen_opt_off");
  // Lite includes two tweaks that need a restart.
  auto catalog = tweak_catalog();
  std::vector<std::string> restart;
  for (const auto& id : preset_tweak_ids(Preset::Lite, PcClass::Low))
    if (by_id(catalog, id).needs_restart) restart.push_back(id);
  // Of Lite's ten ids, only these two need a restart, and they appear in catalogue order.
  EXPECT_THAT(restart, ElementsAre("mouse_accel_off", "menu_delay_short"));
}

TEST(TweakStatusJson, SerialisesTheCatalogueFieldsAndTheAppliedState) {
  auto catalog = tweak_catalog();
  // applied_at is a plain integer passed through unchanged, and drift Changed prints by name.
  TweakStatus hags{by_id(catalog, "hags_on"), true, 1765800000, Drift::Changed};
  // Field order is fixed. The catalogue entry supplies recommended_for and preset, and the JSON
  // never includes the action itself.
  EXPECT_EQ(
      to_compact(to_json(hags)),
      R"({"id":"hags_on","category":"Fps","name_en":"Hardware-accelerated GPU scheduling","name_ur":")" +
          by_id(catalog, "hags_on").name_ur + R"(","desc_en":")" + by_id(catalog, "hags_on").desc_en +
          R"(","desc_ur":")" + by_id(catalog, "hags_on").desc_ur +
          R"(","risk":"Medium","needs_restart":true,"recommended_for":["Mid","High"],"preset":"Max","applied":true,"applied_at":1765800000,"drift":"Changed","policy":false,"needs_admin":true})");
  // Built without drift, so drift serialises as null; mpo_off has no recommended classes and no
  // preset, so those print as an empty array and null.
  auto mpo = to_json(TweakStatus{by_id(catalog, "mpo_off"), false, std::nullopt});
  EXPECT_EQ(mpo["recommended_for"], Json::array());
  EXPECT_TRUE(mpo["preset"].is_null());
  EXPECT_TRUE(mpo["applied_at"].is_null());
  EXPECT_TRUE(mpo["drift"].is_null());
  EXPECT_FALSE(mpo.contains("action"));
  // category prints by name, here Storage.
  EXPECT_EQ(to_json(TweakStatus{by_id(catalog, "ntfs_last_access_off"), false, {}})["category"], "Storage");
}

// Which tweaks a Velocis without administrator rights cannot apply, as the list tells the page:
// those writing HKLM and those writing a policy in either hive. Any user may switch to the High
// performance plan where it exists.
TEST(TweakStatusJson, NeedsAdminForHklmPolicyAndPowerPlanTweaksOnly) {
  // why is printed on failure, to give the reason expected for each flag.
  const struct {
    std::string_view id;
    bool needs_admin;
    std::string_view why;
  } named[] = {
      {"game_mode", false, "HKCU values only"},
      {"menu_delay_short", false, "an HKCU string value"},
      {"multimedia_games", true, "HKLM values"},
      {"compat_assistant_off", true, "an HKLM policy"},
      {"web_search_off", true, "HKCU values and one HKCU policy"},
      {"power_high", false, "switches to an existing plan"},
  };
  auto catalog = tweak_catalog();
  for (const auto& c : named)
    EXPECT_EQ(to_json(TweakStatus{by_id(catalog, c.id), false, {}})["needs_admin"], c.needs_admin)
        << c.id << ": " << c.why;

  // Collecting every flagged id in catalogue order pins the full list, so any change to which
  // tweaks are flagged fails this check.
  std::vector<std::string> marked;
  for (const auto& t : catalog)
    if (to_json(TweakStatus{t, false, {}})["needs_admin"] == true) marked.push_back(t.id);
  EXPECT_THAT(marked, ElementsAre("multimedia_games", "foreground_boost", "timer_resolution_global", "hags_on",
                                  "mpo_off", "power_throttling_off", "error_reporting_off", "compat_assistant_off",
                                  "browser_background_off", "web_search_off", "telemetry_min", "network_throttling_off",
                                  "ntfs_last_access_off"));
}

}  // namespace
}  // namespace velocis
