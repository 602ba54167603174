/*
 * Tests the live monitor: top_programs folds processes that share a name and keeps the heaviest,
 * engine_key and adapter_key cut GPU counter instance names, and busiest_engine_pct reduces
 * counter items to one GPU percentage. make_monitor_sampler registers the GPU engine counter and
 * primes the CPU figures and a first collection, and take_sample then reads CPU, memory, processes
 * and, when the counter exists, GPU load. The Monitor fixture keeps a pointer to the fake query so
 * tests can script its items and failures.
 */
#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/monitor.h"
#include "tests/support/fakes/system.h"

namespace velocis {
namespace {

using ::testing::ElementsAre;

// Builds a ProcessInfo in field order: name, pid, MB of RAM, CPU percent.
ProcessInfo row(std::string name, std::uint32_t pid, float ram_mb, float cpu_pct) {
  return {std::move(name), pid, ram_mb, cpu_pct};
}

TEST(TopPrograms, MergesInstancesOfOneNameIntoTheRowWithTheMostMemory) {
  // Names compare without regard to case: the three chrome.exe rows sum to 600 MB and 3 % CPU and
  // keep pid 10 and the spelling of the 300 MB row, while chrome.exe.bak stays apart.
  auto top = top_programs({row("chrome.exe", 11, 200, 1), row("CHROME.EXE", 12, 100, 0), row("discord.exe", 20, 450, 4),
                           row("chrome.exe", 10, 300, 2), row("chrome.exe.bak", 13, 1, 0)});
  EXPECT_THAT(
      top, ElementsAre(row("chrome.exe", 10, 600, 3), row("discord.exe", 20, 450, 4), row("chrome.exe.bak", 13, 1, 0)));
}

TEST(TopPrograms, KeepsAtMostEightByMemory) {
  std::vector<ProcessInfo> fifty;
  for (std::uint32_t i = 0; i < 50; ++i)
    fifty.push_back(row("p" + std::to_string(i) + ".exe", i, float((i * 37) % 50), 0));
  auto top = top_programs(fifty);
  ASSERT_EQ(top.size(), 8u);
  for (std::size_t i = 0; i < top.size(); ++i) EXPECT_EQ(top[i].ram_mb, 49.0f - float(i));

  std::vector<ProcessInfo> five(fifty.begin(), fifty.begin() + 5);
  EXPECT_EQ(top_programs(five).size(), 5u);
  EXPECT_TRUE(top_programs({}).empty());
}

TEST(TopPrograms, SortsAgainAfterMerging) {
  // Two small instances of one program outweigh a bigger single one once merged.
  auto top = top_programs({row("big.exe", 1, 500, 0), row("svchost.exe", 2, 300, 0), row("svchost.exe", 3, 300, 0)});
  EXPECT_THAT(top, ElementsAre(row("svchost.exe", 2, 600, 0), row("big.exe", 1, 500, 0)));
}

TEST(EngineKey, IsWhatFollowsTheFirstEngineMarker) {
  // The key is the text after the first "_eng_", cut before any later "_eng_"; with no marker the
  // whole name is the key, and a marker at the very end leaves it empty.
  EXPECT_EQ(engine_key("pid_10_luid_0x00000000_0x0000D1A2_phys_0_eng_0_engtype_3D"), "0_engtype_3D");
  EXPECT_EQ(engine_key("pid_10_luid_0x0_0x1_phys_0_eng_3_engtype_VideoDecode"), "3_engtype_VideoDecode");
  EXPECT_EQ(engine_key("pid_1_eng_2_engtype_Copy_eng_9"), "2_engtype_Copy");
  EXPECT_EQ(engine_key("_Total"), "_Total");
  EXPECT_EQ(engine_key("x_eng_"), "");
}

TEST(AdapterKey, IsTheLuidOfTheInstance) {
  // The key is the two hex parts after "luid_", stopping before the "_phys" or "_eng" piece that
  // follows; a name without "luid_" gives an empty key.
  EXPECT_EQ(adapter_key("pid_10_luid_0x00000000_0x0000D1A2_phys_0_eng_0_engtype_3D"), "0x00000000_0x0000D1A2");
  EXPECT_EQ(adapter_key("pid_10_luid_0x0_0x1_eng_3_engtype_VideoDecode"), "0x0_0x1");
  EXPECT_EQ(adapter_key("_Total"), "");
}

// Status defaults to 0, the valid case; the nonzero status used below makes its item count for
// nothing.
CounterItem item(std::string name, double value, std::uint32_t status = 0) { return {std::move(name), status, value}; }

TEST(BusiestEngine, AddsTheProcessesOnOneEngineTypeAndTakesTheLargest) {
  struct Case {
    std::string what;
    std::vector<CounterItem> items;
    float expected;
  };
  // Sums are kept per adapter and engine: in the first case the two 3D items give 30 + 25 = 55,
  // beating VideoDecode's 40; in the second the two adapters sum to 40 and 70 and the larger wins.
  const Case cases[] = {
      {"3D sums across processes",
       {item("pid_10_luid_0x0_0x1_phys_0_eng_0_engtype_3D", 30),
        item("pid_20_luid_0x0_0x1_phys_0_eng_0_engtype_3D", 25),
        item("pid_10_luid_0x0_0x1_phys_0_eng_3_engtype_VideoDecode", 40)},
       55},
      {"each adapter counts on its own: integrated at 40, discrete at 70",
       {item("pid_1_luid_0x0_0x1_phys_0_eng_0_engtype_3D", 40), item("pid_2_luid_0x0_0x1_phys_0_eng_0_engtype_3D", 0),
        item("pid_1_luid_0x0_0x2_phys_0_eng_0_engtype_3D", 50), item("pid_3_luid_0x0_0x2_phys_0_eng_0_engtype_3D", 20)},
       70},
      {"capped at 100",
       {item("pid_1_luid_0x0_0x1_phys_0_eng_0_engtype_3D", 70), item("pid_2_luid_0x0_0x1_phys_0_eng_0_engtype_3D", 60)},
       100},
      {"no instances", {}, 0},
      {"invalid data is ignored however large",
       {item("pid_1_luid_0x0_0x1_phys_0_eng_0_engtype_3D", 12),
        item("pid_2_luid_0x0_0x1_phys_0_eng_1_engtype_Copy", 90, 0xC0000BC6u)},
       12},
      {"NaN is passed over",
       {item("pid_1_luid_0x0_0x1_phys_0_eng_0_engtype_3D", std::nan("")),
        item("pid_1_luid_0x0_0x1_phys_0_eng_1_engtype_Copy", 7)},
       7},
      {"negative sums give 0", {item("pid_1_luid_0x0_0x1_phys_0_eng_0_engtype_3D", -5)}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(busiest_engine_pct(c.items), c.expected) << c.what;
}

struct Monitor : ::testing::Test {
  fakes::FakeSystemInfo info;
  fakes::FakeCounters counters;
  fakes::FakeQuery* query = counters.query.get();
};

TEST_F(Monitor, SetUpPrimesTheCpuFiguresAndCollectsOnce) {
  auto sampler = make_monitor_sampler(info, counters);
  // The sampler asks for the utilisation counter over all GPU engine instances; 37 is the length
  // of that path.
  EXPECT_EQ(counters.asked, "\\GPU Engine(*)\\Utilization Percentage");
  EXPECT_EQ(counters.asked.size(), 37u);
  // Priming at set-up is one CPU refresh and one query collection, before any sample is taken.
  EXPECT_EQ(info.last->cpu_refreshes, 1);
  EXPECT_EQ(query->collections, 1);
  EXPECT_NE(sampler.gpu, nullptr);
}

TEST_F(Monitor, ASampleReadsMemoryCpuAndProcesses) {
  // 16 GiB total and 6 GiB free give 10 GB used, with a GB taken as 2^30 bytes.
  info.config.total = 16ull << 30;
  info.config.available = 6ull << 30;
  // Set-up's priming refresh consumes the 3, so the sample reads 42.5; the four brand entries
  // below count as four logical processors.
  info.config.cpu_readings = {3, 42.5f};
  info.config.brands.assign(4, "cpu");
  // The 0xFF byte is not valid UTF-8; the literal is split so the hex escape does not swallow the
  // b, a and d that follow, which are hex digits too.
  info.config.process_list = {{100, "game.exe", 2ull << 30, 200},
                              {7,
                               "\xff"
                               "bad.exe",
                               1ull << 20, 4}};
  query->items = {item("pid_100_luid_0x0_0x1_phys_0_eng_0_engtype_3D", 61.5)};
  auto sampler = make_monitor_sampler(info, counters);
  // game.exe's 2 GiB shows as 2048 MB and its 200 as 200 / 4 = 50; bad.exe's 1 MiB is 1 MB and its
  // 4 becomes 1, with the bad byte replaced by the UTF-8 replacement character.
  auto sample = take_sample(sampler);

  EXPECT_EQ(sample.cpu_pct, 42.5f);
  EXPECT_EQ(sample.ram_total_gb, 16.0f);
  EXPECT_EQ(sample.ram_used_gb, 10.0f);
  EXPECT_EQ(sample.gpu_pct, 61.5f);
  // Per-process CPU is a share of one logical processor, divided by the four.
  EXPECT_THAT(sample.top, ElementsAre(row("game.exe", 100, 2048, 50), row("\xEF\xBF\xBD"
                                                                          "bad.exe",
                                                                          7, 1, 1)));
  // Set-up's priming refresh plus the sample's own make two CPU refreshes, against one each for
  // memory and processes.
  EXPECT_EQ(info.last->cpu_refreshes, 2);
  EXPECT_EQ(info.last->memory_refreshes, 1);
  EXPECT_EQ(info.last->process_refreshes, 1);

  EXPECT_EQ(to_json(sample).dump(),
            R"({"cpu_pct":42.5,"ram_used_gb":10.0,"ram_total_gb":16.0,"gpu_pct":61.5,"top":[{"name":"game.exe",)"
            R"("pid":100,"ram_mb":2048.0,"cpu_pct":50.0},{"name":")"
            "\xEF\xBF\xBD"
            R"(bad.exe","pid":7,"ram_mb":1.0,)"
            R"("cpu_pct":1.0}]})");
}

TEST_F(Monitor, WithoutLogicalProcessorsProcessCpuIsNotDivided) {
  // No brands are configured, so there is no processor count to divide by and 12.5 passes through
  // as it stands.
  info.config.process_list = {{1, "a.exe", 0, 12.5f}};
  auto sampler = make_monitor_sampler(info, counters);
  EXPECT_EQ(take_sample(sampler).top.at(0).cpu_pct, 12.5f);
}

TEST_F(Monitor, GpuIsNullWhenTheCounterIsMissingOrFails) {
  {
    counters.query.reset();  // the counter could not be added at start-up
    auto sampler = make_monitor_sampler(info, counters);
    EXPECT_EQ(sampler.gpu, nullptr);
    // A counter that was never added stays missing: every sample has no GPU figure, and its JSON
    // carries null.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(take_sample(sampler).gpu_pct, std::nullopt);
    EXPECT_TRUE(to_json(take_sample(sampler))["gpu_pct"].is_null());
    EXPECT_EQ(to_json(MonitorSample{}).dump(),
              R"({"cpu_pct":0.0,"ram_used_gb":0.0,"ram_total_gb":0.0,"gpu_pct":null,"top":[]})");
  }
  struct Case {
    bool collect_fails, read_fails;
    std::optional<float> expected;
  };
  // A failed collection or a failed read gives no GPU figure for that sample; with both working
  // and no items the figure is 0.
  for (auto c : {Case{true, false, std::nullopt}, Case{false, true, std::nullopt}, Case{false, false, 0.0f}}) {
    fakes::FakeCounters fresh;
    // The failures are set before the sampler is made, so set-up's own collection fails too.
    fresh.query->collect_fails = c.collect_fails;
    fresh.query->read_fails = c.read_fails;
    auto sampler = make_monitor_sampler(info, fresh);
    ASSERT_NE(sampler.gpu, nullptr);  // a failed first collection is not looked at
    EXPECT_EQ(take_sample(sampler).gpu_pct, c.expected) << c.collect_fails << c.read_fails;
  }
}

}  // namespace
}  // namespace velocis
