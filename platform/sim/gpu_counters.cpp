/*
 * Simulated GPU counters served from the simulated PC's "gpu" section. Opening a query fails
 * unless that section marks the counters available. Each query then reports every listed instance,
 * its value swung by a sine wave that moves on with each successful collect(). Faults set for
 * "gpu.collect" and "gpu.read" make the matching call fail with their code.
 */
#include <cmath>

#include "platform/sim/sim.h"

namespace velocis::sim {

namespace {

constexpr std::uint32_t pdh_no_object = 0xC0000BB8u;  // PDH_CSTATUS_NO_OBJECT

// Counter instances from the "gpu" section: {"available": bool, "instances": [{"name",
// "value", "status"}]}; values move a little with every collection.
class SimQuery final : public CounterQuery {
 public:
  explicit SimQuery(std::shared_ptr<SimPc> pc) : pc_(std::move(pc)) {}

  OsResult<void> collect() override {
    if (auto code = pc_->fault("gpu.collect", "")) return os_fail(*code);
    // Counted only once the fault check has passed, so a failed collect leaves the readings where
    // they were.
    ++collections_;
    return {};
  }

  OsResult<std::vector<CounterItem>> formatted_array() override {
    if (auto code = pc_->fault("gpu.read", "")) return os_fail(*code);
    return pc_->read("gpu", [&](const Json& gpu) {
      std::vector<CounterItem> items;
      if (!gpu.contains("instances")) return items;
      double phase = 0;
      for (const auto& i : gpu["instances"]) {
        double value = i.value("value", 0.0);
        // Each instance gets its own phase, so their swings differ, and the factor stays within
        // 0.8 to 1.2. For example, the first instance with value 100 at the second collect
        // (collections_ 1) reads 100 × (1 + 0.2·sin 0.7) ≈ 112.9.
        value *= 1 + 0.2 * std::sin(static_cast<double>(collections_) * 0.7 + phase);
        phase += 1.3;
        items.push_back({i.value("name", ""), i.value("status", 0u), value});
      }
      return items;
    });
  }

 private:
  std::shared_ptr<SimPc> pc_;
  std::uint64_t collections_ = 0;
};

class SimGpuCounters final : public GpuCounters {
 public:
  explicit SimGpuCounters(std::shared_ptr<SimPc> pc) : pc_(std::move(pc)) {}
  OsResult<std::unique_ptr<CounterQuery>> open_query(std::string_view) override {
    bool available = pc_->read("gpu", [](const Json& gpu) { return gpu.value("available", false); });
    // An absent "available" flag counts as false, so a profile with no "gpu" section offers no
    // counters.
    if (!available) return os_fail(pdh_no_object);
    return std::unique_ptr<CounterQuery>(std::make_unique<SimQuery>(pc_));
  }

 private:
  std::shared_ptr<SimPc> pc_;
};

}  // namespace

std::unique_ptr<GpuCounters> make_gpu_counters(std::shared_ptr<SimPc> pc) {
  return std::make_unique<SimGpuCounters>(std::move(pc));
}

}  // namespace velocis::sim
