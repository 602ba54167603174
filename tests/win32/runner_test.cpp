// run_hidden against real Windows processes (under Wine): CreateProcessW, the two pipes, the
// quoting that CommandLineToArgvW undoes in the child.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "engine/restore.h"
#include "engine/runner.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/platform.h"
#include "tests/support/fakes/files.h"
#include "tests/support/fakes/registry.h"
#include "tests/support/fakes/system.h"

namespace velocis {
namespace {

using ::testing::EndsWith;
using ::testing::StartsWith;

std::string win32_narrow(const wchar_t* text) {
  std::string out;
  for (; *text != L'\0'; ++text) out += static_cast<char>(*text);  // the system folder's path is ASCII
  return out;
}

class RunHiddenOnWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_platform({});
    ASSERT_TRUE(opened);
    platform = std::move(*opened);
    // The stand-in tool sits beside the test executable.
    echo = join_path(parent_path(platform.environment->executable_path().value()), "argv-echo.exe");
  }
  Platform platform;
  std::string echo;
};

TEST_F(RunHiddenOnWindows, AMissingProgramIsNotFound) {
  auto run = run_hidden(*platform.launcher, "velocis-no-such-tool.exe", {});
  ASSERT_FALSE(run);
  EXPECT_THAT(run.error(), EndsWith("(os error 2)"));
}

TEST_F(RunHiddenOnWindows, ArgumentsArriveAsTheyWereGiven) {
  const std::vector<std::string> args = {
      "",        "two words", R"(say "hi")", R"(C:\dir\)", R"(C:\my dir\)", "tab\tin", R"($x = "a b"; 'it''s' "C:\d\")",
      "ünï 名前"};
  auto run = run_hidden(*platform.launcher, echo, args);
  ASSERT_TRUE(run) << run.error();
  Json expected = Json::array();
  for (const auto& a : args) expected.push_back(a);
  EXPECT_EQ(parse_json(run->stdout_text).value(), expected) << run->stdout_text;
  EXPECT_EQ(run->status, 0u);
}

TEST_F(RunHiddenOnWindows, BothStreamsAreDrainedAndTheStatusKept) {
  const std::string args[] = {"--act", "fill", "300000", "err", "ff", "exit", "3"};
  auto run = run_hidden(*platform.launcher, echo, args);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->stdout_text.size(), 300000u);
  EXPECT_EQ(run->stderr_text, std::string(300000, 'e') + "\xEF\xBF\xBD");
  EXPECT_EQ(run->status, 3u);
}

// Velocis runs elevated: a tool planted in its own folder, in the current folder or in a folder
// of PATH must not run, not even under a system program's name.
// Closed in the middle of a restore point or a capture, Velocis takes its PowerShell or
// PresentMon with it.
TEST_F(RunHiddenOnWindows, ChildrenRunInAJobThatEndsThemWithVelocis) {
  const std::string args[] = {"--act", "job", "1"};
  auto run = run_hidden(*platform.launcher, echo, args);
  ASSERT_TRUE(run) << run.error();
  const std::string in_a_job = "job: in a job, limits 0x";
  ASSERT_THAT(run->stdout_text, StartsWith(in_a_job));
  auto limits = std::stoul(run->stdout_text.substr(in_a_job.size()), nullptr, 16);
  // Windows reads the job's limits back; Wine 8 answers none at all.
  if (limits != 0) {
    EXPECT_NE(limits & JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE, 0u) << std::hex << limits;
  }
}

