/*
 * Tests the system scan. pc_class_of is checked at its RAM and VRAM bounds, and
 * choose_display_adapter picks among the display class subkeys of a FakeRegistry.
 * windows_product_name renames the product from the build number, and count_run_entries adds up
 * both Run keys. scan_system combines FakeSystemInfo's CPU, memory and process figures with these
 * registry readings into one record, and to_json gives its JSON form.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/scan.h"
#include "tests/support/fakes/registry.h"
#include "tests/support/fakes/system.h"

namespace velocis {
namespace {

using fakes::FakeRegistry;
using fakes::little_endian;
using fakes::sz;

// Bytes per GiB as a float, used to work out the expected ram_gb.
constexpr float GiB = 1024.0f * 1024.0f * 1024.0f;

TEST(PcClassOf, FollowsTheThresholdsOnTheFloats) {
  struct Case {
    float ram, vram;
    PcClass expected;
  };
  // The cases sit on both sides of each bound. 15.5 RAM with 6 VRAM is the least that reads High,
  // and 8.5 with 2 the least that reads Mid. Falling short on either figure drops a class, as 64
  // with 5.99 (Mid) and 32 with 1.999 (Low) show.
  const Case cases[] = {
      {15.9f, 6.0f, PcClass::High},  {15.9f, 4.0f, PcClass::Mid},  {12.0f, 8.0f, PcClass::Mid},
      {7.9f, 24.0f, PcClass::Low},   {32.0f, 0.0f, PcClass::Low},  {8.5f, 2.0f, PcClass::Mid},
      {15.5f, 6.0f, PcClass::High},  {8.499f, 8.0f, PcClass::Low}, {32.0f, 1.999f, PcClass::Low},
      {15.49f, 12.0f, PcClass::Mid}, {64.0f, 5.99f, PcClass::Mid},
  };
  for (const auto& c : cases) EXPECT_EQ(pc_class_of(c.ram, c.vram), c.expected) << c.ram << " " << c.vram;
}

// One adapter subkey. Each optional field is written only when set, so a case can omit DriverDesc
// or either memory value.
struct AdapterSpec {
  std::string subkey;
  std::optional<std::string> driver;
  std::optional<RawValue> qw_memory;
  std::optional<RawValue> memory;
};

// Creates the display class key under HKLM even with no adapters, then one subkey per spec.
FakeRegistry with_adapters(const std::vector<AdapterSpec>& adapters) {
  FakeRegistry registry;
  registry.add_key(Hive::Hklm, display_class_key);
  for (const auto& a : adapters) {
    auto path = std::string(display_class_key) + "\\" + a.subkey;
    registry.add_key(Hive::Hklm, path);
    if (a.driver) registry.set(Hive::Hklm, path, "DriverDesc", sz(*a.driver));
    if (a.qw_memory) registry.set(Hive::Hklm, path, "HardwareInformation.qwMemorySize", *a.qw_memory);
    if (a.memory) registry.set(Hive::Hklm, path, "HardwareInformation.MemorySize", *a.memory);
  }
  return registry;
}

// qword gives an 8-byte little-endian REG_QWORD and binary4 a 4-byte REG_BINARY, the two forms the
// memory size takes here.
RawValue qword(std::uint64_t bytes) { return little_endian(reg_type::qword, bytes, 8); }
RawValue binary4(std::uint64_t bytes) { return little_endian(reg_type::binary, bytes, 4); }

TEST(ChooseDisplayAdapter, TakesTheAdapterWithTheMostMemory) {
  struct Case {
    std::string what;
    std::vector<AdapterSpec> adapters;
    std::string name;
    float vram_gb;
  };
  // qwMemorySize is read before MemorySize. Data that is not 4 or 8 bytes counts as 0 and stops
  // the lookup. Sizes are divided by 2^30, so binary4(2147483648) gives 2.0. A tie at 8 GiB keeps
  // the earlier adapter, yet adapters of unknown memory are each replaced by the next.
  const Case cases[] = {
      {"integrated then discrete",
       {{"0000", "Intel UHD", std::nullopt, binary4(512u << 20)},
        {"0001", "RTX 4070", qword(8ull << 30), std::nullopt}},
       "RTX 4070",
       8.0f},
      {"equal memory keeps the earlier",
       {{"0000", "First", qword(8ull << 30), std::nullopt}, {"0001", "Second", qword(8ull << 30), std::nullopt}},
       "First",
       8.0f},
      {"only a 4-byte MemorySize", {{"0000", "Radeon", std::nullopt, binary4(2147483648u)}}, "Radeon", 2.0f},
      {"qwMemorySize decides before MemorySize",
       {{"0000", "Both", qword(6ull << 30), binary4(0xFFFFFFFFu)}},
       "Both",
       6.0f},
      {"data of another length counts as 0, and MemorySize is not tried",
       {{"0000", "Odd", RawValue{reg_type::binary, {1, 2, 3}}, binary4(4u << 30)}},
       "Odd",
       0.0f},
      {"without known memory every later adapter replaces the choice",
       {{"0000", "A", std::nullopt, std::nullopt}, {"0001", "B", std::nullopt, std::nullopt}},
       "B",
       0.0f},
      {"an adapter without memory does not replace one with memory",
       {{"0000", "Known", qword(4ull << 30), std::nullopt}, {"0001", "Unknown", std::nullopt, std::nullopt}},
       "Known",
       4.0f},
      {"subkeys without DriverDesc are passed over",
       {{"0000", "Real", qword(4ull << 30), std::nullopt},
        {"Configuration", std::nullopt, std::nullopt, std::nullopt},
        {"Properties", std::nullopt, qword(16ull << 30), std::nullopt}},
       "Real",
       4.0f},
  };
  for (const auto& c : cases) {
    auto registry = with_adapters(c.adapters);
    auto adapter = choose_display_adapter(registry);
    EXPECT_EQ(adapter.name, c.name) << c.what;
    EXPECT_EQ(adapter.vram_gb, c.vram_gb) << c.what;
  }
}

// An empty registry gives "Unknown GPU" with 0 VRAM, not an error.
TEST(ChooseDisplayAdapter, WithoutTheClassKeyIsUnknown) {
  FakeRegistry registry;
  auto adapter = choose_display_adapter(registry);
  EXPECT_EQ(adapter.name, "Unknown GPU");
  EXPECT_EQ(adapter.vram_gb, 0.0f);
}

TEST(WindowsProductName, ReadsWindows11FromTheBuildNumber) {
  struct Case {
    std::optional<std::string> product, build;
    std::string expected;
  };
  // An all-digit build of 22000 or more turns each "Windows 10" followed by a space into "Windows
  // 11". A build with a letter, a sign or nothing in it leaves the name alone. "Windows 10Pro" has
  // no space after the 10 and stays. A missing ProductName gives "".
  const Case cases[] = {
      {"Windows 10 Pro", "22631", "Windows 11 Pro"},
      {"Windows 10 Pro", "22000", "Windows 11 Pro"},
      {"Windows 10 Pro", "19045", "Windows 10 Pro"},
      {"Windows 10 Pro", std::nullopt, "Windows 10 Pro"},
      {"Windows 10 Pro", "22631a", "Windows 10 Pro"},
      {"Windows 10 Pro", "", "Windows 10 Pro"},
      {"Windows 10 Pro", "-22631", "Windows 10 Pro"},
      {"Windows 10 Home Windows 10 N", "26100", "Windows 11 Home Windows 11 N"},
      {"Windows 10Pro", "22631", "Windows 10Pro"},
      {std::nullopt, "22631", ""},
  };
  for (const auto& c : cases) {
    FakeRegistry registry;
    registry.add_key(Hive::Hklm, windows_version_key);
    if (c.product) registry.set(Hive::Hklm, windows_version_key, "ProductName", sz(*c.product));
    if (c.build) registry.set(Hive::Hklm, windows_version_key, "CurrentBuildNumber", sz(*c.build));
    EXPECT_EQ(windows_product_name(registry), c.expected) << c.product.value_or("-") << " " << c.build.value_or("-");
  }
}

// A DWORD counts like any string value, so three strings plus one DWORD make 4, and two HKLM
// values raise it to 6.
TEST(CountRunEntries, AddsBothRunKeysAndSkipsOnesThatFail) {
  FakeRegistry registry;
  for (auto name : {"a", "b", "c"}) registry.set(Hive::Hkcu, run_key, name, sz("x.exe"));
  registry.set(Hive::Hkcu, run_key, "switched off later", fakes::dword(1));
  EXPECT_EQ(count_run_entries(registry), 4u);  // every value counts, whatever its type
  for (auto name : {"d", "e"}) registry.set(Hive::Hklm, run_key, name, sz("y.exe"));
  EXPECT_EQ(count_run_entries(registry), 6u);

  // Only HKLM's count fails here, so the total is HKCU's 3 and the HKLM value is left out.
  struct CountFails : FakeRegistry {
    OsResult<std::uint32_t> count_values(Hive root, std::string_view path) override {
      if (root == Hive::Hklm) return os_fail(win_error::access_denied);
      return FakeRegistry::count_values(root, path);
    }
  } failing;
  for (auto name : {"a", "b", "c"}) failing.set(Hive::Hkcu, run_key, name, sz("x.exe"));
  failing.set(Hive::Hklm, run_key, "d", sz("y.exe"));
  EXPECT_EQ(count_run_entries(failing), 3u);
}

TEST(ScanSystem, PutsTheFiguresTogether) {
  fakes::FakeSystemInfo info;
  // Sixteen brand strings (one per logical processor) give threads 16. The brand is trimmed of
  // spaces and the tab.
  info.config.brands = std::vector<std::string>(16, "  AMD Ryzen 7 7700 8-Core Processor \t ");
  info.config.cores = 8;
  // 17,112,760,320 / 2^30 is exactly 15.9375, the figure the JSON below prints.
  info.config.total = 17'112'760'320;  // 15.94 GiB
  info.config.available = 9ull << 30;
  info.config.process_list.resize(143);
  auto registry = with_adapters({{"0000", "RTX 4060", qword(8ull << 30), std::nullopt}});
  registry.set(Hive::Hklm, windows_version_key, "ProductName", sz("Windows 10 Pro"));
  registry.set(Hive::Hklm, windows_version_key, "CurrentBuildNumber", sz("22631"));
  registry.set(Hive::Hkcu, run_key, "Discord", sz("d.exe"));
  registry.set(Hive::Hklm, run_key, "SecurityHealth", sz("s.exe"));

  auto scan = scan_system(info, registry);
  // scan_system creates one system-info object and refreshes memory and processes once each.
  EXPECT_EQ(info.created, 1);
  EXPECT_EQ(info.last->memory_refreshes, 1);
  EXPECT_EQ(info.last->process_refreshes, 1);
  EXPECT_EQ(scan.cpu, "AMD Ryzen 7 7700 8-Core Processor");
  EXPECT_EQ(scan.cores, 8u);
  EXPECT_EQ(scan.threads, 16u);
  EXPECT_EQ(scan.ram_gb, static_cast<float>(17'112'760'320ull) / GiB);
  EXPECT_EQ(scan.gpu_name, "RTX 4060");
  EXPECT_EQ(scan.vram_gb, 8.0f);
  EXPECT_EQ(scan.windows, "Windows 11 Pro");
  EXPECT_EQ(scan.startup_apps, 2u);
  EXPECT_EQ(scan.process_count, 143u);
  // 15.9375 RAM is at least 15.5 and 8 VRAM at least 6, so the class is High. The two Run values
  // give startup_apps 2, and the 143-entry process list gives process_count 143.
  EXPECT_EQ(scan.pc_class, PcClass::High);

  // Keys keep the record's order, pc_class is written as "class", and floats keep a decimal point,
  // as in 8.0.
  const auto json = to_json(scan);
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_THAT(keys, ::testing::ElementsAre("cpu", "cores", "threads", "ram_gb", "gpu_name", "vram_gb", "windows",
                                           "startup_apps", "process_count", "class"));
  EXPECT_EQ(json["class"], "High");
  EXPECT_EQ(json["vram_gb"].dump(), "8.0");
  EXPECT_EQ(json.dump(), R"({"cpu":"AMD Ryzen 7 7700 8-Core Processor","cores":8,"threads":16,"ram_gb":15.9375,)"
                         R"("gpu_name":"RTX 4060","vram_gb":8.0,"windows":"Windows 11 Pro","startup_apps":2,)"
                         R"("process_count":143,"class":"High"})");
}

// With nothing to read, the strings are empty, the counts are 0, the GPU is unknown, and 0 RAM and
// VRAM read Low.
TEST(ScanSystem, FallsBackWhenNothingCanBeRead) {
  fakes::FakeSystemInfo info;
  FakeRegistry registry;
  auto scan = scan_system(info, registry);
  EXPECT_EQ(scan.cpu, "");
  EXPECT_EQ(scan.threads, 0u);
  EXPECT_EQ(scan.gpu_name, "Unknown GPU");
  EXPECT_EQ(scan.vram_gb, 0.0f);
  EXPECT_EQ(scan.windows, "");
  EXPECT_EQ(scan.startup_apps, 0u);
  EXPECT_EQ(scan.pc_class, PcClass::Low);
}

}  // namespace
}  // namespace velocis
