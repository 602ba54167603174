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

// The user SID and the session of a process's token.
struct TokenIdentity {
  std::vector<char> user;  // TOKEN_USER with its SID
  DWORD session = 0;
};

std::optional<TokenIdentity> identity_of(HANDLE process) {
  UniqueHandle token;
  if (!OpenProcessToken(process, TOKEN_QUERY, token.out())) return std::nullopt;
  TokenIdentity identity;
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  identity.user.resize(size);
  if (!GetTokenInformation(token.get(), TokenUser, identity.user.data(), size, &size)) return std::nullopt;
  if (!GetTokenInformation(token.get(), TokenSessionId, &identity.session, sizeof identity.session, &size))
    return std::nullopt;
  return identity;
}

class Win32OpenedProcess final : public OpenedProcess {
 public:
  explicit Win32OpenedProcess(UniqueHandle process) : process_(std::move(process)) {}

  std::optional<std::string> image_path() override { return image_path_of(process_.get()); }

  bool runs_as_desktop_user() override {
    auto mine = identity_of(GetCurrentProcess());
    auto theirs = identity_of(process_.get());
    auto user = desktop_user();
    if (!mine || !theirs || !user || mine->session != theirs->session) return false;
    auto sid = [](const auto& token_user) { return reinterpret_cast<const TOKEN_USER*>(token_user.data())->User.Sid; };
    return EqualSid(sid((*user)->token_user), sid(theirs->user)) != 0;
  }

  OsResult<void> terminate() override {
    if (!TerminateProcess(process_.get(), 1)) return os_fail(GetLastError());
    // Ended once the call returns, as taskkill reports it.
    WaitForSingleObject(process_.get(), 5000);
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

  OsResult<std::unique_ptr<OpenedProcess>> open_process(std::uint32_t pid) override {
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
    if (!process) return os_fail(GetLastError());
    return std::make_unique<Win32OpenedProcess>(std::move(process));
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

  bool keep_timer_requests_when_hidden() override {
    // The control bit set with the state bit clear: "always honour this process's requests".
    PROCESS_POWER_THROTTLING_STATE state{};
    state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    state.ControlMask = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
    state.StateMask = 0;
    return SetProcessInformation(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state) != 0;
  }

  void begin_timer_period(std::uint32_t milliseconds) override { timeBeginPeriod(milliseconds); }
  void end_timer_period(std::uint32_t milliseconds) override { timeEndPeriod(milliseconds); }
};

}  // namespace

std::unique_ptr<Processes> make_processes() { return std::make_unique<Win32Processes>(); }

}  // namespace velocis::win32
