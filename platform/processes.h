#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/os_error.h"

namespace velocis {

struct ProcessEntry {
  std::uint32_t pid = 0;
  std::string name;                // image file name as Windows reports it
  std::optional<std::string> exe;  // full path, when Windows lets it be read
};

enum class PriorityOutcome { Set, OpenFailed, SetFailed };

class Processes {
 public:
  virtual ~Processes() = default;
  virtual std::vector<ProcessEntry> snapshot() = 0;
  virtual PriorityOutcome set_priority_class(std::uint32_t pid, std::uint32_t priority_class) = 0;
  // True when the process token is elevated; false when it cannot be asked.
  virtual bool is_elevated() = 0;
  virtual void begin_timer_period(std::uint32_t milliseconds) = 0;
  virtual void end_timer_period(std::uint32_t milliseconds) = 0;
};

}  // namespace velocis
