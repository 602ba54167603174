#pragma once

#include <cstdint>
#include <memory>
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

// What a process is opened for: Windows is asked for that right only.
enum class ProcessAccess { End, SetPriority };

// One process, opened once by its pid: every answer is about that very process, even after
// it ends and another takes its pid.
class OpenedProcess {
 public:
  virtual ~OpenedProcess() = default;
  // The full image path; absent when it cannot be read.
  virtual std::optional<std::string> image_path() = 0;
  // True when the person at the desktop could end or re-prioritise it themselves: it runs as
  // them, in their session, not elevated (unless their desktop shell is) and at most at their
  // shell's integrity level. False for a service, another account's program (the elevated
  // account's own included, when it is not theirs), an elevated program of theirs (an
  // administrator's console, regedit.exe), when nobody is at the desktop, or when a token
  // cannot be read.
  virtual bool desktop_user_may_act() = 0;
  // Each needs the process opened for it.
  virtual OsResult<void> terminate() = 0;
  virtual OsResult<void> set_priority_class(std::uint32_t priority_class) = 0;
  // The priority class as Windows reports it now; absent when it cannot be read.
  virtual std::optional<std::uint32_t> priority_class() = 0;
  // Opened to set its priority: exempt (EcoQoS off: the execution-speed control bit set, its
  // state bit clear) or, with false, left to Windows again (both bits clear). Fails where
  // Windows has no such throttling or refuses.
  virtual OsResult<void> exempt_from_power_throttling(bool exempt) = 0;
};

class Processes {
 public:
  virtual ~Processes() = default;
  // A fresh snapshot of every running process, in the system's order.
  virtual std::vector<RunningProcess> snapshot() = 0;
  // Looks at this one pid only: true while a process with it runs.
  virtual bool is_running(std::uint32_t pid) = 0;
  // Opens the pid to look at it and act on it; system and protected processes refuse.
  virtual OsResult<std::unique_ptr<OpenedProcess>> open_process(std::uint32_t pid, ProcessAccess access) = 0;
  // True when the process token is elevated; false when it cannot be asked.
  virtual bool is_elevated() = 0;
  // Windows 11 ignores the timer requests of a process whose windows are hidden or minimized,
  // which Velocis is while a game runs; this asks Windows to keep honouring ours. False where
  // Windows has no such throttling to opt out of (before Windows 11) or refuses.
  virtual bool keep_timer_requests_when_hidden() = 0;
  virtual void begin_timer_period(std::uint32_t milliseconds) = 0;
  virtual void end_timer_period(std::uint32_t milliseconds) = 0;
  // The system timer's resolution in effect now, in milliseconds; absent when it cannot be read.
  virtual std::optional<float> timer_resolution_ms() = 0;
};

}  // namespace velocis
