/*
 * Produces the live monitor's samples. make_monitor_sampler sets the CPU and GPU starting points
 * once, and each take_sample then refreshes that same sampler. A sample holds CPU, memory, the GPU
 * figure of the busiest engine and the programs using the most memory, merged by name. The key and
 * merge helpers are the rules of a sample, exposed on their own.
 */
#include "engine/monitor.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/scan.h"
#include "base/text.h"

namespace velocis {

namespace {

// A counter item counts only when its status equals this value.
constexpr std::uint32_t pdh_valid_data = 0;

void sort_by_memory(std::vector<ProcessInfo>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.ram_mb > b.ram_mb; });
}

// Returns null when there is no query, when collecting fails or when the array cannot be read.
std::optional<float> gpu_usage(CounterQuery* query) {
  if (query == nullptr || !query->collect()) return std::nullopt;
  auto items = query->formatted_array();
  if (!items) return std::nullopt;
  return busiest_engine_pct(*items);
}

constexpr std::tuple process_info_fields{
    field("name", &ProcessInfo::name),
    field("pid", &ProcessInfo::pid),
    field("ram_mb", &ProcessInfo::ram_mb),
    field("cpu_pct", &ProcessInfo::cpu_pct),
};

constexpr std::tuple monitor_sample_fields{
    field("cpu_pct", &MonitorSample::cpu_pct),
    field("ram_used_gb", &MonitorSample::ram_used_gb),
    field("ram_total_gb", &MonitorSample::ram_total_gb),
    field("gpu_pct", &MonitorSample::gpu_pct),
    field("top", &MonitorSample::top, list_of(to_json_codec)),
};

}  // namespace

Json to_json(const ProcessInfo& row) { return write_record(row, process_info_fields); }

Json to_json(const MonitorSample& sample) { return write_record(sample, monitor_sample_fields); }

MonitorSampler make_monitor_sampler(SystemInfo& info, GpuCounters& counters) {
  MonitorSampler sampler;
  sampler.system = info.new_sampler();
  sampler.system->refresh_cpu();
  if (auto query = counters.open_query(gpu_counter_path)) {
    sampler.gpu = std::move(*query);
    (void)sampler.gpu->collect();  // only sets the starting point
  }
  return sampler;
}

// "_engtype_" does not contain the marker, so the engine type stays part of the key. Without any
// marker, the whole instance is the key.
std::string_view engine_key(std::string_view instance) {
  constexpr std::string_view marker = "_eng_";
  auto first = instance.find(marker);
  if (first == std::string_view::npos) return instance;
  auto rest = instance.substr(first + marker.size());
  return rest.substr(0, rest.find(marker));
}

// npos is the largest size, so min picks whichever of "_phys_" or "_eng_" comes first. When
// neither is present, substr keeps the rest. For "…_luid_0x0_0x1_phys_0_eng_3…" the key is
// "0x0_0x1".
std::string_view adapter_key(std::string_view instance) {
  constexpr std::string_view marker = "_luid_";
  auto first = instance.find(marker);
  if (first == std::string_view::npos) return {};
  auto rest = instance.substr(first + marker.size());
  return rest.substr(0, std::min(rest.find("_phys_"), rest.find("_eng_")));
}

// Example: two processes at 30 and 25 on one adapter's engine 3 give 55. Another adapter's engine
// 0 at 70 gives 70, so the result is 70. NaN sums are skipped, and no items gives 0.
float busiest_engine_pct(std::span<const CounterItem> items) {
  // Per adapter and engine: a laptop's integrated GPU at 40 % and its discrete GPU at 70 % is
  // a GPU at 70 %, not one at 100 %.
  std::map<std::pair<std::string_view, std::string_view>, double> sums;
  for (const auto& item : items)
    if (item.status == pdh_valid_data) sums[{adapter_key(item.name), engine_key(item.name)}] += item.value;
  double busiest = 0;
  for (const auto& [key, sum] : sums)
    if (!std::isnan(sum) && sum > busiest) busiest = sum;
  return static_cast<float>(std::clamp(busiest, 0.0, 100.0));
}

// The first sort puts the instance with the most memory first, so the row kept for each name
// carries that instance's pid.
std::vector<ProcessInfo> top_programs(std::vector<ProcessInfo> rows) {
  sort_by_memory(rows);
  std::vector<ProcessInfo> kept;
  for (auto& row : rows) {
    auto same = std::find_if(kept.begin(), kept.end(), [&](const auto& k) { return ascii_iequals(k.name, row.name); });
    if (same == kept.end()) {
      kept.push_back(std::move(row));
    } else {
      same->ram_mb += row.ram_mb;
      same->cpu_pct += row.cpu_pct;
    }
  }
  // Summing memory can reorder the rows, so they are sorted again before the list is cut to
  // top_rows.
  sort_by_memory(kept);
  if (kept.size() > top_rows) kept.resize(top_rows);
  return kept;
}

MonitorSample take_sample(MonitorSampler& sampler) {
  MonitorSample sample;
  // Without a system sampler, the sample stays all zeros with no GPU figure.
  if (!sampler.system) return sample;
  auto& system = *sampler.system;
  system.refresh_cpu();
  system.refresh_memory();
  system.refresh_processes();

  auto threads = system.logical_processor_brands().size();
  // Dividing by the logical processor count gives the whole machine's share, so 200 on 8 threads
  // becomes 25. A count of 0 divides by 1.
  float divisor = threads == 0 ? 1.0f : static_cast<float>(threads);
  std::vector<ProcessInfo> rows;
  for (const auto& process : system.processes())
    rows.push_back({decode_utf8_lossy(process.name), process.pid, mib(process.working_set), process.cpu_pct / divisor});

  auto total = system.total_memory();
  auto available = std::min(system.available_memory(), total);
  sample.cpu_pct = system.cpu_usage_pct();
  sample.ram_total_gb = gib(total);
  sample.ram_used_gb = gib(total - available);
  sample.gpu_pct = gpu_usage(sampler.gpu.get());
  sample.top = top_programs(std::move(rows));
  return sample;
}

}  // namespace velocis
