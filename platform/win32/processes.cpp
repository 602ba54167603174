// First cut: elevation only. The process table, priorities and timer resolution come with
// the boost work.
#include <windows.h>

#include "platform/win32/win32.h"

namespace velocis::win32 {

namespace {

class Win32Processes final : public Processes {
 public:
  std::vector<ProcessEntry> snapshot() override { return {}; }
  PriorityOutcome set_priority_class(std::uint32_t, std::uint32_t) override { return PriorityOutcome::OpenFailed; }

  bool is_elevated() override {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    bool ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) != 0;
    CloseHandle(token);
    return ok && elevation.TokenIsElevated != 0;
  }

  void begin_timer_period(std::uint32_t) override {}
  void end_timer_period(std::uint32_t) override {}
};

}  // namespace

std::unique_ptr<Processes> make_processes() { return std::make_unique<Win32Processes>(); }

}  // namespace velocis::win32
