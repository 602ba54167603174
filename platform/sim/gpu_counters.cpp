#include "platform/sim/sim.h"

namespace velocis::sim {

namespace {

// Counter instances from the "gpu" section: {"available": bool, "instances": [{"name", "value"}]}.
class SimQuery final : public CounterQuery {
 public:
  explicit SimQuery(std::shared_ptr<SimPc> pc) : pc_(std::move(pc)) {}
  OsResult<void> collect() override { return {}; }
  OsResult<std::vector<CounterItem>> formatted_array() override {
    return pc_->read("gpu", [](const Json& gpu) {
      std::vector<CounterItem> items;
      if (gpu.contains("instances"))
        for (const auto& i : gpu["instances"])
          items.push_back({i.value("name", ""), i.value("status", 0u), i.value("value", 0.0)});
      return items;
    });
  }

 private:
  std::shared_ptr<SimPc> pc_;
};

class SimGpuCounters final : public GpuCounters {
 public:
  explicit SimGpuCounters(std::shared_ptr<SimPc> pc) : pc_(std::move(pc)) {}
  OsResult<std::unique_ptr<CounterQuery>> open_query(std::string_view) override {
    bool available = pc_->read("gpu", [](const Json& gpu) { return gpu.value("available", false); });
    if (!available) return os_fail(0xC0000BB8u);  // PDH_CSTATUS_NO_OBJECT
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
