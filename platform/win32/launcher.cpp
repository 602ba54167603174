#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/paths.h"
#include "platform/win32/desktop_user.h"
#include "platform/win32/handles.h"
#include "platform/win32/update_folder.h"
#include "platform/win32/win32.h"

namespace velocis::win32 {

namespace {

void drain(HANDLE pipe, std::string& out) {
  char buffer[8192];
  DWORD read = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0) out.append(buffer, read);
}

// A path is used as it stands; a bare name (one of the system programs: the seam lets no other
// through) is taken from its system folder and nowhere else (CreateProcessW would search
// Velocis' own folder, the current folder and PATH, all of which a program of the user can fill).
OsResult<std::wstring> resolve_program(std::string_view program) {
  std::wstring name = wide(program);
  if (!is_bare_name(program)) return name;
  const SystemProgram& known = *find_system_program(program);
  std::wstring candidate = TRY(system_folder(known.folder)) + L"\\" + name;
  DWORD attrs = GetFileAttributesW(candidate.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) return os_fail(ERROR_FILE_NOT_FOUND);
  return candidate;
}

// The machine's REG_SZ of that name in system_environment_key, if it has one.
std::optional<std::wstring> machine_variable(std::string_view name) {
  auto key = wide(system_environment_key), value_name = wide(name);
  DWORD size = 0;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), value_name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
          ERROR_SUCCESS ||
      size < sizeof(wchar_t))
    return std::nullopt;
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), value_name.c_str(), RRF_RT_REG_SZ, nullptr, value.data(), &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  value.resize(wcsnlen(value.c_str(), value.size()));
  return value;
}

// What every started program gets: child_variables with the system's values, nothing of this
// process's environment. A variable the system cannot tell is left out.
OsResult<std::vector<wchar_t>> child_environment() {
  const auto system = TRY(system_folder(SystemFolder::System)), windows = TRY(system_folder(SystemFolder::Windows));
  const auto temp = prepare_admin_folder(child_temp_folder);  // once, for both TEMP and TMP
  std::vector<std::wstring> entries;
  for (const auto& variable : child_variables) {
    std::optional<std::wstring> value;
    switch (variable.value) {
      case ChildValue::WindowsFolder: value = windows; break;
      case ChildValue::SystemDrive: value = windows.substr(0, 2); break;
      case ChildValue::CommandShell: value = system + L"\\cmd.exe"; break;
      case ChildValue::ProgramData:
        if (auto folder = program_data_folder()) value = wide(*folder);
        break;
      case ChildValue::SystemPath:
        value = system + L";" + windows + L";" + system + L"\\Wbem;" + system + L"\\" + wide(powershell_folder);
        break;
      case ChildValue::ModulePath: value = system + L"\\" + wide(system_module_folder); break;
      case ChildValue::TempFolder:
        if (temp) value = wide(*temp);
        break;
      case ChildValue::MachineRecord: value = machine_variable(variable.name); break;
    }
    if (value && !value->empty()) entries.push_back(wide(variable.name) + L"=" + *value);
  }
  // Windows keeps the block sorted by name, case ignored.
  std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    return _wcsicmp(a.substr(0, a.find(L'=')).c_str(), b.substr(0, b.find(L'=')).c_str()) < 0;
  });
  std::vector<wchar_t> out;
  for (const auto& entry : entries) out.insert(out.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
  out.push_back(L'\0');
  return out;
}

// Creating inheritable handles and starting the child happen under one lock, so that a
// concurrent run never sees another run's handles as inheritable.
std::mutex creation_mutex;

// Hidden children run in one job that ends them when Velocis ends, however it ends: a
// PowerShell or PresentMon must not outlive the program that started it. The handle is held
// until the process exits, when Windows closes it. Null when no job could be made.
HANDLE children_job() {
  static HANDLE job = [] {
    HANDLE made = CreateJobObjectW(nullptr, nullptr);
    if (made == nullptr) return made;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(made);
      return HANDLE(nullptr);
    }
    return made;
  }();
  return job;
}

class Win32Launcher final : public ProcessLauncher {
 protected:
  OsResult<RawRun> run_hidden_known(std::string_view program, std::string_view command_line) override {
    auto application = TRY(resolve_program(program));
    auto environment = TRY(child_environment());
    auto folder = TRY(system_folder(SystemFolder::System));
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    UniqueHandle out_read, out_write, err_read, err_write, process, thread;
    UniqueFileHandle null_input;
    {
      std::lock_guard lock(creation_mutex);
      if (!CreatePipe(out_read.out(), out_write.out(), &inheritable, 0)) return last_error();
      if (!CreatePipe(err_read.out(), err_write.out(), &inheritable, 0)) return last_error();
      SetHandleInformation(out_read.get(), HANDLE_FLAG_INHERIT, 0);
      SetHandleInformation(err_read.get(), HANDLE_FLAG_INHERIT, 0);
      null_input = UniqueFileHandle(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                                OPEN_EXISTING, 0, nullptr));
      if (!null_input) return last_error();

      InheritList inherit({null_input.get(), out_write.get(), err_write.get()});
      STARTUPINFOEXW startup{};
      startup.StartupInfo.cb = sizeof startup;
      startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
      startup.StartupInfo.hStdInput = null_input.get();
      startup.StartupInfo.hStdOutput = out_write.get();
      startup.StartupInfo.hStdError = err_write.get();
      startup.lpAttributeList = inherit.get();
      // Suspended until it is in the job, so that nothing it starts escapes it.
      DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED |
                    (startup.lpAttributeList != nullptr ? EXTENDED_STARTUPINFO_PRESENT : 0);
      if (startup.lpAttributeList == nullptr) startup.StartupInfo.cb = sizeof(STARTUPINFOW);

      std::wstring line = wide(command_line);
      PROCESS_INFORMATION info{};
      if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, flags, environment.data(),
                          folder.c_str(), &startup.StartupInfo, &info))
        return last_error();
      process = UniqueHandle(info.hProcess);
      thread = UniqueHandle(info.hThread);
      // A Velocis started inside a job that allows no nested one still runs its tools.
      if (HANDLE job = children_job()) (void)AssignProcessToJobObject(job, process.get());
      ResumeThread(thread.get());
      // Only the child keeps the write ends, so the reads below end when it does.
      out_write.reset();
      err_write.reset();
      null_input.reset();
    }

    RawRun run;
    std::thread err_reader([&] { drain(err_read.get(), run.stderr_bytes); });
    drain(out_read.get(), run.stdout_bytes);
    err_reader.join();
    WaitForSingleObject(process.get(), INFINITE);
    DWORD status = 0;
    if (!GetExitCodeProcess(process.get(), &status)) return last_error();
    run.status = status;
    return run;
  }

  OsResult<void> start_detached_known(std::string_view program, std::string_view command_line) override {
    auto application = TRY(resolve_program(program));
    auto environment = TRY(child_environment());
    auto folder = TRY(system_folder(SystemFolder::System));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring line = wide(command_line);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        environment.data(), folder.c_str(), &startup, &info))
      return last_error();
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return {};
  }

 public:
  // The shell would show its own message for a missing program and still answer success.
  OsResult<void> open_as_desktop_user(std::string_view program) override {
    auto folder = parent_path(program);
    if (folder.empty()) return os_fail(win_error::file_not_found);
    DWORD attributes = GetFileAttributesW(wide(program).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return os_fail(win_error::file_not_found);
    return open_through_desktop_shell(program, folder);
  }
};

}  // namespace

std::unique_ptr<ProcessLauncher> make_launcher() { return std::make_unique<Win32Launcher>(); }

}  // namespace velocis::win32
