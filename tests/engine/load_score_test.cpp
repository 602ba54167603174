/*
 * Checks the load score: score_of turns a LoadSample into a 0–100 figure by subtracting four
 * capped penalties, and load_score and measure_load fill that sample from a fake system and a fake
 * registry. The fixture's wait functor records each pause it is asked for instead of sleeping, so
 * the sampling schedule can be asserted exactly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/load_score.h"
#include "engine/scan.h"
#include "tests/support/fakes/registry.h"
#include "tests/support/fakes/system.h"

namespace velocis {
namespace {

using namespace std::chrono_literals;

TEST(ScoreOf, SubtractsTheCappedPenalties) {
  struct Case {
    LoadSample sample;
    int expected;
  };
  // The cases fit these penalties: 0.8 per RAM point above 40 %, 0.25 per process above 80, 0.3
  // per CPU point and 1.5 per startup app, capped at 40, 25, 20 and 15, with the result rounded
  // half away from zero.
  const Case cases[] = {
      {{30, 70, 0, 0}, 100},        {{40, 80, 0, 0}, 100},   // penalties start above the thresholds
      {{95, 200, 100, 12}, 0},                               // 44, 30, 30, 18 capped at 40, 25, 20, 15
      {{50, 100, 10, 4}, 78},                                // 8 + 5 + 3 + 6
      {{55, 100, 0, 7}, 73},                                 // 12 + 5 + 10.5: 72.5 rounds away from zero
      {{40, 80, 0, 1}, 99},                                  // 98.5 -> 99 (not to the even 98)
      {{90, 180, 66.7f, 10}, 0},                             // every penalty at its cap: 100 exactly
      {{100, 1000, 1000, 1000}, 0}, {{20, 0, -50, 0}, 100},  // a negative CPU reading costs nothing
      {{41, 81, 1, 0}, 99},                                  // 0.8 + 0.25 + 0.3 = 1.35
  };
  for (const auto& c : cases)
    EXPECT_EQ(score_of(c.sample), c.expected) << c.sample.ram_used_pct << " " << c.sample.process_count << " "
                                              << c.sample.cpu_busy_pct << " " << c.sample.startup_apps;
}

struct LoadMeasurement : ::testing::Test {
  fakes::FakeSystemInfo info;
  fakes::FakeRegistry registry;
  std::vector<std::chrono::milliseconds> waits;
  Wait wait = [this](std::chrono::milliseconds d) { waits.push_back(d); };
};

TEST_F(LoadMeasurement, AveragesFourReadingsHalfASecondApartWithAFreshSampler) {
  info.config.cpu_readings = {99, 10, 20, 30, 40, 77};  // the first only sets the starting point
  // 16 GiB total with 4 GiB free gives 75 % of RAM in use.
  info.config.total = 16ull << 30;
  info.config.available = 4ull << 30;
  info.config.process_list.resize(120);
  // Two current-user Run entries plus one machine-wide entry make the three startup apps.
  for (auto name : {"a", "b"}) registry.set(Hive::Hkcu, run_key, name, fakes::sz("x"));
  registry.set(Hive::Hklm, run_key, "c", fakes::sz("y"));

  auto result = load_score(info, registry, wait);
  EXPECT_EQ(info.created, 1);
  // One refresh sets the starting point and one more is made per reading, so the sixth value, 77,
  // is never read; 10, 20, 30 and 40 average to 25.
  EXPECT_EQ(info.last->cpu_refreshes, 5);
  EXPECT_THAT(waits, ::testing::ElementsAre(500ms, 500ms, 500ms, 500ms));
  EXPECT_EQ(result.sample.cpu_busy_pct, 25.0f);
  EXPECT_EQ(result.sample.ram_used_pct, 75.0f);
  EXPECT_EQ(result.sample.process_count, 120u);
  EXPECT_EQ(result.sample.startup_apps, 3u);
  // 28 + 10 + 7.5 + 4.5 = 50
  EXPECT_EQ(result.score, 50);
  EXPECT_EQ(to_json(result).dump(),
            R"({"sample":{"ram_used_pct":75.0,"process_count":120,"cpu_busy_pct":25.0,"startup_apps":3},"score":50})");
}

// The unconfigured fake reports no memory and no Run entries, so every penalty is zero.
TEST_F(LoadMeasurement, NoMemoryFiguresGiveZeroUse) {
  auto sample = measure_load(info, registry, wait);
  EXPECT_EQ(sample.ram_used_pct, 0.0f);
  EXPECT_EQ(sample.startup_apps, 0u);
  EXPECT_EQ(score_of(sample), 100);
}

}  // namespace
}  // namespace velocis
