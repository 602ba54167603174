// The system seams in memory: the environment and known folders, the system sampler and its
// factory, and the GPU counters.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/environment.h"
#include "platform/gpu_counters.h"
#include "platform/system_info.h"

namespace velocis::fakes {

class FakeEnvironment : public Environment {
 public:
  std::map<std::string, std::string> variables;
  std::optional<std::string> temp = "C:\\Users\\P\\AppData\\Local\\Temp";
  std::int64_t clock = 1'750'000'000;
  std::int64_t advance = 0;  // seconds each reading moves the clock on first
  OsResult<std::string> executable = std::string("C:\\Velocis\\velocis.exe");

  std::optional<std::string> variable(std::string_view name) override {
    for (const auto& [key, value] : variables)
      if (ascii_iequals(key, name)) return value;
    return std::nullopt;
  }
  std::map<KnownFolder, std::string> known;
  OsResult<std::string> known_folder(KnownFolder folder) override {
    auto it = known.find(folder);
    if (it == known.end()) return os_fail(win_error::file_not_found);
    return it->second;
  }
  // The desktop user's folders are `known`'s unless set apart here (another account at the
  // desktop); nobody_at_desktop stands for no desktop shell.
  std::map<KnownFolder, std::string> desktop_user;
  bool nobody_at_desktop = false;
  OsResult<std::string> desktop_user_folder(KnownFolder folder) override {
    if (nobody_at_desktop) return os_fail(win_error::no_desktop_user);
    if (auto it = desktop_user.find(folder); it != desktop_user.end()) return it->second;
    return known_folder(folder);
  }
  // Their profile folder as the machine records it.
  std::optional<std::string> profile = "C:\\Users\\Player";
  OsResult<std::string> desktop_user_profile() override {
    if (nobody_at_desktop) return os_fail(win_error::no_desktop_user);
    if (!profile) return os_fail(win_error::file_not_found);
    return *profile;
  }
  OsResult<std::string> temp_folder() override {
    if (!temp) return os_fail(win_error::file_not_found);
    return *temp;
  }
  OsResult<std::string> executable_path() override { return executable; }
  std::int64_t now() override { return clock += advance; }
};

// Each refresh_cpu takes the next reading of `cpu_readings` (the last one repeats).
class FakeSampler : public SystemSampler {
 public:
  std::vector<float> cpu_readings = {0};
  std::uint64_t total = 0, available = 0;
  std::vector<std::string> brands;
  std::uint64_t cores = 0;
  std::vector<ProcessLoad> process_list;
  int cpu_refreshes = 0, memory_refreshes = 0, process_refreshes = 0;
  float cpu = 0;

  void refresh_cpu() override {
    auto at = std::min<std::size_t>(static_cast<std::size_t>(cpu_refreshes), cpu_readings.size() - 1);
    cpu = cpu_readings[at];
    ++cpu_refreshes;
  }
  void refresh_memory() override { ++memory_refreshes; }
  void refresh_processes() override { ++process_refreshes; }
  float cpu_usage_pct() override { return cpu; }
  std::uint64_t total_memory() override { return total; }
  std::uint64_t available_memory() override { return available; }
  std::vector<std::string> logical_processor_brands() override { return brands; }
  std::uint64_t physical_cores() override { return cores; }
  std::vector<ProcessLoad> processes() override { return process_list; }
};

// Passes every call to a sampler that the fake system keeps, so that tests can read its
// counts after the code under test has dropped its handle.
class SamplerHandle : public SystemSampler {
 public:
  explicit SamplerHandle(FakeSampler& target) : target_(target) {}
  void refresh_cpu() override { target_.refresh_cpu(); }
  void refresh_memory() override { target_.refresh_memory(); }
  void refresh_processes() override { target_.refresh_processes(); }
  float cpu_usage_pct() override { return target_.cpu_usage_pct(); }
  std::uint64_t total_memory() override { return target_.total_memory(); }
  std::uint64_t available_memory() override { return target_.available_memory(); }
  std::vector<std::string> logical_processor_brands() override { return target_.logical_processor_brands(); }
  std::uint64_t physical_cores() override { return target_.physical_cores(); }
  std::vector<ProcessLoad> processes() override { return target_.processes(); }

 private:
  FakeSampler& target_;
};

// Hands out copies of one configured sampler and keeps every one, `last` the newest.
class FakeSystemInfo : public SystemInfo {
 public:
  FakeSampler config;
  FakeSampler* last = nullptr;
  int created = 0;
  std::unique_ptr<SystemSampler> new_sampler() override {
    ++created;
    samplers_.push_back(std::make_unique<FakeSampler>(config));
    last = samplers_.back().get();
    return std::make_unique<SamplerHandle>(*last);
  }

 private:
  std::vector<std::unique_ptr<FakeSampler>> samplers_;
};

class FakeQuery : public CounterQuery {
 public:
  std::vector<CounterItem> items;
  bool collect_fails = false, read_fails = false;
  int collections = 0;
  OsResult<void> collect() override {
    ++collections;
    if (collect_fails) return os_fail(0xC0000BBAu);
    return {};
  }
  OsResult<std::vector<CounterItem>> formatted_array() override {
    if (read_fails) return os_fail(0xC0000BBCu);
    return items;
  }
};

class FakeCounters : public GpuCounters {
 public:
  std::unique_ptr<FakeQuery> query = std::make_unique<FakeQuery>();
  std::string asked;
  OsResult<std::unique_ptr<CounterQuery>> open_query(std::string_view path) override {
    asked = std::string(path);
    if (!query) return os_fail(0xC0000BB8u);
    return std::unique_ptr<CounterQuery>(std::move(query));
  }
};

}  // namespace velocis::fakes
