#include <windows.h>
#include <mmsystem.h>
#include <tlhelp32.h>

#include "platform/win32/handles.h"
#include "platform/win32/win32.h"

namespace velocis::win32 {

namespace {

// The image path where Windows lets it be read: system and protected processes refuse even
// the limited query right.
std::optional<std::string> image_path(DWORD pid) {
  UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return std::nullopt;
  std::wstring buffer(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = static_cast<DWORD>(buffer.size());
    if (QueryFullProcessImageNameW(process.get(), 0, buffer.data(), &size)) {
      buffer.resize(size);
      return narrow(buffer);
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
    buffer.resize(buffer.size() * 4);
  }
  return std::nullopt;
}

class Win32Processes final : public Processes {
 public:
  std::vector<RunningProcess> snapshot() override {
    std::vector<RunningProcess> out;
    UniqueFileHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snap) return out;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snap.get(), &entry); more; more = Process32NextW(snap.get(), &entry))
      out.push_back({narrow(entry.szExeFile), image_path(entry.th32ProcessID), entry.th32ProcessID});
    return out;
  }

  bool is_running(std::uint32_t pid) override {
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
    // A process that refuses to be opened still exists; a pid that names nothing is invalid.
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
  }

  PriorityOutcome set_priority_class(std::uint32_t pid, std::uint32_t priority_class) override {
    UniqueHandle process(OpenProcess(PROCESS_SET_INFORMATION, FALSE, pid));
    if (!process) return PriorityOutcome::OpenFailed;
    if (!SetPriorityClass(process.get(), priority_class)) return PriorityOutcome::SetFailed;
    return PriorityOutcome::Set;
  }

  bool is_elevated() override {
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out())) return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    bool asked = GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) != 0;
    return asked && elevation.TokenIsElevated != 0;
  }

  void begin_timer_period(std::uint32_t milliseconds) override { timeBeginPeriod(milliseconds); }
  void end_timer_period(std::uint32_t milliseconds) override { timeEndPeriod(milliseconds); }
};

}  // namespace

std::unique_ptr<Processes> make_processes() { return std::make_unique<Win32Processes>(); }

}  // namespace velocis::win32
