// The process seam against real Windows processes (under Wine): toolhelp snapshot with image
// paths, priority classes, the one-pid look, token elevation, timer periods, and closing a
// process through a handle of its own.
#include <windows.h>

#include <set>
#include <mmsystem.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/processes.h"
#include "base/text.h"
#include "platform/platform.h"
#include "platform/win32/handles.h"

namespace velocis {
namespace {

using ::testing::EndsWith;

// cmd.exe reading commands from a pipe that the test holds open: it runs until the test
// closes the pipe or ends it.
class Child {
 public:
  Child() {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inheritable, 0)) return;
    input_ = win32::UniqueHandle(write);
    win32::UniqueHandle child_input(read);
    SetHandleInformation(input_.get(), HANDLE_FLAG_INHERIT, 0);
    // It inherits its input only: with the test's own output handles a cmd.exe (or its
    // console) that outlives the test would keep ctest waiting on the test's output.
    win32::InheritList inherit({child_input.get()});
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = child_input.get();
    startup.lpAttributeList = inherit.get();
    wchar_t line[] = L"cmd.exe /q";
    PROCESS_INFORMATION info{};
    if (!inherit.get() || !CreateProcessW(nullptr, line, nullptr, nullptr, TRUE,
                                          CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                          &startup.StartupInfo, &info))
      return;
    CloseHandle(info.hThread);
    process_ = win32::UniqueHandle(info.hProcess);
    pid_ = info.dwProcessId;
  }
  ~Child() {
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.get(), 1);
      WaitForSingleObject(process_.get(), 5000);
    }
  }
  std::uint32_t pid() const { return pid_; }
  HANDLE handle() const { return process_.get(); }
  bool ended(DWORD wait_ms) const { return WaitForSingleObject(process_.get(), wait_ms) == WAIT_OBJECT_0; }

 private:
  win32::UniqueHandle input_, process_;
  std::uint32_t pid_ = 0;
};

class ProcessesOnWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_platform({});
    ASSERT_TRUE(opened);
    platform = std::move(*opened);
    ASSERT_NE(child.pid(), 0u) << "cmd.exe did not start: " << GetLastError();
  }
  std::optional<RunningProcess> find(std::uint32_t pid) {
    for (auto& p : list_processes(*platform.processes))
      if (p.pid == pid) return p;
    return std::nullopt;
  }
  Platform platform;
  Child child;
};

TEST_F(ProcessesOnWindows, TheSnapshotSeesThisProcessAndItsChildWithTheirPaths) {
  auto self = find(GetCurrentProcessId());
  ASSERT_TRUE(self);
  EXPECT_TRUE(ascii_iequals(self->name, "velocis_win32_tests.exe")) << self->name;
  ASSERT_TRUE(self->exe);
  EXPECT_EQ(*self->exe, platform.environment->executable_path().value());

  auto cmd = find(child.pid());
  ASSERT_TRUE(cmd);
  EXPECT_TRUE(ascii_iequals(cmd->name, "cmd.exe")) << cmd->name;
  ASSERT_TRUE(cmd->exe);
  EXPECT_TRUE(ends_with_ascii_icase(*cmd->exe, "\\system32\\cmd.exe")) << *cmd->exe;
  EXPECT_THAT(running_process_names(*platform.processes), ::testing::Contains("cmd.exe"));
}

