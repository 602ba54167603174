#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/processes.h"
#include "tests/engine/process_fakes.h"
#include "tests/support/sim_fixture.h"

namespace velocis {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using process_testing::FakeLauncher;
using process_testing::FakeProcesses;
using process_testing::FakeRunner;

TEST(IsProtected, MatchesWholeNamesIgnoringAsciiCase) {
  const std::pair<std::string_view, bool> cases[] = {
      {"SVCHOST.EXE", true},   {"Explorer.exe", true},  {"System", true},          {"velocis.exe", true},
      {"SecurityHealthService.exe", true},              {"explorer", false},       {"explorer.exe ", false},
      {" dwm.exe", false},     {"xdwm.exe", false},     {"chrome.exe", false},     {"", false},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(is_protected(name), expected) << '"' << name << '"';
}

class RunningNames : public ::testing::Test {
 protected:
  void SetUp() override {
    processes.add("chrome.exe", R"(C:\Chrome\chrome.exe)");
    processes.add("Chrome.exe", R"(C:\Chrome\chrome.exe)");
    processes.add("chrome.exe", R"(C:\Chrome\chrome.exe)");
    processes.add("OneDrive.exe", R"(C:\OneDrive\OneDrive.exe)");
    processes.add("AntiCheat.exe");  // its path cannot be read
    processes.add("svchost.exe", R"(C:\Windows\System32\svchost.exe)");
    processes.add("Velocis.exe", R"(C:\Program Files\Velocis\velocis.exe)");
    processes.add("System");
    processes.add("ÜBER.exe", R"(C:\Über\ÜBER.exe)");
  }
  FakeProcesses processes;
};

TEST_F(RunningNames, AppsAreReadablePickableAndListedOnce) {
  EXPECT_THAT(running_app_names(processes), ElementsAre("chrome.exe", "onedrive.exe", "über.exe"));
}

TEST_F(RunningNames, ProcessNamesCountEveryProcess) {
  EXPECT_THAT(running_process_names(processes), ElementsAre("anticheat.exe", "chrome.exe", "onedrive.exe", "svchost.exe",
                                                            "system", "velocis.exe", "über.exe"));
}

TEST_F(RunningNames, AnEmptySnapshotGivesEmptyLists) {
  processes.table.clear();
  EXPECT_THAT(running_app_names(processes), IsEmpty());
  EXPECT_THAT(running_process_names(processes), IsEmpty());
}

class CloseProcess : public ::testing::Test {
 protected:
  FakeProcesses processes;
  FakeRunner runner{processes};
};

TEST_F(CloseProcess, RunsTaskkillForARunningPid) {
  auto pid = processes.add("discord.exe");
  ASSERT_TRUE(close_process(processes, runner, pid));
  EXPECT_THAT(runner.calls, ElementsAre(ElementsAre("taskkill.exe", "/PID", std::to_string(pid), "/F")));
  EXPECT_FALSE(processes.has(pid));
}

TEST_F(CloseProcess, AGonePidFailsWithoutStartingTaskkill) {
  EXPECT_EQ(close_process(processes, runner, 4242).error(), "cannot close process 4242");
  EXPECT_THAT(runner.calls, IsEmpty());
}

TEST_F(CloseProcess, ARefusalOrAFailedStartIsTheSameError) {
  auto refused = processes.add("csrss.exe");
  runner.refuse_kill.insert(refused);
  EXPECT_EQ(close_process(processes, runner, refused).error(), "cannot close process " + std::to_string(refused));

  struct Unstartable final : CommandRunner {
    Result<RunOutput> run(std::string_view, std::span<const std::string>) override {
      return fail("Access is denied. (os error 5)");
    }
  } unstartable;
  auto pid = processes.add("notepad.exe");
  EXPECT_EQ(close_process(processes, unstartable, pid).error(), "cannot close process " + std::to_string(pid));
}

TEST(SetPriority, EachOutcomeHasItsText) {
  FakeProcesses processes;
  auto ok = processes.add("game.exe"), closed = processes.add("other.exe"), stubborn = processes.add("odd.exe");
  processes.refuse_open.insert(closed);
  processes.refuse_set.insert(stubborn);
  EXPECT_TRUE(set_priority(processes, ok, priority_class::high));
  EXPECT_EQ(processes.priorities[ok], 0x80u);
  EXPECT_EQ(set_priority(processes, closed, priority_class::high).error(), "cannot open process " + std::to_string(closed));
  EXPECT_EQ(set_priority(processes, stubborn, priority_class::normal).error(),
            "cannot set priority of " + std::to_string(stubborn));
  EXPECT_EQ(set_priority(processes, 99999, priority_class::normal).error(), "cannot open process 99999");
}

TEST(ReopenProgram, StartsExplorerWithThePathAsOneArgument) {
  FakeLauncher launcher;
  ASSERT_TRUE(reopen_program(launcher, R"(C:\Program Files\Discord\Discord.exe)"));
  ASSERT_TRUE(reopen_program(launcher, R"(C:\Tools\spotify.exe)"));
  EXPECT_THAT(launcher.started, ElementsAre(R"(explorer.exe "C:\Program Files\Discord\Discord.exe")",
                                            R"(explorer.exe C:\Tools\spotify.exe)"));
  launcher.refuse.insert(R"(explorer.exe C:\x.exe)");
  EXPECT_EQ(reopen_program(launcher, R"(C:\x.exe)").error(), "Access is denied. (os error 5)");
}

// The same operations on the simulated PC: its taskkill.exe and explorer.exe act on its table.
class ProcessesOnSim : public ::testing::Test {
 protected:
  Processes& processes() { return *pc.platform.processes; }
  std::optional<RunningProcess> find(std::string_view name) {
    for (auto& p : list_processes(processes()))
      if (p.name == name) return p;
    return std::nullopt;
  }
  testing::SimFixture pc;
  HiddenRunner runner{*pc.platform.launcher};
};

TEST_F(ProcessesOnSim, TheProfileLooksLikeAGamingPc) {
  EXPECT_THAT(running_app_names(processes()),
              ::testing::IsSupersetOf({"chrome.exe", "discord.exe", "onedrive.exe", "steam.exe"}));
  auto names = running_app_names(processes());
  EXPECT_THAT(names, ::testing::Not(::testing::Contains("velocis.exe")));
  EXPECT_THAT(names, ::testing::Not(::testing::Contains("svchost.exe")));
  EXPECT_THAT(running_process_names(processes()), ::testing::IsSupersetOf({"system", "svchost.exe", "msmpeng.exe"}));
}

TEST_F(ProcessesOnSim, TaskkillEndsAProgramButNotASystemProcess) {
  auto onedrive = find("OneDrive.exe").value();
  ASSERT_TRUE(close_process(processes(), runner, onedrive.pid));
  EXPECT_FALSE(processes().is_running(onedrive.pid));
  EXPECT_FALSE(close_process(processes(), runner, onedrive.pid));

  auto csrss = find("csrss.exe").value();
  EXPECT_EQ(close_process(processes(), runner, csrss.pid).error(), "cannot close process " + std::to_string(csrss.pid));
  EXPECT_TRUE(processes().is_running(csrss.pid));
  EXPECT_EQ(set_priority(processes(), csrss.pid, priority_class::high).error(),
            "cannot open process " + std::to_string(csrss.pid));
}

TEST_F(ProcessesOnSim, ExplorerStartsAProgramThatExists) {
  const std::string spotify = R"(C:\Users\Player\AppData\Roaming\Spotify\Spotify.exe)";
  auto before = find("Spotify.exe").value();
  ASSERT_TRUE(close_process(processes(), runner, before.pid));
  ASSERT_TRUE(reopen_program(*pc.platform.launcher, spotify));
  auto after = find("Spotify.exe");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->exe, spotify);
  EXPECT_NE(after->pid, before.pid);
  // A path that names nothing still starts explorer.exe, which then starts nothing.
  EXPECT_TRUE(reopen_program(*pc.platform.launcher, R"(C:\Nowhere\gone.exe)"));
  EXPECT_FALSE(find("gone.exe"));
}

}  // namespace
}  // namespace velocis
