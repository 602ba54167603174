#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/runner.h"
#include "tests/support/sim_fixture.h"

namespace velocis {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;

// Records the calls and answers from a script.
class ScriptedRunner final : public CommandRunner {
 public:
  std::vector<std::vector<std::string>> calls;
  Result<RunOutput> answer;
  Result<RunOutput> run(std::string_view program, std::span<const std::string> args) override {
    std::vector<std::string> call{std::string(program)};
    call.insert(call.end(), args.begin(), args.end());
    calls.push_back(call);
    return answer;
  }
};

TEST(RunPowercfg, AnswersStdoutUntrimmedOnSuccess) {
  ScriptedRunner runner;
  runner.answer = RunOutput{"Power Scheme GUID: x\r\n", "", 0};
  const std::string args[] = {"/getactivescheme"};
  EXPECT_EQ(run_powercfg(runner, args).value(), "Power Scheme GUID: x\r\n");
  EXPECT_THAT(runner.calls, ElementsAre(ElementsAre("powercfg.exe", "/getactivescheme")));
}

TEST(RunPowercfg, JoinsTrimmedOutputsIntoTheErrorOnFailure) {
  ScriptedRunner runner;
  runner.answer = RunOutput{"S\n", "  E\n", 1};
  const std::string args[] = {"/x", "y"};
  EXPECT_EQ(run_powercfg(runner, args).error(), "powercfg /x y: ES");
}

TEST(RunPowercfg, PassesAStartFailureOnUnchanged) {
  ScriptedRunner runner;
  runner.answer = fail("The system cannot find the file specified. (os error 2)");
  const std::string args[] = {"/getactivescheme"};
  EXPECT_EQ(run_powercfg(runner, args).error(), "The system cannot find the file specified. (os error 2)");
}

TEST(RunPowershell, PassesTheScriptAsTheSixthArgument) {
  ScriptedRunner runner;
  runner.answer = RunOutput{};
  const std::string script = R"(Write-Output "a 'b'" "c:\d\")";
  ASSERT_TRUE(run_powershell(runner, script));
  EXPECT_THAT(runner.calls, ElementsAre(ElementsAre("powershell.exe", "-NoProfile", "-NonInteractive",
                                                    "-ExecutionPolicy", "Bypass", "-Command", script)));
}

class RunHiddenOnSim : public ::testing::Test {
 protected:
  testing::SimFixture pc;
};

TEST_F(RunHiddenOnSim, AnUnknownProgramIsNotFound) {
  auto run = run_hidden(*pc.platform.launcher, "no-such-tool.exe", {});
  ASSERT_FALSE(run);
  EXPECT_THAT(run.error(), EndsWith("(os error 2)"));
}

TEST_F(RunHiddenOnSim, CapturesBothStreamsAndTheStatus) {
  const std::string args[] = {"--act", "out", "6f7574", "err", "657272", "exit", "1"};
  auto run = run_hidden(*pc.platform.launcher, "argv-echo.exe", args);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->stdout_text, "out");
  EXPECT_EQ(run->stderr_text, "err");
  EXPECT_EQ(run->status, 1u);
}

TEST_F(RunHiddenOnSim, ReplacesInvalidBytesAndKeepsTheRest) {
  const std::string args[] = {"--act", "out", "61ff62"};
  auto run = run_hidden(*pc.platform.launcher, "argv-echo.exe", args);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->stdout_text, "a\xEF\xBF\xBD" "b");
}

TEST_F(RunHiddenOnSim, DeliversAScriptWithQuotesByteForByte) {
  const std::string script = R"($a = "x y"; Write-Output 'it''s' "C:\dir\")";
  HiddenRunner runner(*pc.platform.launcher);
  auto run = runner.run("argv-echo.exe", std::span(&script, 1));
  ASSERT_TRUE(run);
  EXPECT_EQ(run->stdout_text, Json::array({script}).dump());
}

// A program that the sim drive holds at a full path runs as a real child process.
TEST_F(RunHiddenOnSim, RunsAProgramOnTheDriveAsAChildWithBothPipesDrained) {
  auto target = pc.host(R"(C:\Tools\echo.exe)");
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(std::filesystem::path(VELOCIS_TOOLS_DIR) / "argv-echo", target);
  const std::vector<std::string> args = {"", "two words", R"(say "hi")", R"(C:\my dir\)"};
  auto echoed = run_hidden(*pc.platform.launcher, R"(C:\Tools\echo.exe)", args);
  ASSERT_TRUE(echoed) << echoed.error();
  EXPECT_EQ(parse_json(echoed->stdout_text).value(), Json(args));

  const std::string fill[] = {"--act", "fill", "300000", "exit", "4"};
  auto filled = run_hidden(*pc.platform.launcher, R"(C:\Tools\echo.exe)", fill);
  ASSERT_TRUE(filled);
  EXPECT_EQ(filled->stdout_text.size(), 300000u);
  EXPECT_EQ(filled->stderr_text.size(), 300000u);
  EXPECT_EQ(filled->status, 4u);

  EXPECT_THAT(run_hidden(*pc.platform.launcher, R"(C:\Tools\missing.exe)", {}).error(), EndsWith("(os error 2)"));
}

}  // namespace
}  // namespace velocis
