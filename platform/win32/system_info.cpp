// First cut: no figures yet; the system scan and live monitor bring the real calls.
#include "platform/win32/win32.h"

namespace velocis::win32 {

namespace {

class EmptySampler final : public SystemSampler {
 public:
  void refresh_cpu() override {}
  void refresh_memory() override {}
  void refresh_processes() override {}
  float cpu_usage_pct() override { return 0; }
  std::uint64_t total_memory() override { return 0; }
  std::uint64_t available_memory() override { return 0; }
  std::vector<std::string> logical_processor_brands() override { return {}; }
  std::uint64_t physical_cores() override { return 0; }
  std::vector<ProcessLoad> processes() override { return {}; }
};

class Win32SystemInfo final : public SystemInfo {
 public:
  std::unique_ptr<SystemSampler> new_sampler() override { return std::make_unique<EmptySampler>(); }
};

}  // namespace

std::unique_ptr<SystemInfo> make_system_info() { return std::make_unique<Win32SystemInfo>(); }

}  // namespace velocis::win32
