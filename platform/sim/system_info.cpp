#include "platform/sim/sim.h"

namespace velocis::sim {

namespace {

// Figures from the "hardware" section and the process table. A first cut: usage figures are
// the profile's, unchanging.
class SimSampler final : public SystemSampler {
 public:
  explicit SimSampler(std::shared_ptr<SimPc> pc) : pc_(std::move(pc)) {}

  void refresh_cpu() override { cpu_ = hardware().value("cpu_pct", 0.0f); }
  void refresh_memory() override {
    auto hw = hardware();
    total_ = hw.value("memory_total", std::uint64_t{0});
    available_ = hw.value("memory_available", std::uint64_t{0});
  }
  void refresh_processes() override {
    processes_ = pc_->read("processes", [](const Json& section) {
      std::vector<ProcessLoad> out;
      if (section.contains("list"))
        for (const auto& p : section["list"])
          out.push_back({p.value("pid", 0u), p.value("name", ""), p.value("working_set", std::uint64_t{0}),
                         p.value("cpu_pct", 0.0f)});
      return out;
    });
  }
  float cpu_usage_pct() override { return cpu_; }
  std::uint64_t total_memory() override { return total_; }
  std::uint64_t available_memory() override { return available_; }
  std::vector<std::string> logical_processor_brands() override {
    auto hw = hardware();
    return std::vector<std::string>(hw.value("threads", 0u), hw.value("cpu_brand", std::string()));
  }
  std::uint64_t physical_cores() override { return hardware().value("cores", std::uint64_t{0}); }
  std::vector<ProcessLoad> processes() override { return processes_; }

 private:
  Json hardware() { return pc_->read("hardware", [](const Json& h) { return h; }); }

  std::shared_ptr<SimPc> pc_;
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
