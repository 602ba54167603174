/*
 * Simulates the machine figures a sampler reports by reading the simulated PC's JSON sections and
 * its registry, then moving them with a repeatable sine wobble. make_system_info wraps a shared
 * SimPc in SimSystemInfo, and each new_sampler call builds a SimSampler with its own registry view
 * and its own refresh counters, so samplers drift independently. The refresh methods store
 * snapshots. The CPU, memory and process getters return only what the matching refresh last
 * stored, while brands and cores read the PC again on every call.
 */
#include <cmath>

#include "base/text.h"
#include "platform/raw_registry.h"
#include "platform/sim/sim.h"

namespace velocis::sim {

namespace {

constexpr std::string_view processor_key = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";

// A wobble in [-1, 1] that differs per refresh and per name, so figures move plausibly and
// repeatably from sample to sample.
double wobble(std::uint64_t refresh, std::string_view name) {
  std::uint64_t seed = 1469598103934665603ull;
  // Xors each byte of the name into the seed and multiplies, so every name gets a fixed phase
  // offset, while the refresh count moves the angle on by 0.9 per step.
  for (char c : name) seed = (seed ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  // seed % 6283 / 1000 gives a phase between 0 and 6.282; sin keeps the result within [-1, 1].
  return std::sin(static_cast<double>(refresh) * 0.9 + static_cast<double>(seed % 6283) / 1000.0);
}

// Figures from the "hardware" section ({"cores", "threads", "memory_total", "memory_available",
// "cpu_pct"}), the processor brand of the registry's CentralProcessor key, and the process
// table, whose entries may carry "working_set" (bytes) and "cpu_pct" (of one processor).
class SimSampler final : public SystemSampler {
 public:
  explicit SimSampler(std::shared_ptr<SimPc> pc) : pc_(std::move(pc)), registry_(make_registry(pc_)) {}

  void refresh_cpu() override {
    ++cpu_refreshes_;
    auto base = hardware().value("cpu_pct", 10.0);
    // Swings up to 35% around the section's figure and is clamped to a percentage: cpu_pct 80 with
    // a wobble of 1 gives 80 + 28 = 108, stored as 100.
    cpu_ = static_cast<float>(std::clamp(base + base * 0.35 * wobble(cpu_refreshes_, "cpu"), 0.0, 100.0));
  }

  void refresh_memory() override {
    ++memory_refreshes_;
    auto hw = hardware();
    total_ = hw.value("memory_total", std::uint64_t{0});
    auto available = static_cast<double>(hw.value("memory_available", std::uint64_t{0}));
    available += available * 0.03 * wobble(memory_refreshes_, "memory");
    // Moves up to 3% either way, is floored at zero and then capped at total, so a missing
    // memory_total (0) also forces available to 0.
    available_ = std::min(total_, static_cast<std::uint64_t>(std::max(available, 0.0)));
  }

  void refresh_processes() override {
    ++process_refreshes_;
    processes_ = pc_->read("processes", [&](const Json& section) {
      std::vector<ProcessLoad> out;
      if (!section.contains("list")) return out;
      for (const auto& p : section["list"]) {
        auto name = p.value("name", std::string());
        auto w = wobble(process_refreshes_, name);
        // A missing working_set defaults to 40 << 20 bytes before its 4% swing; cpu_pct swings by
        // up to 50% and is floored at zero; processes that share a name share a wobble.
        auto working_set = static_cast<double>(p.value("working_set", std::uint64_t{40} << 20));
        auto cpu = p.value("cpu_pct", 0.5);
        out.push_back({p.value("pid", 0u), name, static_cast<std::uint64_t>(working_set * (1 + 0.04 * w)),
                       static_cast<float>(std::max(cpu * (1 + 0.5 * w), 0.0))});
      }
      return out;
    });
  }

  float cpu_usage_pct() override { return cpu_; }
  std::uint64_t total_memory() override { return total_; }
  std::uint64_t available_memory() override { return available_; }

  std::vector<std::string> logical_processor_brands() override {
    std::string brand;
    if (auto raw = registry_->query_value(Hive::Hklm, processor_key, "ProcessorNameString");
        raw && (raw->type == reg_type::sz || raw->type == reg_type::expand_sz))
      brand = decode_utf16le(raw->data);
    // One entry per logical processor, each with the same brand; a missing or non-string registry
    // value leaves the brand empty, and a missing threads figure yields an empty list.
    return std::vector<std::string>(hardware().value("threads", 0u), brand);
  }

  std::uint64_t physical_cores() override { return hardware().value("cores", std::uint64_t{0}); }
  std::vector<ProcessLoad> processes() override { return processes_; }

 private:
  Json hardware() {
    // Returns a copy of the whole section, so callers can query it after the read callback has
    // ended.
    return pc_->read("hardware", [](const Json& h) { return h; });
  }

  std::shared_ptr<SimPc> pc_;
  std::unique_ptr<Registry> registry_;
  // Separate counters keep each figure's wobble phase independent of how often the other figures
  // are refreshed.
  std::uint64_t cpu_refreshes_ = 0, memory_refreshes_ = 0, process_refreshes_ = 0;
  float cpu_ = 0;
  std::uint64_t total_ = 0, available_ = 0;
  std::vector<ProcessLoad> processes_;
};

class SimSystemInfo final : public SystemInfo {
 public:
  explicit SimSystemInfo(std::shared_ptr<SimPc> pc) : pc_(std::move(pc)) {}
  std::unique_ptr<SystemSampler> new_sampler() override { return std::make_unique<SimSampler>(pc_); }

 private:
  std::shared_ptr<SimPc> pc_;
};

}  // namespace

std::unique_ptr<SystemInfo> make_system_info(std::shared_ptr<SimPc> pc) {
  return std::make_unique<SimSystemInfo>(std::move(pc));
}

}  // namespace velocis::sim
