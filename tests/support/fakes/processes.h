// The process seams in memory: the process table (opened processes, priorities, the timer)
// and the launcher of detached and hidden programs.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/launcher.h"
#include "platform/process_table.h"

namespace velocis::fakes {

// A process table in memory; a process opened through it ends on terminate() unless its pid
// is in refuse_kill, and takes a priority unless it is in refuse_set. Pids in other_users are
// beyond the person at the desktop (another account's, or elevated). `snapshots` counts the
// listings taken.
class FakeProcesses : public Processes {
 public:
  std::vector<RunningProcess> table;
  std::map<std::uint32_t, std::uint32_t> priorities;
  std::set<std::uint32_t> refuse_open, refuse_set, refuse_kill, other_users;
  std::vector<std::uint32_t> kill_attempts;
  std::vector<std::string> timer_calls;  // "keep when hidden", "begin 1", "end 1"
  std::set<std::uint32_t> throttling_exempt, refuse_throttling;
  std::optional<float> timer_ms;  // what timer_resolution_ms answers
  bool elevated = true;
  int snapshots = 0;

  std::uint32_t add(std::string name, std::optional<std::string> exe = std::nullopt) {
    std::uint32_t pid = next_pid_ += 4;
    table.push_back({std::move(name), std::move(exe), pid});
    return pid;
  }
  void end(std::uint32_t pid) {
    std::erase_if(table, [pid](const RunningProcess& p) { return p.pid == pid; });
  }
  bool has(std::uint32_t pid) const {
    return std::any_of(table.begin(), table.end(), [pid](const RunningProcess& p) { return p.pid == pid; });
  }

  std::vector<RunningProcess> snapshot() override {
    ++snapshots;
    return table;
  }
  OsResult<std::unique_ptr<OpenedProcess>> open_process(std::uint32_t pid, ProcessAccess access) override {
    if (refuse_open.contains(pid)) return os_fail(5);
    for (const auto& p : table)
      if (p.pid == pid) return std::make_unique<Opened>(*this, p, access, !other_users.contains(pid));
    return os_fail(87);
  }
  bool is_running(std::uint32_t pid) override { return has(pid); }
  bool is_elevated() override { return elevated; }
  bool keep_timer_requests_when_hidden() override {
    timer_calls.push_back("keep when hidden");
    return true;
  }
  void begin_timer_period(std::uint32_t ms) override { timer_calls.push_back("begin " + std::to_string(ms)); }
  void end_timer_period(std::uint32_t ms) override { timer_calls.push_back("end " + std::to_string(ms)); }
  std::optional<float> timer_resolution_ms() override { return timer_ms; }

 private:
  class Opened final : public OpenedProcess {
   public:
    Opened(FakeProcesses& table, RunningProcess process, ProcessAccess access, bool mine)
        : table_(table), process_(std::move(process)), access_(access), mine_(mine) {}
    std::optional<std::string> image_path() override { return process_.exe; }
    bool desktop_user_may_act() override { return mine_; }
    OsResult<void> terminate() override {
      if (access_ != ProcessAccess::End) return os_fail(5);
      table_.kill_attempts.push_back(process_.pid);
      if (table_.refuse_kill.contains(process_.pid) || !table_.has(process_.pid)) return os_fail(5);
      table_.end(process_.pid);
      return {};
    }
    OsResult<void> set_priority_class(std::uint32_t priority_class) override {
      if (access_ != ProcessAccess::SetPriority || table_.refuse_set.contains(process_.pid)) return os_fail(5);
      table_.priorities[process_.pid] = priority_class;
      return {};
    }
    std::optional<std::uint32_t> priority_class() override {
      auto it = table_.priorities.find(process_.pid);
      return it == table_.priorities.end() ? 0x20u : it->second;
    }
    OsResult<void> exempt_from_power_throttling(bool exempt) override {
      if (access_ != ProcessAccess::SetPriority || table_.refuse_throttling.contains(process_.pid)) return os_fail(5);
      if (exempt)
        table_.throttling_exempt.insert(process_.pid);
      else
        table_.throttling_exempt.erase(process_.pid);
      return {};
    }

   private:
    FakeProcesses& table_;
    RunningProcess process_;
    ProcessAccess access_;
    bool mine_;
  };
  std::uint32_t next_pid_ = 1000;
};

// Records detached starts and what the desktop's shell was asked to open.
class FakeLauncher : public ProcessLauncher {
 public:
  std::vector<std::string> started;  // command lines
  std::vector<std::string> opened;   // programs opened as the desktop user
  std::set<std::string> refuse;      // command lines and programs that fail to start
  bool nobody_at_desktop = false;

  OsResult<void> open_as_desktop_user(std::string_view program) override {
    if (nobody_at_desktop) return os_fail(win_error::no_desktop_user);
    if (refuse.contains(std::string(program))) return os_fail(5);
    opened.emplace_back(program);
    return {};
  }

 protected:
  OsResult<RawRun> run_hidden_known(std::string_view, std::string_view) override { return os_fail(2); }
  OsResult<void> start_detached_known(std::string_view, std::string_view command_line) override {
    if (refuse.contains(std::string(command_line))) return os_fail(5);
    started.emplace_back(command_line);
    return {};
  }
};

}  // namespace velocis::fakes