TEST_F(RunHiddenOnWindows, BareNamesAreSystemProgramsFromTheSystemFoldersOnly) {
  auto folder = platform.environment->temp_folder().value() + "\\velocis-path-" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(platform.files->create_directories(folder));
  auto bytes = platform.files->read_file(echo).value();
  std::vector<std::string> planted;
  for (const std::string& dir : {std::string(parent_path(echo)), folder})
    for (auto name : {"velocis-planted.exe", "taskkill.exe", "msiexec.exe"}) {
      planted.push_back(join_path(dir, name));
      ASSERT_TRUE(platform.files->write_file(planted.back(), bytes));
    }
  std::wstring wfolder(folder.begin(), folder.end());
  wchar_t previous_dir[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous_dir);
  SetCurrentDirectoryW(wfolder.c_str());
  std::wstring path(32767, L'\0');
  path.resize(GetEnvironmentVariableW(L"PATH", path.data(), 32767));
  SetEnvironmentVariableW(L"PATH", (wfolder + L";" + path).c_str());

  auto unknown = run_hidden(*platform.launcher, "velocis-planted.exe", {});
  EXPECT_FALSE(unknown);
  if (!unknown) {
    EXPECT_THAT(unknown.error(), EndsWith("(os error 2)"));
  }
  // Wine's own taskkill.exe answers, not the planted echo (which would print ["/?"]).
  const std::string help[] = {"/?"};
  auto system = run_hidden(*platform.launcher, "taskkill.exe", help);
  ASSERT_TRUE(system) << system.error();
  EXPECT_EQ(system->stdout_text.find("[\"/?\"]"), std::string::npos) << system->stdout_text;

  SetEnvironmentVariableW(L"PATH", path.c_str());
  SetCurrentDirectoryW(previous_dir);
  for (const auto& file : planted) (void)platform.files->delete_file(file);
  RemoveDirectoryW(wfolder.c_str());
}

// The restore-point sequence through the real powershell.exe: listed, created, listed again.
// Wine's powershell.exe makes no restore point, whatever it answers: that must never read as a
// point made.
TEST_F(RunHiddenOnWindows, ARestorePointThatPowerShellDidNotMakeIsNotTakenForOne) {
  HiddenRunner runner(*platform.launcher);
  fakes::FakeRegistryAccess registry;
  fakes::FakeFiles files;
  fakes::FakeEnvironment clock;
  auto status = make_restore_point(registry, runner, files, clock, "Velocis before optimizing");
  EXPECT_EQ(to_json(status),
            Json({{"status", "Failed"}, {"detail", "Windows made no restore point."}, {"no_point", true}}));
}

// Every child gets a PSModulePath of the system's module folder only, so that an elevated
// PowerShell loads no module of the user; nothing else of this process's environment passes on.
TEST_F(RunHiddenOnWindows, ChildrenLoadPowerShellModulesFromTheSystemFolderOnly) {
  SetEnvironmentVariableW(L"PSModulePath", L"C:\\users\\player\\Documents\\WindowsPowerShell\\Modules");
  SetEnvironmentVariableW(L"VELOCIS_KEPT", L"kept");
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  auto cmd = win32_narrow(system) + "\\cmd.exe";
  const std::string args[] = {"/c", "echo %PSModulePath%;%VELOCIS_KEPT%"};
  auto run = run_hidden(*platform.launcher, cmd, args);
  SetEnvironmentVariableW(L"PSModulePath", nullptr);
  SetEnvironmentVariableW(L"VELOCIS_KEPT", nullptr);
  ASSERT_TRUE(run) << run.error();
  // cmd leaves a variable it does not have as written.
  EXPECT_EQ(run->stdout_text, win32_narrow(system) + "\\WindowsPowerShell\\v1.0\\Modules;%VELOCIS_KEPT%\r\n");
}

