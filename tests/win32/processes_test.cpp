// The process seam against real Windows processes (under Wine): toolhelp snapshot with image
// paths, priority classes, the one-pid look, token elevation, timer periods, and closing a
// process through a handle of its own.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <mmsystem.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/boost.h"
#include "engine/processes.h"
#include "base/text.h"
#include "platform/platform.h"
#include "platform/win32/desktop_user.h"
#include "platform/win32/handles.h"
#include "platform/win32/win32.h"

namespace velocis {
namespace {

using ::testing::EndsWith;

// The children are the Windows folder's cmd.exe, which a boost never closes (a rule tested on the
// simulated PC): the closes here are told of a Windows folder that holds none of them.
constexpr std::string_view not_windows = R"(C:\velocis-no-windows-here)";

// cmd.exe reading commands from a pipe that the test holds open: it runs until the test
// closes the pipe or ends it. Given a token, it runs with that token.
class Child {
 public:
  explicit Child(HANDLE token = nullptr) {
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
    DWORD flags = CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT;
    if (!inherit.get() || !(token ? CreateProcessAsUserW(token, nullptr, line, nullptr, nullptr, TRUE, flags, nullptr,
                                                         nullptr, &startup.StartupInfo, &info)
                                  : CreateProcessW(nullptr, line, nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                                   &startup.StartupInfo, &info)))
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
  auto opened = platform.processes->open_process(child.pid(), ProcessAccess::End);
  ASSERT_TRUE(opened);
  EXPECT_TRUE((*opened)->desktop_user_may_act());  // Wine's one account is at the desktop
  EXPECT_EQ((*opened)->image_path(), seen.exe);
  opened->reset();

  // A snapshot entry whose path is not the pid's program now (a reused pid) is not hit.
  auto other = seen;
  other.exe = R"(C:\windows\system32\notepad.exe)";
  EXPECT_EQ(close_process(*platform.processes, other, not_windows).error(),
            "cannot close process " + std::to_string(child.pid()));
  EXPECT_FALSE(child.ended(0));

  auto closed = close_process(*platform.processes, seen, not_windows);
  ASSERT_TRUE(closed) << closed.error();
  ASSERT_TRUE(child.ended(10000));
  EXPECT_FALSE(platform.processes->is_running(child.pid()));
  EXPECT_EQ(close_process(*platform.processes, seen, not_windows).error(),
            "cannot close process " + std::to_string(child.pid()));
  EXPECT_FALSE(platform.processes->open_process(0xFFFFFFF0u, ProcessAccess::End));
}

// A boost closes through the records of its one snapshot: a record whose pid now runs another
// program (here: a path that is not the child's) is refused, and only the true one is closed.
TEST_F(ProcessesOnWindows, ABoostClosesThroughTheRecordsOfItsSnapshot) {
  Child other;
  ASSERT_NE(other.pid(), 0u);
  // Only these three of the snapshot: another test's cmd.exe is not this test's to close.
  auto game = find(GetCurrentProcessId()), closed = find(child.pid()), reused = find(other.pid());
  ASSERT_TRUE(game && closed && reused);
  reused->exe = R"(C:\windows\system32\cmd.exe.reused)";
  std::vector<RunningProcess> snapshot{*game, *closed, *reused};
  auto folder = std::filesystem::temp_directory_path() / ("velocis-boost-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  BoostContext context{*platform.processes, *platform.launcher, *platform.files, std::string(not_windows)};
  BoostStateFile file{{}, win32::narrow((folder / "boost-state.json").wstring())};
  std::vector<std::string> close_apps{"cmd.exe"};
  auto event = start_boost(context, file, *game, snapshot, close_apps);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  ASSERT_TRUE(event);
  EXPECT_TRUE(child.ended(10000));
  EXPECT_FALSE(other.ended(0));
  ASSERT_EQ(file.state.closed.size(), 1u);
  EXPECT_TRUE(ends_with_ascii_icase(file.state.closed[0], "\\system32\\cmd.exe")) << file.state.closed[0];
}

// The check before a close or a priority change, read from real tokens. Wine's desktop shell,
// like every process of its one account, is elevated at high integrity, so the refusal is shown
// against a stand-in for an unelevated shell: this elevated process's linked token, the limited
// one that UAC gives the desktop. Wine labels it high integrity too, so only the elevation
// decides here.
TEST_F(ProcessesOnWindows, AnElevatedProcessIsBeyondTheReachOfAnUnelevatedShell) {
  win32::UniqueHandle own;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, own.out()));
  TOKEN_LINKED_TOKEN linked{};
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(own.get(), TokenLinkedToken, &linked, sizeof linked, &size)) << GetLastError();
  win32::UniqueHandle limited(linked.LinkedToken);
  Child unelevated(limited.get());
  ASSERT_NE(unelevated.pid(), 0u) << "cmd.exe did not start with the limited token: " << GetLastError();

  EXPECT_FALSE(win32::within_reach_of(limited.get(), GetCurrentProcess()));
  EXPECT_FALSE(win32::within_reach_of(limited.get(), child.handle()));
  EXPECT_TRUE(win32::within_reach_of(limited.get(), unelevated.handle()));
  // An elevated shell (UAC off) reaches both.
  EXPECT_TRUE(win32::within_reach_of(own.get(), child.handle()));
  EXPECT_TRUE(win32::within_reach_of(own.get(), unelevated.handle()));

