#include <windows.h>

#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/update_folder.h"
#include "platform/win32/win32.h"

namespace velocis::win32 {

namespace {

std::unexpected<OsError> last_error() { return os_fail(static_cast<std::uint32_t>(GetLastError())); }

void drain(HANDLE pipe, std::string& out) {
  char buffer[8192];
  DWORD read = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0) out.append(buffer, read);
}

// A bare program name is looked up in the folders of PATH only. CreateProcessW would look in
// Velocis' own folder and the current folder first; Velocis runs elevated, so a powercfg.exe
// planted beside it or in the folder it was started from must never run.
OsResult<std::wstring> resolve_program(std::string_view program) {
  std::wstring name = wide(program);
  if (name.find_first_of(L"\\/:") != std::wstring::npos) return name;
  std::wstring path(32767, L'\0');
  DWORD n = GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size()));
  path.resize(n < path.size() ? n : 0);
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring folder = path.substr(start, end - start);
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') folder = folder.substr(1, folder.size() - 2);
    // Relative PATH entries would mean the current folder again.
    bool absolute = folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/');
    if (absolute) {
      if (folder.back() != L'\\') folder += L'\\';
      std::wstring candidate = folder + name;
      DWORD attrs = GetFileAttributesW(candidate.c_str());
      if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) return candidate;
    }
    start = end + 1;
  }
  return os_fail(ERROR_FILE_NOT_FOUND);
}

// Creating inheritable handles and starting the child happen under one lock, so that a
// concurrent run never sees another run's handles as inheritable.
std::mutex creation_mutex;

class Win32Launcher final : public ProcessLauncher {
 public:
  OsResult<RawRun> run_hidden(std::string_view program, std::string_view command_line) override {
    auto application = TRY(resolve_program(program));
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
      DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT |
                    (startup.lpAttributeList != nullptr ? EXTENDED_STARTUPINFO_PRESENT : 0);
      if (startup.lpAttributeList == nullptr) startup.StartupInfo.cb = sizeof(STARTUPINFOW);

      std::wstring line = wide(command_line);
      PROCESS_INFORMATION info{};
      if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                          &startup.StartupInfo, &info))
        return last_error();
      process = UniqueHandle(info.hProcess);
      thread = UniqueHandle(info.hThread);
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

  OsResult<void> start_detached(std::string_view program, std::string_view command_line) override {
    auto application = TRY(resolve_program(program));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring line = wide(command_line);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
      return last_error();
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return {};
  }

  Result<std::string> update_folder() override { return prepare_update_folder(); }
};

}  // namespace

std::unique_ptr<ProcessLauncher> make_launcher() { return std::make_unique<Win32Launcher>(); }

}  // namespace velocis::win32