// Velocis' environment holds the user's HKCU\Environment: COR_PROFILER_PATH would load the user's
// DLL into an elevated .NET program (PowerShell), PATH is searched for DLLs. A child gets only
// the allowlisted variables, with the system's values, and starts in the system folder.
TEST_F(RunHiddenOnWindows, ChildrenGetTheSystemsEnvironmentOnlyAndStartInTheSystemFolder) {
  const std::pair<const wchar_t*, const wchar_t*> planted[] = {
      {L"COR_ENABLE_PROFILING", L"1"},
      {L"COR_PROFILER", L"{7A1F2C34-0D5E-4B6A-9C8D-1E2F3A4B5C6D}"},
      {L"COR_PROFILER_PATH", L"C:\\users\\player\\profiler.dll"},
      {L"PATH", L"C:\\users\\player\\bin"},
      {L"PSModulePath", L"C:\\users\\player\\Documents\\WindowsPowerShell\\Modules"},
      {L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"C:\\users\\player\\edge"},
      {L"SystemRoot", L"C:\\users\\player\\Windows"},
      {L"ComSpec", L"C:\\users\\player\\cmd.exe"},
      {L"TEMP", L"C:\\users\\player\\Temp"},
      {L"TMP", L"C:\\users\\player\\Temp"},
      {L"VELOCIS_KEPT", L"kept"},
  };
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved;
  for (const auto& [name, value] : planted) {
    std::wstring before(32767, L'\0');
    DWORD n = GetEnvironmentVariableW(name, before.data(), 32767);
    saved.emplace_back(name, n == 0 ? std::nullopt : std::optional<std::wstring>(before.substr(0, n)));
    SetEnvironmentVariableW(name, value);
  }
  const std::string act[] = {"--act", "env", "1"};
  auto run = run_hidden(*platform.launcher, echo, act);
  for (const auto& [name, value] : saved) SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
  ASSERT_TRUE(run) << run.error();
  auto printed = parse_json(run->stdout_text);
  ASSERT_TRUE(printed) << run->stdout_text;

  wchar_t system_buffer[MAX_PATH], windows_buffer[MAX_PATH];
  GetSystemDirectoryW(system_buffer, MAX_PATH);
  GetWindowsDirectoryW(windows_buffer, MAX_PATH);
  const std::string system = win32_narrow(system_buffer), windows = win32_narrow(windows_buffer);
  std::map<std::string, std::string> expected = {
      {"SystemRoot", windows},
      {"windir", windows},
      {"SystemDrive", windows.substr(0, 2)},
      {"ComSpec", system + "\\cmd.exe"},
      {"ProgramData", platform.environment->known_folder(KnownFolder::ProgramData).value()},
      {"PATH", system + ";" + windows + ";" + system + "\\Wbem;" + system + "\\WindowsPowerShell\\v1.0"},
      {"PSModulePath", system + "\\WindowsPowerShell\\v1.0\\Modules"},
  };
  std::map<std::string, std::string> seen;
  for (const auto& [name, value] : (*printed)["environment"].items()) seen[name] = value.get<std::string>();
  for (const auto& [name, value] : expected) EXPECT_EQ(seen[name], value) << name;
  // The admin folder, when it could be made and checked (a Wine that keeps no security
  // descriptors makes it, then refuses it as not the administrators').
  if (seen.contains("TEMP") || seen.contains("TMP")) {
    EXPECT_EQ(seen["TEMP"], expected["ProgramData"] + "\\Velocis\\Temp");
    EXPECT_EQ(seen["TMP"], seen["TEMP"]);
  }
  // The rest are the machine's own, from its record in HKLM, and none else. Wine's loader adds
  // its own WINE* variables (WINECONFIGDIR, ...) to every process it starts.
  for (const auto& [name, value] : seen) {
    if (expected.contains(name) || name.starts_with("WINE") || name == "TEMP" || name == "TMP") continue;
    const ChildVariable* known = nullptr;
    for (const auto& variable : child_variables)
      if (ascii_iequals(variable.name, name)) known = &variable;
    ASSERT_NE(known, nullptr) << name << "=" << value;
    EXPECT_EQ(known->value, ChildValue::MachineRecord) << name;
  }
  EXPECT_EQ(seen.count("NUMBER_OF_PROCESSORS"), 1u) << run->stdout_text;
  EXPECT_TRUE(ascii_iequals((*printed)["folder"].get<std::string>(), system)) << (*printed)["folder"];
}

}  // namespace
}  // namespace velocis
