/*
 * Tests the power-plan steps through a scripted runner over a fake powercfg that answers like
 * Windows and records each call. find_scheme_guid and is_scheme_guid pick plan GUIDs out of
 * powercfg text; apply_power_plan reads the active plan once, tries High performance, else
 * duplicates a plan and activates the copy, passing what a revert will need to the keep callback
 * first. revert_power_plan reactivates the previous plan and then deletes any copy. Failures
 * return the runner's or powercfg's text, and a copy already made is deleted again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>

#include "engine/power.h"
#include "tests/support/fakes/powercfg.h"
#include "tests/support/fakes/runner.h"

namespace velocis {
namespace {

using fakes::ScriptedRunner;
using Call = std::vector<std::string>;

// A match is 36 characters shaped 8-4-4-4-12 in ASCII hex, returned in lower case; surrounding
// braces are passed over, and scanning goes on past a window that fails.
TEST(FindSchemeGuid, FindsTheFirstWindowOfTheShape) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"Power Scheme GUID: 0A1B2C3D-0000-4000-8000-00AABBCCDDEE  (High performance)\r\n",
       "0a1b2c3d-0000-4000-8000-00aabbccddee"},
      {"{8C5E7FDA-E8BF-4A96-9A85-A6E23A8C635C}", "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c"},
      {"381b4222-f694-41f0-9685-ff5bb260df2e", "381b4222-f694-41f0-9685-ff5bb260df2e"},
      // A run of the right length with a non-hex letter in its last piece, then a real one.
      {"x 381b4222-f694-41f0-9685-ff5bb260dfzz then a1841308-3541-4fab-bc81-f71556f20b4a",
       "a1841308-3541-4fab-bc81-f71556f20b4a"},
      // Non-ASCII characters count as one character each, not as bytes.
      {"Schéma d’alimentation : 381b4222-f694-41f0-9685-ff5bb260df2e  (Équilibré)",
       "381b4222-f694-41f0-9685-ff5bb260df2e"},
      {"381b4222f694-41f0-9685-ff5bb260df2e0", std::nullopt},  // pieces of the wrong lengths
      {"381b4222-f694-41f0-9685-ff5bb260df2", std::nullopt},   // 35 characters
      {"381b4222-f694-41f0-9685+ff5bb260df2e", std::nullopt},
      {"٣٨١b4222-f694-41f0-9685-ff5bb260df2e", std::nullopt},  // Arabic-Indic digits are not hex
      {"", std::nullopt},
      {"Invalid Parameters -- try \"/?\" for help", std::nullopt},
  };
  for (const auto& [text, guid] : cases) EXPECT_EQ(find_scheme_guid(text), guid) << text;
}

// The fake starts on the balanced plan and names its first duplicate with the copy GUID.
constexpr std::string_view balanced = fakes::balanced_guid;
constexpr std::string_view copy = fakes::first_copy_guid;

// A PC whose powercfg answers like Windows'; its runner records every call.
struct PowerPc : fakes::FakePowercfg {
  // Routes every run to the fake's own answer for that program and those arguments.
  ScriptedRunner runner{[this](std::string_view program, const Call& args) { return (*this)(program, args); }};
};

const std::string hp(high_performance_guid);
// A keep callback that accepts every prior and stores nothing.
const KeepPowerPrior keep_nothing = [](const Prior::PowerPlan&) -> Result<void> { return {}; };

TEST(ApplyPowerPlan, ActivatesHighPerformanceWhenItExists) {
  PowerPc pc;
  // {false} asks for High performance rather than the ultimate plan.
  auto prior = apply_power_plan(pc.runner, {false}, keep_nothing);
  ASSERT_TRUE(prior) << prior.error();
  // Only the previous plan is recorded, since nothing was created.
  EXPECT_EQ(*prior, (Prior::PowerPlan{std::string(balanced), std::nullopt}));
  EXPECT_THAT(pc.runner.calls, ::testing::ElementsAre(Call{"/getactivescheme"}, Call{"/setactive", hp}));
  EXPECT_THAT(pc.runner.programs, ::testing::Each(std::string("powercfg.exe")));

  pc.runner.calls.clear();
  // With no copy recorded, reverting is a single /setactive of the previous plan.
  ASSERT_TRUE(revert_power_plan(pc.runner, prior->previous_guid, prior->created_guid));
  EXPECT_THAT(pc.runner.calls, ::testing::ElementsAre(Call{"/setactive", std::string(balanced)}));
}

TEST(ApplyPowerPlan, DuplicatesHighPerformanceWhenItCannotBeActivated) {
  PowerPc pc;
  // With High performance gone from the plan set, /setactive on it fails and the plan is
  // duplicated instead.
  pc.plans.erase(hp);
  pc.duplicate_output = "Power Scheme GUID: 5E0A7F11-2B3C-4D5E-8F90-A1B2C3D4E5F6  (High performance)\r\n";
  auto prior = apply_power_plan(pc.runner, {false}, keep_nothing);
  ASSERT_TRUE(prior) << prior.error();
  EXPECT_EQ(*prior, (Prior::PowerPlan{std::string(balanced), std::string(copy)}));  // stored in lower case
  EXPECT_THAT(pc.runner.calls,
              ::testing::ElementsAre(Call{"/getactivescheme"}, Call{"/setactive", hp}, Call{"-duplicatescheme", hp},
                                     Call{"/setactive", std::string(copy)}));
  pc.runner.calls.clear();
  ASSERT_TRUE(revert_power_plan(pc.runner, prior->previous_guid, prior->created_guid));
  // Reverting brings the previous plan back first and deletes the copy only after that.
  EXPECT_THAT(pc.runner.calls,
              ::testing::ElementsAre(Call{"/setactive", std::string(balanced)}, Call{"/delete", std::string(copy)}));
}

TEST(ApplyPowerPlan, UltimateAlwaysCopiesTheUltimatePlan) {
  PowerPc pc;
  // {true} skips High performance and duplicates the ultimate plan directly.
  auto prior = apply_power_plan(pc.runner, {true}, keep_nothing);
  ASSERT_TRUE(prior) << prior.error();
  EXPECT_EQ(prior->created_guid, std::string(copy));
  EXPECT_THAT(pc.runner.calls, ::testing::ElementsAre(Call{"/getactivescheme"},
                                                      Call{"-duplicatescheme", std::string(ultimate_performance_guid)},
                                                      Call{"/setactive", std::string(copy)}));
}

TEST(ApplyPowerPlan, AppliesAgainWhenHighPerformanceIsAlreadyActive) {
  PowerPc pc;
  // previous_guid is then High performance itself, and the apply still runs its /setactive.
  pc.active = hp;
  auto prior = apply_power_plan(pc.runner, {false}, keep_nothing);
  ASSERT_TRUE(prior);
  EXPECT_EQ(prior->previous_guid, hp);
  EXPECT_EQ(pc.runner.calls.size(), 2u);
}

// arrange shapes the fake before the run; error and calls hold the exact failure text and the full
// list of calls expected.
struct FailureCase {
  std::string label;
  std::function<void(PowerPc&)> arrange;
  std::string error;
  std::vector<Call> calls;
};

TEST(ApplyPowerPlan, FailuresEndWithTheirTextsAndCleanUp) {
  // A refusal's text is "powercfg", its arguments and the fake's output, while a missing GUID has
  // its own fixed message; only the last case has made a copy, so only there does a /delete
  // follow.
  const FailureCase cases[] = {
      {"getactivescheme fails",
       [](PowerPc& pc) { pc.refuse = {Call{"/getactivescheme"}}; },
       "powercfg /getactivescheme: Unable to perform operation.",
       {Call{"/getactivescheme"}}},
      {"no GUID in the active plan",
       [](PowerPc& pc) { pc.active_output = "Power Scheme GUID: none\r\n"; },
       "could not read the active power plan",
       {Call{"/getactivescheme"}}},
      {"duplicate fails",
       [](PowerPc& pc) {
         pc.plans.erase(hp);
         pc.refuse = {Call{"-duplicatescheme", hp}};
       },
       "powercfg -duplicatescheme " + hp + ": Unable to perform operation.",
       {Call{"/getactivescheme"}, Call{"/setactive", hp}, Call{"-duplicatescheme", hp}}},
      {"no GUID from the duplicate",
       [](PowerPc& pc) {
         pc.plans.erase(hp);
         pc.duplicate_output = "\r\n";
       },
       "powercfg did not return the new plan",
       {Call{"/getactivescheme"}, Call{"/setactive", hp}, Call{"-duplicatescheme", hp}}},
      {"activating the copy fails: the copy is deleted",
       [](PowerPc& pc) {
         pc.plans.erase(hp);
         pc.refuse = {Call{"/setactive", std::string(copy)}};
       },
       "powercfg /setactive " + std::string(copy) + ": Unable to perform operation.",
       {Call{"/getactivescheme"}, Call{"/setactive", hp}, Call{"-duplicatescheme", hp},
        Call{"/setactive", std::string(copy)}, Call{"/delete", std::string(copy)}}},
  };
  for (const auto& c : cases) {
    PowerPc pc;
    c.arrange(pc);
    auto prior = apply_power_plan(pc.runner, {false}, keep_nothing);
    ASSERT_FALSE(prior) << c.label;
    EXPECT_EQ(prior.error(), c.error) << c.label;
    EXPECT_EQ(pc.runner.calls, c.calls) << c.label;
  }
}

// What reverting needs is kept before the change that needs it, from the one reading of the
// active plan; a failure to keep it stops the apply there and takes a copy away again.
TEST(ApplyPowerPlan, KeepsThePriorBeforeEachChange) {
  struct Kept {
    Prior::PowerPlan prior;
    std::size_t runs_before;
  };
  PowerPc pc;
  pc.plans.erase(hp);
  std::vector<Kept> kept;
  // The callback logs each prior it is given together with the number of runs made so far.
  auto prior = apply_power_plan(pc.runner, {false}, [&](const Prior::PowerPlan& p) -> Result<void> {
    kept.push_back({p, pc.runner.calls.size()});
    return {};
  });
  ASSERT_TRUE(prior) << prior.error();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].prior, (Prior::PowerPlan{std::string(balanced), std::nullopt}));
  EXPECT_EQ(kept[0].runs_before, 1u);  // after /getactivescheme, before any /setactive
  EXPECT_EQ(kept[1].prior, (Prior::PowerPlan{std::string(balanced), std::string(copy)}));
  EXPECT_EQ(kept[1].runs_before, 3u);  // after -duplicatescheme, before the copy is activated
  EXPECT_EQ(std::count(pc.runner.calls.begin(), pc.runner.calls.end(), Call{"/getactivescheme"}), 1);

  // Refusing the first keep stops before any change; refusing the second deletes the copy just
  // made, and the balanced plan stays active in both.
  for (std::size_t refused : {1u, 2u}) {
    PowerPc failing;
    failing.plans.erase(hp);
    std::size_t calls = 0;
    auto stopped = apply_power_plan(failing.runner, {false}, [&](const Prior::PowerPlan&) -> Result<void> {
      if (++calls == refused) return fail("disk full");
      return {};
    });
    EXPECT_EQ(stopped.error(), "disk full");
    EXPECT_EQ(failing.active, balanced) << refused;
    if (refused == 1)
      EXPECT_EQ(failing.runner.calls, (std::vector<Call>{{"/getactivescheme"}}));
    else
      EXPECT_EQ(failing.runner.calls.back(), (Call{"/delete", std::string(copy)}));
  }
}

TEST(PowerPlanGuids, OnlyTheWholeShapeIsAGuid) {
  // Unlike find_scheme_guid, the whole text must be the GUID: braces, a trailing space, a non-hex
  // letter or a misplaced hyphen each fail.
  EXPECT_TRUE(is_scheme_guid(balanced));
  EXPECT_TRUE(is_scheme_guid("8C5E7FDA-E8BF-4A96-9A85-A6E23A8C635C"));
  for (std::string_view text : {"", "scheme_max", "/hibernate", "{381b4222-f694-41f0-9685-ff5bb260df2e}",
                                "381b4222-f694-41f0-9685-ff5bb260df2e ", "381b4222-f694-41f0-9685-ff5bb260dfzz",
                                "381b4222f-694-41f0-9685-ff5bb260df2e"})
    EXPECT_FALSE(is_scheme_guid(text)) << text;
}

TEST(ApplyPowerPlan, AToolThatCannotStartIsTheRunnersText) {
  // The runner itself fails, as when powercfg.exe cannot be started, and that text comes back
  // unchanged.
  ScriptedRunner runner([](std::string_view, const Call&) -> Result<RunOutput> {
    return fail("The system cannot find the file specified. (os error 2)");
  });
  EXPECT_EQ(apply_power_plan(runner, {false}, keep_nothing).error(),
            "The system cannot find the file specified. (os error 2)");
}

TEST(RevertPowerPlan, StopsAtTheFirstFailure) {
  PowerPc pc;
  // Refusing the return to the previous plan stops the revert before the delete.
  pc.refuse = {Call{"/setactive", std::string(balanced)}};
  EXPECT_EQ(revert_power_plan(pc.runner, balanced, std::string(copy)).error(),
            "powercfg /setactive " + std::string(balanced) + ": Unable to perform operation.");
  EXPECT_EQ(pc.runner.calls.size(), 1u);  // the copy is not deleted while the previous plan is not back

  PowerPc deleting;
  deleting.plans.insert(std::string(copy));  // the copy is there, and Windows refuses to delete it
  deleting.refuse = {Call{"/delete", std::string(copy)}};
  // The failed delete is reported even though the previous plan is active again.
  EXPECT_EQ(revert_power_plan(deleting.runner, balanced, std::string(copy)).error(),
            "powercfg /delete " + std::string(copy) + ": Unable to perform operation.");
  EXPECT_EQ(deleting.active, balanced);
}

// A delete that failed is taken back only when /list no longer names the copy, whichever case
// the record and powercfg write the GUID in: a copy still there keeps its snapshot.
TEST(RevertPowerPlan, AFailedDeleteCountsOnlyWhenTheCopyIsGoneInAnyCase) {
  const std::string lower(copy);
  std::string upper = lower;
  // The cast keeps bytes above 0x7F from reaching toupper as negative values.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string recorded, listed;  // listed empty: the copy is gone
    bool reverted;
  };
  // Any spelling of a copy still listed keeps the revert failing; only when /list lacks the copy
  // does the failed delete count as done.
  const Case cases[] = {
      {lower, lower, false}, {upper, lower, false}, {lower, upper, false},
      {upper, upper, false}, {upper, "", true},     {lower, "", true},
  };
  for (const auto& c : cases) {
    PowerPc pc;
    if (!c.listed.empty()) pc.plans.insert(c.listed);
    // The delete is refused in every case, so the outcome rests on whether the copy is still
    // listed.
    pc.refuse = {Call{"/delete"}};
    auto reverted = revert_power_plan(pc.runner, balanced, c.recorded);
    EXPECT_EQ(reverted.has_value(), c.reverted) << c.recorded << " listed as \"" << c.listed << "\"";
    EXPECT_EQ(pc.active, balanced);
  }
}

}  // namespace
}  // namespace velocis
