#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/os_error.h"

namespace velocis {

// One entry of a process snapshot.
struct RunningProcess {
  std::string name;                // image file name as Windows reports it, e.g. chrome.exe
  std::optional<std::string> exe;  // full path; absent when Windows does not let it be read
  std::uint32_t pid = 0;
};

enum class PriorityOutcome { Set, OpenFailed, SetFailed };

class Processes {
 public:
  virtual ~Processes() = default;
  // A fresh snapshot of every running process, in the system's order.
  virtual std::vector<RunningProcess> snapshot() = 0;
  // Looks at this one pid only: true while a process with it runs.
  virtual bool is_running(std::uint32_t pid) = 0;
  virtual PriorityOutcome set_priority_class(std::uint32_t pid, std::uint32_t priority_class) = 0;
  // True when the process token is elevated; false when it cannot be asked.
  virtual bool is_elevated() = 0;
  virtual void begin_timer_period(std::uint32_t milliseconds) = 0;
  virtual void end_timer_period(std::uint32_t milliseconds) = 0;
};

}  // namespace velocis
