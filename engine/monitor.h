#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "platform/gpu_counters.h"
#include "platform/system_info.h"

namespace velocis {

// One program of the live monitor: every running instance of one name merged.
struct ProcessInfo {
  std::string name;
  std::uint32_t pid = 0;  // the instance with the most memory
  float ram_mb = 0;
  float cpu_pct = 0;  // share of the whole machine
  friend bool operator==(const ProcessInfo&, const ProcessInfo&) = default;
};

struct MonitorSample {
  float cpu_pct = 0;
  float ram_used_gb = 0;
  float ram_total_gb = 0;
  std::optional<float> gpu_pct;  // null when no GPU figure could be read
  std::vector<ProcessInfo> top;  // at most 8, most memory first
};

Json to_json(const ProcessInfo& row);
Json to_json(const MonitorSample& sample);

inline constexpr std::string_view gpu_counter_path = "\\GPU Engine(*)\\Utilization Percentage";
inline constexpr std::size_t top_rows = 8;

// The live monitor's state: its readings move with every sample, so it lives for the whole run.
struct MonitorSampler {
  std::unique_ptr<SystemSampler> system;
  std::unique_ptr<CounterQuery> gpu;  // absent when the counter could not be set up
};

// Refreshes the CPU figures once so that the first sample has a starting point, and sets up
// the GPU counter (collected once) when the PC offers it.
MonitorSampler make_monitor_sampler(SystemInfo& info, GpuCounters& counters);

// Never fails: a missing or failing GPU counter gives null.
MonitorSample take_sample(MonitorSampler& sampler);

// The rules of a sample, on their own.
// Sorted by memory, merged by name (ASCII case ignored), sorted again, the first 8.
std::vector<ProcessInfo> top_programs(std::vector<ProcessInfo> rows);
// "pid_10_luid_0x0_0x1_phys_0_eng_3_engtype_VideoDecode" -> "3_engtype_VideoDecode".
std::string_view engine_key(std::string_view instance);
// The adapter of a GPU counter instance: its LUID, "<high>_<low>" after "_luid_"; empty without one.
std::string_view adapter_key(std::string_view instance);
// The busiest engine type with the shares of all processes on it added, 0 to 100.
float busiest_engine_pct(std::span<const CounterItem> items);

}  // namespace velocis
