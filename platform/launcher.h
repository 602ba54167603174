#pragma once

// Starting programs, by the same rules on both platforms: the command line is quoted as
// CommandLineToArgvW undoes it (base/command_line; the sim splits it with split_command_line),
// the program is a full path or a bare name of system_programs (so a powercfg.exe planted in
// Velocis' folder, the current folder or on PATH never runs), and a child inherits exactly its
// three standard handles (platform/win32/handles.h), so that concurrent runs never hold each
// other's pipes, and an environment of the system's values alone. On the sim a path runs the
// simulated tool of that path (platform/sim/tools.h), or else the real program the sim drive
// holds there, as a child with both pipes drained, in the host folder of C:\Windows\System32;
// the "launcher" section keeps the last child's {"program", "folder", "environment"}.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/os_error.h"
#include "base/result.h"
#include "base/text.h"

namespace velocis {

// What a hidden run captured, as raw bytes.
struct RawRun {
  std::string stdout_bytes;
  std::string stderr_bytes;
  std::uint32_t status = 0;
};

// The Windows programs that Velocis starts by bare name, and the folder each comes from. No
// other bare name is found: Velocis runs elevated, and PATH, its own folder and the current
// folder are all open to a program of the user.
enum class SystemFolder {
  System,      // GetSystemDirectoryW: C:\Windows\System32
  Windows,     // GetWindowsDirectoryW: C:\Windows
  PowerShell,  // Windows PowerShell's own: <System>\WindowsPowerShell\v1.0
};
struct SystemProgram {
  std::string_view name;
  SystemFolder folder;
};
inline constexpr SystemProgram system_programs[] = {
    {"powercfg.exe", SystemFolder::System},  {"taskkill.exe", SystemFolder::System},
    {"rstrui.exe", SystemFolder::System},    {"msiexec.exe", SystemFolder::System},
    {"explorer.exe", SystemFolder::Windows}, {"powershell.exe", SystemFolder::PowerShell},
};
inline const SystemProgram* find_system_program(std::string_view name) {
  for (const auto& program : system_programs)
    if (ascii_iequals(program.name, name)) return &program;
  return nullptr;
}
// A program named without a folder ("powercfg.exe", not "C:powercfg.exe" nor a path).
inline bool is_bare_name(std::string_view program) { return program.find_first_of("\\/:") == std::string_view::npos; }
// Windows PowerShell's folder, below the system folder.
inline constexpr std::string_view powershell_folder = "WindowsPowerShell\\v1.0";
// The only folder a started program is told to load PowerShell modules from, below the system
// folder (the PSModulePath of every child): modules of the user never load into an elevated
// PowerShell.
inline constexpr std::string_view system_module_folder = "WindowsPowerShell\\v1.0\\Modules";

// The whole environment of every started program. Velocis' own holds the user's
// HKCU\Environment (COR_PROFILER_PATH loads a DLL into any .NET program, PATH is searched for
// DLLs), so nothing is copied from it: each variable has the system's value, and a child starts
// in the system folder.
enum class ChildValue {
  WindowsFolder,  // GetWindowsDirectoryW
  SystemDrive,    // the Windows folder's drive, "C:"
  CommandShell,   // <System>\cmd.exe
  ProgramData,    // the known folder
  SystemPath,     // <System>;<Windows>;<System>\Wbem;<PowerShell's folder>
  ModulePath,     // <System>\<system_module_folder>
  TempFolder,     // %ProgramData%\Velocis\Temp, which only administrators can change
  MachineRecord,  // the REG_SZ of that name in system_environment_key
};
struct ChildVariable {
  std::string_view name;
  ChildValue value;
};
inline constexpr ChildVariable child_variables[] = {
    {"SystemRoot", ChildValue::WindowsFolder},
    {"windir", ChildValue::WindowsFolder},
    {"SystemDrive", ChildValue::SystemDrive},
    {"ComSpec", ChildValue::CommandShell},
    {"ProgramData", ChildValue::ProgramData},
    {"PATH", ChildValue::SystemPath},
    {"PSModulePath", ChildValue::ModulePath},
    {"TEMP", ChildValue::TempFolder},
    {"TMP", ChildValue::TempFolder},
    {"PATHEXT", ChildValue::MachineRecord},
    {"OS", ChildValue::MachineRecord},
    {"NUMBER_OF_PROCESSORS", ChildValue::MachineRecord},
    {"PROCESSOR_ARCHITECTURE", ChildValue::MachineRecord},
    {"PROCESSOR_IDENTIFIER", ChildValue::MachineRecord},
    {"PROCESSOR_LEVEL", ChildValue::MachineRecord},
    {"PROCESSOR_REVISION", ChildValue::MachineRecord},
};
// The machine's variables as Windows keeps them (HKLM, so only administrators can change them).
inline constexpr std::string_view system_environment_key =
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
// The admin folder (below %ProgramData%\Velocis) that children get as TEMP and TMP. When it cannot
// be made they get neither, and Windows gives them the Windows folder.
inline constexpr std::string_view child_temp_folder = "Temp";

// Starting Windows programs. `command_line` is complete and already quoted (engine/runner).
// `program` is a full path, or a bare name of `system_programs`, which runs from its folder;
// any other bare name is not found (os error 2), here, before any platform's part.
class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // No window, null stdin, both outputs captured, waits for the exit.
  OsResult<RawRun> run_hidden(std::string_view program, std::string_view command_line) {
    if (!may_start(program)) return os_fail(win_error::file_not_found);
    return run_hidden_known(program, command_line);
  }
  // Starts a program and does not wait for it.
  OsResult<void> start_detached(std::string_view program, std::string_view command_line) {
    if (!may_start(program)) return os_fail(win_error::file_not_found);
    return start_detached_known(program, command_line);
  }
  // Opens a program (a full path) as the person at the desktop would by a double click: through
  // the desktop's own shell (Windows: IShellDispatch2::ShellExecute of the desktop's shell view),
  // so that it runs as their account and unelevated, never as Velocis's. Does not wait. Fails
  // with win_error::no_desktop_user when no desktop shell runs. A launcher that only
  // records an installer's start (in tests) opens nothing: ERROR_NOT_SUPPORTED.
  virtual OsResult<void> open_as_desktop_user(std::string_view program) {
    (void)program;
    return os_fail(win_error::not_supported);
  }

 protected:
  // Each platform's part, for a path or a bare name of `system_programs` only.
  virtual OsResult<RawRun> run_hidden_known(std::string_view program, std::string_view command_line) = 0;
  virtual OsResult<void> start_detached_known(std::string_view program, std::string_view command_line) = 0;

 private:
  static bool may_start(std::string_view program) {
    return !is_bare_name(program) || find_system_program(program) != nullptr;
  }
};

}  // namespace velocis