  // Through the seam, with Wine's own desktop shell: its programs are within reach.
  auto opened = platform.processes->open_process(unelevated.pid(), ProcessAccess::SetPriority);
  ASSERT_TRUE(opened);
  EXPECT_TRUE((*opened)->desktop_user_may_act());
  ASSERT_TRUE((*opened)->set_priority_class(priority_class::high));
  EXPECT_EQ(GetPriorityClass(unelevated.handle()), static_cast<DWORD>(HIGH_PRIORITY_CLASS));
  // Opened to change its priority, it cannot be ended through that handle.
  EXPECT_FALSE((*opened)->terminate());
  EXPECT_FALSE(unelevated.ended(0));
}

// What a boost reads back: the priority class on the handle that set it, the exemption from power
// throttling as GetProcessInformation reports it, and the timer resolution from ntdll.
TEST_F(ProcessesOnWindows, TheGamesPriorityThrottlingAndTheTimerReadBack) {
  auto opened = platform.processes->open_process(child.pid(), ProcessAccess::SetPriority);
  ASSERT_TRUE(opened);
  auto& game = **opened;
  ASSERT_TRUE(game.set_priority_class(priority_class::high));
  EXPECT_EQ(game.priority_class(), static_cast<std::uint32_t>(HIGH_PRIORITY_CLASS));
  auto raised = raise_game(*platform.processes, child.pid());
  EXPECT_EQ(raised.priority_class, static_cast<std::uint32_t>(HIGH_PRIORITY_CLASS));

  auto throttling = [&] {
    PROCESS_POWER_THROTTLING_STATE state{};
    state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    EXPECT_TRUE(GetProcessInformation(child.handle(), ProcessPowerThrottling, &state, sizeof state));
    return state;
  };
  if (auto exempt = game.exempt_from_power_throttling(true); !exempt) {
    EXPECT_EQ(raised.throttling_exempt, false);
    std::cout << "note: the exemption stays unproven, this Windows has no power throttling: "
              << os_error_text(exempt.error()) << "\n";
  } else {
    EXPECT_EQ(raised.throttling_exempt, true);
    EXPECT_EQ(throttling().ControlMask & PROCESS_POWER_THROTTLING_EXECUTION_SPEED,
              PROCESS_POWER_THROTTLING_EXECUTION_SPEED);
    EXPECT_EQ(throttling().StateMask & PROCESS_POWER_THROTTLING_EXECUTION_SPEED, 0u);
    ASSERT_TRUE(game.exempt_from_power_throttling(false));
    EXPECT_EQ(throttling().ControlMask & PROCESS_POWER_THROTTLING_EXECUTION_SPEED, 0u);
  }

  platform.processes->begin_timer_period(1);
  auto during = platform.processes->timer_resolution_ms();
  platform.processes->end_timer_period(1);
  if (!during) GTEST_SKIP() << "ntdll did not report the timer resolution";
  EXPECT_GT(*during, 0.0f);
  EXPECT_LE(*during, 1.0f);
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
  EXPECT_EQ(state.ControlMask & PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION,
            PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION);
  EXPECT_EQ(state.StateMask & PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION, 0u);
}

// Opened through the desktop's shell view: the shell starts the program in its own folder.
TEST_F(ProcessesOnWindows, ReopenOpensTheProgramThroughTheDesktopsShell) {
  wchar_t own[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, own, MAX_PATH), 0u);
  auto tools = std::filesystem::path(own).parent_path();
  auto folder = std::filesystem::temp_directory_path() / ("velocis-shell-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(tools / "mark-started.exe", folder / "mark-started.exe",
                             std::filesystem::copy_options::overwrite_existing);
  auto program = win32::narrow((folder / "mark-started.exe").wstring());
  auto opened = reopen_program(*platform.launcher, program);
  // Wine 8 serves the shell's window list from an explorer.exe that COM starts on demand and
  // that ends again, so the desktop's shell view answers only at times; Windows' shell serves
  // it for as long as the desktop runs.
  if (!opened && opened.error() == os_error_text(win_error::no_desktop_user))
    GTEST_SKIP() << "Wine's desktop shell view did not answer this time: " << opened.error();
  ASSERT_TRUE(opened) << opened.error();
  auto marker = folder / "started.txt";
  for (int tries = 0; tries < 200 && !std::filesystem::exists(marker); ++tries) Sleep(50);
  ASSERT_TRUE(std::filesystem::exists(marker)) << "the shell did not start " << program;
  std::wstring started;
  for (int tries = 0; tries < 50 && started.empty(); ++tries) {
    std::wifstream in(marker);
    std::getline(in, started);
    if (started.empty()) Sleep(50);
  }
  EXPECT_TRUE(ascii_iequals(win32::narrow(started), win32::narrow(folder.wstring())));

  EXPECT_EQ(reopen_program(*platform.launcher, win32::narrow((folder / "missing.exe").wstring())).error(),
            os_error_text(win_error::file_not_found));
  std::error_code ignored;
  for (int tries = 0; tries < 50 && std::filesystem::exists(folder, ignored); ++tries) {
    std::filesystem::remove_all(folder, ignored);
    if (std::filesystem::exists(folder, ignored)) Sleep(100);
  }
}

}  // namespace
}  // namespace velocis
