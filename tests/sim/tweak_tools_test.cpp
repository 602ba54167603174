// The simulated powercfg.exe, powershell.exe and rstrui.exe, through the hidden runner.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/power.h"
#include "engine/restore.h"
#include "engine/runner.h"
#include "tests/support/sim_fixture.h"

namespace velocis {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Each test gets a fresh simulated PC whose launcher serves the simulated tools to `HiddenRunner`.
class SimTweakTools : public ::testing::Test {
 protected:
  Result<RunOutput> run(std::string_view program, std::vector<std::string> args) { return runner.run(program, args); }
  // Reads one section of the simulated PC's state through its control, for checking what a tool
  // changed.
  Json section(std::string_view name) { return pc.platform.control->act("get_section", {{"section", name}}).value(); }

  testing::SimFixture pc;
  HiddenRunner runner{*pc.platform.launcher};
};

TEST_F(SimTweakTools, PowercfgAnswersLikeWindows) {
  auto active = run("powercfg.exe", {"/getactivescheme"}).value();
  EXPECT_EQ(active.stdout_text, "Power Scheme GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (Balanced)\r\n");
  EXPECT_EQ(active.status, 0u);

  // Duplicating the high-performance scheme prints the copy's GUID, which `find_scheme_guid`
  // extracts for the later commands.
  auto copy = run("powercfg.exe", {"-duplicatescheme", std::string(high_performance_guid)}).value();
  auto guid = find_scheme_guid(copy.stdout_text);
  ASSERT_TRUE(guid);
  EXPECT_THAT(copy.stdout_text, HasSubstr("(High performance)"));
  EXPECT_EQ(run("powercfg.exe", {"/setactive", *guid}).value().status, 0u);
  EXPECT_EQ(section("power")["active"], *guid);
  auto busy = run("powercfg.exe", {"/delete", *guid}).value();  // the active plan cannot go
  EXPECT_EQ(busy.status, 1u);
  // The same Balanced GUID that `/getactivescheme` reported is accepted in upper case. Once
  // Balanced is active again, the copy can be deleted.
  EXPECT_EQ(run("powercfg.exe", {"/setactive", "381B4222-F694-41F0-9685-FF5BB260DF2E"}).value().status, 0u);
  EXPECT_EQ(run("powercfg.exe", {"/delete", *guid}).value().status, 0u);
  // With the copy deleted, the scheme count is back to 3.
  EXPECT_EQ(section("power")["schemes"].size(), 3u);

  // A GUID that names no scheme gives status 1 and Windows' wording on stderr.
  auto missing = run("powercfg.exe", {"/setactive", "00000000-0000-0000-0000-000000000000"}).value();
  EXPECT_EQ(missing.status, 1u);
  EXPECT_EQ(missing.stderr_text, "The power scheme, subgroup or setting specified does not exist.\r\n");
  EXPECT_EQ(run("powercfg.exe", {"/bogus"}).value().status, 1u);
  EXPECT_THAT(run("powercfg.exe", {"/list"}).value().stdout_text, HasSubstr("(Balanced) *"));
}

TEST_F(SimTweakTools, PowerShellRunsOnlyTheThreeScripts) {
  // The simulated PC starts with two restore points.
  auto points = list_restore_points(runner).value();
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].description, "Installed NVIDIA Graphics Driver");

  // A script that is not one of the known three is answered as an unknown command, with status 1.
  auto unknown = run_powershell(runner, "Remove-Item C:\\ -Recurse").value();
  EXPECT_EQ(unknown.status, 1u);
  EXPECT_THAT(unknown.stderr_text, StartsWith("Remove-Item : The term 'Remove-Item' is not recognized"));
  // A create script whose description was not sanitised is not one of ours.
  auto quoted = run_powershell(runner,
                               "Microsoft.PowerShell.Management\\Checkpoint-Computer -Description 'a' ; calc "
                               "; '' -RestorePointType MODIFY_SETTINGS -ErrorAction Stop")
                    .value();
  EXPECT_EQ(quoted.status, 1u);
  // Nor are the scripts with cmdlet names that any module on the path could define.
  auto bare = run_powershell(runner,
                             "Checkpoint-Computer -Description 'a' -RestorePointType MODIFY_SETTINGS "
                             "-ErrorAction Stop")
                  .value();
  EXPECT_EQ(bare.status, 1u);
  // The enable script passed straight as a `-Command` argument is refused with status 1, while the
  // same script through `run_powershell` succeeds later.
  EXPECT_EQ(run("powershell.exe", {"-Command", std::string(enable_protection_script)}).value().status, 1u);

  // Windows' own once-a-day rule applies when the frequency value is not 0.
  EXPECT_EQ(run_powershell(runner, create_restore_point_script("first")).value().status, 0u);
  // A second create on the same day still returns status 0 but only warns, so the count is 2 + 1 =
  // 3.
  auto second = run_powershell(runner, create_restore_point_script("second")).value();
  EXPECT_EQ(second.status, 0u);
  EXPECT_THAT(second.stdout_text, StartsWith("WARNING: A new system restore point cannot be created"));
  EXPECT_EQ(list_restore_points(runner).value().size(), 3u);

  // With protection off, a create fails with a message mentioning "disabled"; the enable script
  // then turns protection back on.
  pc.platform.control->act("set_protection", {{"on", false}}).value();
  EXPECT_THAT(run_powershell(runner, create_restore_point_script("x")).value().stderr_text, HasSubstr("disabled"));
  EXPECT_EQ(run_powershell(runner, enable_protection_script).value().status, 0u);
  EXPECT_EQ(section("restore")["protection"], true);
}

TEST_F(SimTweakTools, SystemRestoreOpensWithoutWaiting) {
  // The call returns at once, and the simulated PC counts one opening.
  EXPECT_TRUE(open_system_restore(*pc.platform.launcher));
  EXPECT_EQ(section("restore")["opened"], 1);
}

}  // namespace
}  // namespace velocis
