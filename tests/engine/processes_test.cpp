#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/processes.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/fakes/processes.h"

namespace velocis {
namespace {

using fakes::FakeLauncher;
using fakes::FakeProcesses;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::string_view windows = R"(C:\Windows)";

TEST(IsProtected, MatchesWholeNamesIgnoringAsciiCase) {
  const std::pair<std::string_view, bool> cases[] = {
      {"SVCHOST.EXE", true},
      {"Explorer.exe", true},
      {"System", true},
      {"velocis.exe", true},
      {"SecurityHealthService.exe", true},
      {"RuntimeBroker.exe", true},
      {"SearchHost.exe", true},
      {"StartMenuExperienceHost.exe", true},
      {"ShellExperienceHost.exe", true},
      {"TextInputHost.exe", true},
      {"explorer", false},
      {"explorer.exe ", false},
      {" dwm.exe", false},
      {"xdwm.exe", false},
      {"chrome.exe", false},
      {"", false},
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
    processes.add("helper.exe", R"(C:\WINDOWS\System32\helper.exe)");  // of the Windows folder
    processes.add("SearchHost.exe", R"(C:\Program Files\Search\SearchHost.exe)");
  }
  FakeProcesses processes;
};

TEST_F(RunningNames, AppsAreReadablePickableAndListedOnce) {
  EXPECT_THAT(running_app_names(processes, windows), ElementsAre("chrome.exe", "onedrive.exe", "über.exe"));
  // Where the Windows folder is not known, nothing is offered rather than its programs.
  EXPECT_THAT(running_app_names(processes, ""), IsEmpty());
}

TEST_F(RunningNames, ProcessNamesCountEveryProcess) {
  EXPECT_THAT(running_process_names(processes),
              ElementsAre("anticheat.exe", "chrome.exe", "helper.exe", "onedrive.exe", "searchhost.exe", "svchost.exe",
                          "system", "velocis.exe", "über.exe"));
}

TEST_F(RunningNames, AGameRunsWhateverMayCloseSaysOfIt) {
  // AntiCheat.exe's path cannot be read and SearchHost.exe is protected: running_app_names
  // leaves both out, yet both run.
  const std::vector<std::string> asked = {"anticheat.exe", "SEARCHHOST.EXE", "über.EXE",
                                          "cs2.exe",       "AntiCheat.exe",  "chrome"};
  EXPECT_THAT(running_among(processes, asked), ElementsAre("anticheat.exe", "SEARCHHOST.EXE", "über.EXE"));
  EXPECT_THAT(running_among(processes, {}), IsEmpty());
}

TEST_F(RunningNames, AnEmptySnapshotGivesEmptyLists) {
  processes.table.clear();
  EXPECT_THAT(running_app_names(processes, windows), IsEmpty());
  EXPECT_THAT(running_process_names(processes), IsEmpty());
}

class CloseProcess : public ::testing::Test {
 protected:
  // The table's record of the pid, or one of a program that has ended since.
  RunningProcess seen(std::uint32_t pid) {
    for (const auto& p : processes.table)
      if (p.pid == pid) return p;
    return {"gone.exe", R"(C:\A\gone.exe)", pid};
  }
  FakeProcesses processes;
};

TEST_F(CloseProcess, EndsAProgramOfThisUserThroughItsOwnHandle) {
  auto pid = processes.add("discord.exe", R"(C:\Apps\Discord.exe)");
  ASSERT_TRUE(close_process(processes, seen(pid), windows));
  EXPECT_FALSE(processes.has(pid));
  EXPECT_THAT(processes.kill_attempts, ElementsAre(pid));
  EXPECT_EQ(processes.snapshots, 0);  // no look of its own, which could find another process at the pid
}

// What a planted boost configuration may name: each is refused with the one text and keeps
// running.
TEST_F(CloseProcess, RefusesWhatItMayNotEnd) {
  auto service = processes.add("nvcontainer.exe", R"(C:\NVIDIA\nvcontainer.exe)");
  processes.other_users.insert(service);
  auto system = processes.add("csrss.exe", R"(C:\Windows\System32\csrss.exe)");
  auto renamed = processes.add("helper.exe", R"(C:\Windows\explorer.exe)");  // a protected image
  auto windows_part = processes.add("widget.exe", R"(c:\windows\SystemApps\Widget\widget.exe)");
  auto shell_copy = processes.add("tool.exe", R"(C:\Tools\RuntimeBroker.exe)");
  auto pathless = processes.add("overlay.exe");
  auto unopenable = processes.add("shielded.exe", R"(C:\A\shielded.exe)");
  processes.refuse_open.insert(unopenable);
  auto stubborn = processes.add("stubborn.exe", R"(C:\A\stubborn.exe)");
  processes.refuse_kill.insert(stubborn);
  for (auto pid : {service, system, renamed, windows_part, shell_copy, pathless, unopenable, stubborn, 4242u}) {
    EXPECT_EQ(close_process(processes, seen(pid), windows).error(), "cannot close process " + std::to_string(pid));
    if (pid != 4242u) {
      EXPECT_TRUE(processes.has(pid)) << pid;
    }
  }
  EXPECT_THAT(processes.kill_attempts, ElementsAre(stubborn));
}

// The pid a snapshot saw now belongs to another program: the handle reads another path.
TEST_F(CloseProcess, AReusedPidIsNotHit) {
  auto pid = processes.add("chat.exe", R"(C:\Apps\chat.exe)");
  RunningProcess seen = processes.table.back();
  processes.table.back() = {"backup.exe", R"(C:\Apps\backup.exe)", pid};
  EXPECT_EQ(close_process(processes, seen, windows).error(), "cannot close process " + std::to_string(pid));
  EXPECT_TRUE(processes.has(pid));
  seen.exe = R"(c:\apps\BACKUP.exe)";
  seen.name = "backup.exe";
  EXPECT_TRUE(close_process(processes, seen, windows));  // the path matches without regard to ASCII case
}

TEST(SetPriority, EachOutcomeHasItsText) {
  FakeProcesses processes;
  auto ok = processes.add("game.exe"), closed = processes.add("other.exe"), stubborn = processes.add("odd.exe");
  processes.refuse_open.insert(closed);
  processes.refuse_set.insert(stubborn);
  EXPECT_TRUE(set_priority(processes, ok, priority_class::high));
  EXPECT_EQ(processes.priorities[ok], 0x80u);
  EXPECT_EQ(set_priority(processes, closed, priority_class::high).error(),
            "cannot open process " + std::to_string(closed));
  EXPECT_EQ(set_priority(processes, stubborn, priority_class::normal).error(),
            "cannot set priority of " + std::to_string(stubborn));
  EXPECT_EQ(set_priority(processes, 99999, priority_class::normal).error(), "cannot open process 99999");
  auto service = processes.add("nvcontainer.exe");
  processes.other_users.insert(service);
  EXPECT_EQ(set_priority(processes, service, priority_class::high).error(),
            "cannot set priority of " + std::to_string(service) +
                ": it is not a program that the person at the desktop runs unelevated");
  EXPECT_FALSE(processes.priorities.contains(service));
}

TEST(ReopenProgram, OpensThePathThroughTheDesktopsShell) {
  FakeLauncher launcher;
  ASSERT_TRUE(reopen_program(launcher, R"(C:\Program Files\Discord\Discord.exe)"));
  EXPECT_THAT(launcher.opened, ElementsAre(R"(C:\Program Files\Discord\Discord.exe)"));
  EXPECT_THAT(launcher.started, ::testing::IsEmpty());  // never started by Velocis's own account
  launcher.refuse.insert(R"(C:\x.exe)");
  EXPECT_EQ(reopen_program(launcher, R"(C:\x.exe)").error(), "Access is denied. (os error 5)");
}

// The same operations on the simulated PC: its taskkill.exe and desktop shell act on its table.
class ProcessesOnSim : public ::testing::Test {
 protected:
  Processes& processes() { return *pc.platform.processes; }
  std::optional<RunningProcess> find(std::string_view name) {
    for (auto& p : list_processes(processes()))
      if (p.name == name) return p;
    return std::nullopt;
  }
  testing::SimFixture pc;
  std::string windows = pc.platform.environment->known_folder(KnownFolder::Windows).value();
};

TEST_F(ProcessesOnSim, TheProfileLooksLikeAGamingPc) {
  EXPECT_THAT(running_app_names(processes(), windows),
              ::testing::IsSupersetOf({"chrome.exe", "discord.exe", "onedrive.exe", "steam.exe"}));
  auto names = running_app_names(processes(), windows);
  EXPECT_THAT(names, ::testing::Not(::testing::Contains("velocis.exe")));
  EXPECT_THAT(names, ::testing::Not(::testing::Contains("svchost.exe")));
  for (auto shell_part : {"runtimebroker.exe", "searchhost.exe", "startmenuexperiencehost.exe", "mmc.exe"})
    EXPECT_THAT(names, ::testing::Not(::testing::Contains(shell_part)));
  EXPECT_THAT(running_process_names(processes()), ::testing::IsSupersetOf({"system", "svchost.exe", "msmpeng.exe"}));
}

TEST_F(ProcessesOnSim, ClosesAProgramButNotASystemProcessOrAService) {
  auto onedrive = find("OneDrive.exe").value();
  ASSERT_TRUE(close_process(processes(), onedrive, windows));
  EXPECT_FALSE(processes().is_running(onedrive.pid));
  EXPECT_FALSE(close_process(processes(), onedrive, windows));

  // A service runs as SYSTEM: a planted boost configuration naming it must not end it.
  // The shell's parts are the user's own processes, but closing them breaks the desktop.
  for (auto name : {"csrss.exe", "nvcontainer.exe", "winlogon.exe", "RuntimeBroker.exe", "SearchHost.exe",
                    "StartMenuExperienceHost.exe"}) {
    auto process = find(name).value();
    EXPECT_EQ(close_process(processes(), process, windows).error(),
              "cannot close process " + std::to_string(process.pid));
    EXPECT_TRUE(processes().is_running(process.pid)) << name;
  }
  auto csrss = find("csrss.exe").value();
  EXPECT_EQ(set_priority(processes(), csrss.pid, priority_class::high).error(),
            "cannot open process " + std::to_string(csrss.pid));
}

// Programs the person at the desktop could not end or re-prioritise themselves: the profile's
// elevated console and a service, and programs started elevated or above their integrity level.
// One of theirs at low integrity (a sandboxed helper) is theirs to act on.
TEST_F(ProcessesOnSim, OnlyWhatTheUserCouldTouchThemselvesIsClosedOrReprioritised) {
  struct Case {
    Json start;  // process_start's arguments, or the name of a profile process
    bool theirs;
  };
  const Case cases[] = {
      {"mmc.exe", false},
      {"nvcontainer.exe", false},
      {{{"name", "console.exe"}, {"exe", R"(C:\Tools\console.exe)"}, {"elevated", true}}, false},
      {{{"name", "raised.exe"}, {"exe", R"(C:\Tools\raised.exe)"}, {"integrity", "High"}}, false},
      {{{"name", "helper.exe"}, {"exe", R"(C:\Tools\helper.exe)"}, {"integrity", "Low"}}, true},
  };
  for (const auto& c : cases) {
    std::string name = c.start.is_string() ? c.start.get<std::string>() : c.start["name"].get<std::string>();
    if (c.start.is_object()) {
      ASSERT_TRUE(pc.platform.control->act("process_start", c.start)) << name;
    }
    auto process = find(name);
    ASSERT_TRUE(process) << name;
    auto pid = std::to_string(process->pid);
    auto priority = set_priority(processes(), process->pid, priority_class::high);
    auto closed = close_process(processes(), *process, windows);
    if (c.theirs) {
      EXPECT_TRUE(priority) << name << ": " << priority.error();
      EXPECT_TRUE(closed) << name << ": " << closed.error();
      continue;
    }
    auto error = [](const Result<void>& r) { return r ? std::string("(done)") : r.error(); };
    EXPECT_EQ(error(priority),
              "cannot set priority of " + pid + ": it is not a program that the person at the desktop runs unelevated")
        << name;
    EXPECT_EQ(error(closed), "cannot close process " + pid) << name;
    EXPECT_TRUE(processes().is_running(process->pid)) << name;
  }
}

// What a snapshot saw at a pid is gone, and another program runs under that pid now.
TEST_F(ProcessesOnSim, AProgramUnderAReusedPidIsNotHit) {
  auto chat = find("Discord.exe").value();
  auto started =
      pc.platform.control->act("process_start", {{"name", "backup.exe"}, {"exe", R"(C:\Backup\backup.exe)"}});
  ASSERT_TRUE(started) << started.error();
  RunningProcess seen = chat;
  seen.pid = (*started)["pid"].get<std::uint32_t>();
  EXPECT_FALSE(close_process(processes(), seen, windows));
  EXPECT_TRUE(processes().is_running(seen.pid));
}

TEST_F(ProcessesOnSim, TheShellStartsAProgramThatExists) {
  const std::string spotify = R"(C:\Users\Player\AppData\Roaming\Spotify\Spotify.exe)";
  auto before = find("Spotify.exe").value();
  ASSERT_TRUE(close_process(processes(), before, windows));
  ASSERT_TRUE(reopen_program(*pc.platform.launcher, spotify));
  auto after = find("Spotify.exe");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->exe, spotify);
  EXPECT_NE(after->pid, before.pid);
  EXPECT_EQ(reopen_program(*pc.platform.launcher, R"(C:\Nowhere\gone.exe)").error(),
            "The system cannot find the file specified. (os error 2)");
  EXPECT_FALSE(find("gone.exe"));
}

}  // namespace
}  // namespace velocis
