#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velocis {

// Figures of the whole machine and of its processes, as the live monitor and the scan read them.
// Usage figures cover the time since the previous refresh of the same sampler.
struct ProcessLoad {
  std::uint32_t pid = 0;
  std::string name;
  std::uint64_t working_set = 0;  // bytes
  float cpu_pct = 0;              // of one logical processor, since the previous refresh
};

class SystemSampler {
 public:
  virtual ~SystemSampler() = default;
  virtual void refresh_cpu() = 0;
  virtual void refresh_memory() = 0;
  virtual void refresh_processes() = 0;
  virtual float cpu_usage_pct() = 0;  // whole machine, since the previous refresh_cpu
  virtual std::uint64_t total_memory() = 0;
  virtual std::uint64_t available_memory() = 0;
  virtual std::vector<std::string> logical_processor_brands() = 0;
  virtual std::uint64_t physical_cores() = 0;  // 0 when Windows cannot say
  virtual std::vector<ProcessLoad> processes() = 0;
};

class SystemInfo {
 public:
  virtual ~SystemInfo() = default;
  virtual std::unique_ptr<SystemSampler> new_sampler() = 0;
};

}  // namespace velocis