TEST_F(ProcessesOnWindows, ThePriorityOfAChildIsSetAndReadsBack) {
  ASSERT_TRUE(set_priority(*platform.processes, child.pid(), priority_class::high));
  EXPECT_EQ(GetPriorityClass(child.handle()), static_cast<DWORD>(HIGH_PRIORITY_CLASS));
  ASSERT_TRUE(set_priority(*platform.processes, child.pid(), priority_class::normal));
  EXPECT_EQ(GetPriorityClass(child.handle()), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
  // No process has pid 0xFFFFFFF0 (pids are multiples of four).
  EXPECT_EQ(set_priority(*platform.processes, 0xFFFFFFF0u, priority_class::high).error(),
            "cannot open process 4294967280");
}

// Ended through a handle opened on the pid, its image path and its token (this user, this
// session) read on that same handle.
TEST_F(ProcessesOnWindows, AChildIsClosedThroughItsOwnHandleAndTheOnePidLookSeesItGone) {
  EXPECT_TRUE(platform.processes->is_running(child.pid()));
  auto seen = find(child.pid()).value();
  auto opened = platform.processes->open_process(child.pid());
  ASSERT_TRUE(opened);
  EXPECT_TRUE((*opened)->runs_as_this_user());
  EXPECT_EQ((*opened)->image_path(), seen.exe);
  opened->reset();

  // A snapshot entry whose path is not the pid's program now (a reused pid) is not hit.
  auto other = seen;
  other.exe = R"(C:\windows\system32\notepad.exe)";
  EXPECT_EQ(close_process(*platform.processes, other).error(), "cannot close process " + std::to_string(child.pid()));
  EXPECT_FALSE(child.ended(0));

  auto closed = close_process(*platform.processes, seen);
  ASSERT_TRUE(closed) << closed.error();
  ASSERT_TRUE(child.ended(10000));
  EXPECT_FALSE(platform.processes->is_running(child.pid()));
  HiddenRunner runner(*platform.launcher);
  EXPECT_EQ(close_process(*platform.processes, runner, child.pid()).error(),
            "cannot close process " + std::to_string(child.pid()));
  EXPECT_FALSE(platform.processes->open_process(0xFFFFFFF0u));
}

TEST_F(ProcessesOnWindows, ThisProcessIsElevatedUnderWine) { EXPECT_TRUE(platform.processes->is_elevated()); }

TEST_F(ProcessesOnWindows, TimerPeriodRequestsAreBalanced) {
  // Our request is outstanding, so ending one directly succeeds; and the other way round.
  platform.processes->begin_timer_period(1);
  EXPECT_EQ(timeEndPeriod(1), static_cast<MMRESULT>(TIMERR_NOERROR));
  ASSERT_EQ(timeBeginPeriod(1), static_cast<MMRESULT>(TIMERR_NOERROR));
  platform.processes->end_timer_period(1);
}

TEST_F(ProcessesOnWindows, TimerRequestsStayHonouredWhileHidden) {
  if (!platform.processes->keep_timer_requests_when_hidden())
    GTEST_SKIP() << "this Windows has no timer throttling to opt out of (os error " << GetLastError() << ")";
  PROCESS_POWER_THROTTLING_STATE state{};
  state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
  ASSERT_TRUE(GetProcessInformation(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state));
  EXPECT_EQ(state.ControlMask & PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION, PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION);
  EXPECT_EQ(state.StateMask & PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION, 0u);
}

TEST_F(ProcessesOnWindows, ReopenStartsExplorerWithoutWaiting) {
  // explorer.exe starts (and shows its own message about the missing program); nothing waits.
  std::set<std::uint32_t> before;
  for (const auto& p : platform.processes->snapshot()) before.insert(p.pid);
  EXPECT_TRUE(reopen_program(*platform.launcher, R"(C:\no\such\program.exe)"));
  // Its message box would wait for a click that never comes: end the new explorer.exe, and wait
  // until it has ended, so the test leaves nothing of its own running.
  bool ended_one = false;
  for (int tries = 0; tries < 100 && !ended_one; ++tries) {
    for (const auto& p : platform.processes->snapshot()) {
      if (before.contains(p.pid) || !ascii_iequals(p.name, "explorer.exe")) continue;
      HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, p.pid);
      if (process == nullptr) continue;
      TerminateProcess(process, 0);
      EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
      CloseHandle(process);
      ended_one = true;
    }
    if (!ended_one) Sleep(100);
  }
}

}  // namespace
}  // namespace velocis
