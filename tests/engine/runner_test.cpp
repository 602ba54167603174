/*
 * Tests the engine's process-running layer. run_powercfg and run_powershell are checked against a
 * ScriptedRunner, which answers with a preset RunOutput and records each program and argument
 * list. run_hidden and HiddenRunner are driven through the simulated PC's launcher from
 * SimFixture. The sim cases cover capturing both streams and the status, bytes that are not UTF-8,
 * quoting, large output on both pipes, how bare program names are found, refusal of NUL
 * characters, and the environment and folder a child starts with. Some tests copy the real
 * argv-echo binary onto the simulated drive so that a real child process prints what it received.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "engine/runner.h"
#include "tests/support/fakes/launcher.h"
#include "tests/support/fakes/runner.h"
#include "tests/support/sim_fixture.h"

namespace velocis {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;

using fakes::ScriptedRunner;

TEST(RunPowercfg, AnswersStdoutUntrimmedOnSuccess) {
  // The three fields of RunOutput are stdout text, stderr text and exit status.
  ScriptedRunner runner{RunOutput{"Power Scheme GUID: x\r\n", "", 0}};
  const std::string args[] = {"/getactivescheme"};
  EXPECT_EQ(run_powercfg(runner, args).value(), "Power Scheme GUID: x\r\n");
  EXPECT_THAT(runner.programs, ElementsAre("powercfg.exe"));
  EXPECT_THAT(runner.calls, ElementsAre(ElementsAre("/getactivescheme")));
}

// On a nonzero status, the error is "powercfg" and the arguments joined by spaces, then a colon,
// then trimmed stderr followed directly by trimmed stdout. Here "  E\n" and "S\n" become "ES".
TEST(RunPowercfg, JoinsTrimmedOutputsIntoTheErrorOnFailure) {
  ScriptedRunner runner{RunOutput{"S\n", "  E\n", 1}};
  const std::string args[] = {"/x", "y"};
  EXPECT_EQ(run_powercfg(runner, args).error(), "powercfg /x y: ES");
}

TEST(RunPowercfg, PassesAStartFailureOnUnchanged) {
  // When the runner cannot start the program at all, its error text comes back as it is, with no
  // powercfg prefix.
  ScriptedRunner runner{Result<RunOutput>(fail("The system cannot find the file specified. (os error 2)"))};
  const std::string args[] = {"/getactivescheme"};
  EXPECT_EQ(run_powercfg(runner, args).error(), "The system cannot find the file specified. (os error 2)");
}

// The script is the sixth and last argument. It is prefixed with a statement that sets the console
// output encoding to UTF-8 with no BOM ($false), and its quotes and trailing backslash go through
// as written.
TEST(RunPowershell, PassesTheScriptAsTheSixthArgumentAfterAskingForUtf8) {
  // A default ScriptedRunner lets the run succeed, so only the recorded call is under test.
  ScriptedRunner runner;
  const std::string script = R"(Write-Output "a 'b'" "c:\d\")";
  ASSERT_TRUE(run_powershell(runner, script));
  EXPECT_THAT(runner.programs, ElementsAre("powershell.exe"));
  EXPECT_THAT(runner.calls,
              ElementsAre(ElementsAre("-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command",
                                      "[Console]::OutputEncoding = [Text.UTF8Encoding]::new($false); " + script)));
}

// Each test gets a fresh simulated PC. echo names the argv-echo tool that the sim answers to.
class RunHiddenOnSim : public ::testing::Test {
 protected:
  testing::SimFixture pc;
  const std::string echo = R"(C:\Tools\argv-echo.exe)";  // the sim's stand-in, in any folder
};

// A bare name that is not a system program fails with the not-found text, which ends in "(os error
// 2)".
TEST_F(RunHiddenOnSim, AnUnknownProgramIsNotFound) {
  auto run = run_hidden(*pc.platform.launcher, "no-such-tool.exe", {});
  ASSERT_FALSE(run);
  EXPECT_THAT(run.error(), EndsWith("(os error 2)"));
}

// The --act arguments ask the tool to write to stdout and to stderr and to exit with status 1. The
// result holds each stream as text and the status as an unsigned number.
TEST_F(RunHiddenOnSim, CapturesBothStreamsAndTheStatus) {
  const std::string args[] = {"--act", "out", "6f7574", "err", "657272", "exit", "1"};
  auto run = run_hidden(*pc.platform.launcher, echo, args);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->stdout_text, "out");
  EXPECT_EQ(run->stderr_text, "err");
  EXPECT_EQ(run->status, 1u);
}

// Stream bytes that are not valid UTF-8 become EF BF BD (U+FFFD) in place, and the bytes around
// them are kept. The literal is split so that "b" is not read as more of the \xBD escape.
TEST_F(RunHiddenOnSim, ReplacesInvalidBytesAndKeepsTheRest) {
  const std::string args[] = {"--act", "out", "61ff62"};
  auto run = run_hidden(*pc.platform.launcher, echo, args);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->stdout_text,
            "a\xEF\xBF\xBD"
            "b");
}

// Without --act, the tool prints its arguments as a JSON array, so matching a one-element array
// shows the quoted script arrived unchanged. std::span(&script, 1) passes the single string as the
// argument list.
TEST_F(RunHiddenOnSim, DeliversAScriptWithQuotesByteForByte) {
  const std::string script = R"($a = "x y"; Write-Output 'it''s' "C:\dir\")";
  HiddenRunner runner(*pc.platform.launcher);
  auto run = runner.run(echo, std::span(&script, 1));
  ASSERT_TRUE(run);
  EXPECT_EQ(run->stdout_text, Json::array({script}).dump());
}

// A program that the sim drive holds at a full path runs as a real child process.
TEST_F(RunHiddenOnSim, RunsAProgramOnTheDriveAsAChildWithBothPipesDrained) {
  // pc.host gives the host file behind a simulated Windows path, so a real binary can be placed
  // there.
  auto target = pc.host(R"(C:\Tools\echo.exe)");
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(std::filesystem::path(VELOCIS_TOOLS_DIR) / "argv-echo", target);
  // An empty argument, a space, embedded quotes and a trailing backslash each need Windows
  // command-line quoting to arrive intact.
  const std::vector<std::string> args = {"", "two words", R"(say "hi")", R"(C:\my dir\)"};
  auto echoed = run_hidden(*pc.platform.launcher, R"(C:\Tools\echo.exe)", args);
  ASSERT_TRUE(echoed) << echoed.error();
  EXPECT_EQ(parse_json(echoed->stdout_text).value(), Json(args));

  // The child writes 300000 bytes to each stream before exiting with status 4. Equal full sizes on
  // both show that each pipe was read while the child was still writing.
  const std::string fill[] = {"--act", "fill", "300000", "exit", "4"};
  auto filled = run_hidden(*pc.platform.launcher, R"(C:\Tools\echo.exe)", fill);
  ASSERT_TRUE(filled);
  EXPECT_EQ(filled->stdout_text.size(), 300000u);
  EXPECT_EQ(filled->stderr_text.size(), 300000u);
  EXPECT_EQ(filled->status, 4u);

  // A full path with no file behind it also fails as not found.
  EXPECT_THAT(run_hidden(*pc.platform.launcher, R"(C:\Tools\missing.exe)", {}).error(), EndsWith("(os error 2)"));
}

// Velocis runs elevated: the Windows tools come from the system folders and nowhere else, and
// no other bare name is found.
TEST_F(RunHiddenOnSim, SystemProgramsAnswerInTheirSystemFoldersOnly) {
  // The bare name and the full System32 path give the same output, so the bare name resolves to
  // the system copy.
  const std::string args[] = {"/getactivescheme"};
  auto bare = run_hidden(*pc.platform.launcher, "powercfg.exe", args);
  auto full = run_hidden(*pc.platform.launcher, R"(C:\Windows\System32\powercfg.exe)", args);
  ASSERT_TRUE(bare && full);
  EXPECT_EQ(bare->stdout_text, full->stdout_text);
  EXPECT_EQ(bare->status, 0u);
  // Each of these full system paths runs on the sim with no arguments.
  for (auto path : {R"(C:\Windows\System32\WindowsPowerShell\v1.0\powershell.exe)", R"(C:\Windows\explorer.exe)",
                    R"(C:\Windows\System32\rstrui.exe)", R"(C:\Windows\System32\taskkill.exe)",
                    R"(C:\Windows\System32\msiexec.exe)"})
    EXPECT_TRUE(run_hidden(*pc.platform.launcher, path, {})) << path;

  // A tool's name in another folder is only a file there (here: none).
  for (auto path : {R"(C:\Windows\powercfg.exe)", R"(C:\Users\Player\powershell.exe)", R"(C:\Tools\taskkill.exe)"})
    EXPECT_THAT(run_hidden(*pc.platform.launcher, path, args).error(), EndsWith("(os error 2)")) << path;
  // A program planted in the user's folders is not found by its bare name.
  auto planted = pc.host(R"(C:\Users\Player\AppData\Local\Microsoft\WindowsApps\planted.exe)");
  std::filesystem::create_directories(planted.parent_path());
  std::filesystem::copy_file(std::filesystem::path(VELOCIS_TOOLS_DIR) / "argv-echo", planted);
  // Even with a real executable in the user's WindowsApps folder, its bare name is not found.
  EXPECT_THAT(run_hidden(*pc.platform.launcher, "planted.exe", {}).error(), EndsWith("(os error 2)"));
}

// The bare-name rule belongs to the seam, not to each platform: a launcher's own part never sees
// a bare name outside system_programs.
TEST(ProcessLauncher, EveryLauncherPassesOnlyPathsAndSystemProgramsToItsOwnPart) {
  // A bare name reaches the launcher's own part only if it is a listed system program, matched
  // without regard to case (PowerShell.EXE). A name with a folder or drive part, even the
  // drive-relative "C:planted.exe", always passes. An empty name is refused.
  const std::pair<const char*, bool> cases[] = {
      {"msiexec.exe", true},
      {"PowerShell.EXE", true},
      {R"(C:\Tools\planted.exe)", true},
      {"C:planted.exe", true},
      {"planted.exe", false},
      {"cmd.exe", false},
      {"", false},
  };
  for (const auto& [program, passed] : cases) {
    // A fresh launcher per case, so started holds only this case's call.
    fakes::RecordingLauncher launcher;
    auto started = launcher.start_detached(program, "x");
    EXPECT_EQ(started.has_value(), passed) << program;
    EXPECT_EQ(launcher.started.size(), passed ? 1u : 0u) << program;
    if (!started) {
      // A refused name reports file_not_found, the same code a missing file gives.
      EXPECT_EQ(started.error().code, win_error::file_not_found) << program;
    }
  }
}

// An argument with a NUL would reach Windows cut short (PresentMon without its --timed).
TEST_F(RunHiddenOnSim, AProgramOrArgumentWithANulIsRefused) {
  // The (pointer, 9) constructor keeps the NUL inside the string; a plain literal would end at it.
  const std::string cut[] = {"--process_name", std::string("game\0.exe", 9), "--timed", "5"};
  const std::string plain[] = {"x"};
  // For a bare program, the message names it as given and stops before the NUL. For a path, it
  // names the full path.
  const std::string text = "cannot run argv-echo.exe: the program or an argument contains a NUL character";
  EXPECT_EQ(run_hidden(*pc.platform.launcher, echo, cut).error(),
            R"(cannot run C:\Tools\argv-echo.exe: the program or an argument contains a NUL character)");
  EXPECT_EQ(run_hidden(*pc.platform.launcher, std::string("argv-echo.exe\0x", 15), plain).error(), text);
}

// Children get a PSModulePath of the system's module folder only, whatever this process has.
TEST_F(RunHiddenOnSim, ChildrenLoadPowerShellModulesFromTheSystemFolderOnly) {
  // The host's printenv, copied onto the drive, is a real child that prints the variable named in
  // its argument.
  auto printenv = pc.host(R"(C:\Tools\printenv.exe)");
  std::filesystem::create_directories(printenv.parent_path());
  std::filesystem::copy_file("/usr/bin/printenv", printenv);
  // The user's module folder is set in this process before the run. The child must still see only
  // the system folder.
  setenv("PSModulePath", R"(C:\Users\Player\Documents\WindowsPowerShell\Modules)", 1);
  const std::string name[] = {"PSModulePath"};
  auto run = run_hidden(*pc.platform.launcher, R"(C:\Tools\printenv.exe)", name);
  // The variable is unset before any ASSERT can end the test, so later tests never inherit it.
  unsetenv("PSModulePath");
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->stdout_text, "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\Modules\n");
}

// An environment as name and value, whatever the order.
std::map<std::string, std::string> variables(const Json& environment) {
  std::map<std::string, std::string> out;
  // Non-string values are kept as their JSON text, so both sides compare as plain strings in name
  // order.
  for (const auto& [name, value] : environment.items())
    out[name] = value.is_string() ? value.get<std::string>() : value.dump();
  return out;
}

// Velocis' environment holds the user's HKCU\Environment: a child gets none of it, only the
// allowlisted variables with the system's own values, and it starts in the system folder. Shown
// for a simulated tool (what the sim records) and for a real program on the drive (what it
// prints), with the user's variables planted both in the simulated PC and in this process.
TEST_F(RunHiddenOnSim, ChildrenGetTheSystemsEnvironmentOnlyAndStartInTheSystemFolder) {
  // Each variable carries a user's value. It is set both in the simulated PC (env_set) and in this
  // process (setenv), so neither the sim's record nor a real child can inherit it unnoticed.
  const std::pair<std::string, std::string> planted[] = {
      {"COR_ENABLE_PROFILING", "1"},
      {"COR_PROFILER", "{7A1F2C34-0D5E-4B6A-9C8D-1E2F3A4B5C6D}"},
      {"COR_PROFILER_PATH", R"(C:\Users\Player\profiler.dll)"},
      {"PATH", R"(C:\Users\Player\bin;C:\Windows\System32)"},
      {"PSModulePath", R"(C:\Users\Player\Documents\WindowsPowerShell\Modules)"},
      {"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", R"(C:\Users\Player\edge)"},
      {"SystemRoot", R"(C:\Users\Player\Windows)"},
      {"windir", R"(C:\Users\Player\Windows)"},
      {"ComSpec", R"(C:\Users\Player\cmd.exe)"},
      {"ProgramData", R"(C:\Users\Player\ProgramData)"},
      {"TEMP", R"(C:\Users\Player\AppData\Local\Temp)"},
      {"TMP", R"(C:\Users\Player\AppData\Local\Temp)"},
      {"PATHEXT", ".DLL;.EXE"},
      {"PROCESSOR_ARCHITECTURE", "x86"},
  };
  for (const auto& [name, value] : planted) {
    ASSERT_TRUE(pc.platform.control->act("env_set", {{"name", name}, {"value", value}}));
    setenv(name.c_str(), value.c_str(), 1);
  }
  // The machine's own record of the variables that only it knows.
  const std::pair<std::string, std::string> recorded[] = {
      {"PATHEXT", ".COM;.EXE;.BAT;.CMD"},
      {"OS", "Windows_NT"},
      {"NUMBER_OF_PROCESSORS", "12"},
      {"PROCESSOR_ARCHITECTURE", "AMD64"},
      {"PROCESSOR_IDENTIFIER", "AMD64 Family 25 Model 33 Stepping 2, AuthenticAMD"},
      {"PROCESSOR_LEVEL", "25"},
      {"PROCESSOR_REVISION", "2102"},
  };
  // These go into the machine's system environment key as REG_SZ. The child's PATHEXT and
  // PROCESSOR_ARCHITECTURE must come from here, not from the planted values.
  for (const auto& [name, value] : recorded)
    ASSERT_TRUE(pc.platform.control->act(
        "registry_set",
        {{"hive", "Hklm"}, {"path", system_environment_key}, {"name", name}, {"type", "REG_SZ"}, {"data", value}}));
  // Fixed system values. TEMP and TMP point under ProgramData\Velocis\Temp, not the user's folder.
  Json expected = {
      {"SystemRoot", R"(C:\Windows)"},
      {"windir", R"(C:\Windows)"},
      {"SystemDrive", "C:"},
      {"ComSpec", R"(C:\Windows\System32\cmd.exe)"},
      {"ProgramData", R"(C:\ProgramData)"},
      {"PATH", R"(C:\Windows\System32;C:\Windows;C:\Windows\System32\Wbem;C:\Windows\System32\WindowsPowerShell\v1.0)"},
      {"PSModulePath", R"(C:\Windows\System32\WindowsPowerShell\v1.0\Modules)"},
      {"TEMP", R"(C:\ProgramData\Velocis\Temp)"},
      {"TMP", R"(C:\ProgramData\Velocis\Temp)"},
  };
  // The recorded machine values are added to the fixed ones.
  for (const auto& [name, value] : recorded) expected[name] = value;

  HiddenRunner runner(*pc.platform.launcher);
  auto tool = run_powershell(runner, "Get-ChildItem Env:");
  // The launcher section is read right after the PowerShell run, so last_child still describes
  // that child and not the real one that follows.
  auto last = pc.platform.control->act("get_section", {{"section", "launcher"}});
  auto echo_path = pc.host(R"(C:\Tools\env-echo.exe)");
  std::filesystem::create_directories(echo_path.parent_path());
  std::filesystem::copy_file(std::filesystem::path(VELOCIS_TOOLS_DIR) / "argv-echo", echo_path);
  const std::string act[] = {"--act", "env", "1"};
  auto real = run_hidden(*pc.platform.launcher, R"(C:\Tools\env-echo.exe)", act);
  // Unset before the assertions, for the same reason as above.
  for (const auto& [name, value] : planted) unsetenv(name.c_str());

  ASSERT_TRUE(real) << real.error();
  auto printed = parse_json(real->stdout_text);
  ASSERT_TRUE(printed) << real->stdout_text;
  EXPECT_EQ(variables((*printed)["environment"]), variables(expected));
  // equivalent treats the printed folder and the host path of System32 as the same place, however
  // each is spelled.
  EXPECT_TRUE(std::filesystem::equivalent((*printed)["folder"].get<std::string>(), pc.host(R"(C:\Windows\System32)")))
      << (*printed)["folder"];
  ASSERT_TRUE(tool) << tool.error();
  ASSERT_TRUE(last) << last.error();
  ASSERT_TRUE(last->contains("last_child")) << last->dump();
  // The bare powershell name is launched at its full System32 path.
  EXPECT_EQ((*last)["last_child"]["program"], R"(C:\Windows\System32\WindowsPowerShell\v1.0\powershell.exe)");
  EXPECT_EQ(variables((*last)["last_child"]["environment"]), variables(expected));
  EXPECT_EQ((*last)["last_child"]["folder"], R"(C:\Windows\System32)");
}

}  // namespace
}  // namespace velocis
