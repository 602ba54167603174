#include <windows.h>
#include <mmsystem.h>
#include <tlhelp32.h>

#include <vector>

#include "platform/win32/desktop_user.h"
#include "platform/win32/handles.h"
#include "platform/win32/win32.h"

namespace velocis::win32 {

namespace {

std::optional<std::string> image_path_of(HANDLE process) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = static_cast<DWORD>(buffer.size());
    if (QueryFullProcessImageNameW(process, 0, buffer.data(), &size)) {
      buffer.resize(size);
      return narrow(buffer);
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
    buffer.resize(buffer.size() * 4);
  }
  return std::nullopt;
}

// The image path where Windows lets it be read: system and protected processes refuse even
// the limited query right.
std::optional<std::string> image_path(DWORD pid) {
  UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return std::nullopt;
  return image_path_of(process.get());
}

class Win32OpenedProcess final : public OpenedProcess {
 public:
  explicit Win32OpenedProcess(UniqueHandle process) : process_(std::move(process)) {}

  std::optional<std::string> image_path() override { return image_path_of(process_.get()); }

  bool desktop_user_may_act() override {
    auto user = desktop_user();
    return user && within_reach_of((*user)->standing, process_.get());
  }

  OsResult<void> terminate() override {
    // One that has ended (its object kept by another handle) is not ended again: Windows
    // refuses, but Wine's TerminateProcess answers success, and a boost would count it closed.
    if (WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0) return os_fail(ERROR_ACCESS_DENIED);
    if (!TerminateProcess(process_.get(), 1)) return last_error();
    // Ended once the call returns, as taskkill reports it.
    WaitForSingleObject(process_.get(), 5000);
    return {};
  }

  OsResult<void> set_priority_class(std::uint32_t priority_class) override {
    if (!SetPriorityClass(process_.get(), priority_class)) return last_error();
    return {};
  }

  std::optional<std::uint32_t> priority_class() override {
    DWORD priority = GetPriorityClass(process_.get());
    if (priority == 0) return std::nullopt;
    return priority;
  }

  OsResult<void> exempt_from_power_throttling(bool exempt) override {
    PROCESS_POWER_THROTTLING_STATE state{};
    state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    state.ControlMask = exempt ? PROCESS_POWER_THROTTLING_EXECUTION_SPEED : 0;
    state.StateMask = 0;
    if (!SetProcessInformation(process_.get(), ProcessPowerThrottling, &state, sizeof state)) return last_error();
    return {};
  }

 private:
  UniqueHandle process_;
};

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

  // The limited query right reads the image path and the token; beyond it, only the one right
  // needed, since a process may grant one and not the other.
  OsResult<std::unique_ptr<OpenedProcess>> open_process(std::uint32_t pid, ProcessAccess access) override {
    DWORD rights = access == ProcessAccess::End ? PROCESS_TERMINATE | SYNCHRONIZE : PROCESS_SET_INFORMATION;
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | rights, FALSE, pid));
    if (!process) return last_error();
    return std::make_unique<Win32OpenedProcess>(std::move(process));
  }

  bool is_elevated() override {
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out())) return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    bool asked = GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) != 0;
    return asked && elevation.TokenIsElevated != 0;
  }

  bool keep_timer_requests_when_hidden() override {
    // The control bit set with the state bit clear: "always honour this process's requests".
    PROCESS_POWER_THROTTLING_STATE state{};
    state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    state.ControlMask = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
    state.StateMask = 0;
    return SetProcessInformation(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state) != 0;
  }

  std::optional<float> timer_resolution_ms() override {
    // ntdll's own call, which the SDK does not declare: minimum, maximum and current
    // resolution in 100 ns units, and an NTSTATUS.
    using QueryTimerResolution = LONG(WINAPI*)(ULONG*, ULONG*, ULONG*);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto query = ntdll ? reinterpret_cast<QueryTimerResolution>(
                             reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryTimerResolution")))
                       : nullptr;
    ULONG coarsest = 0, finest = 0, current = 0;
    if (!query || query(&coarsest, &finest, &current) < 0 || current == 0) return std::nullopt;
    return static_cast<float>(current) / 10000.0f;
  }

  void begin_timer_period(std::uint32_t milliseconds) override { timeBeginPeriod(milliseconds); }
  void end_timer_period(std::uint32_t milliseconds) override { timeEndPeriod(milliseconds); }
};

}  // namespace

std::unique_ptr<Processes> make_processes() { return std::make_unique<Win32Processes>(); }

}  // namespace velocis::win32
