/*
 * In-memory fakes of the process table, command runner, detached launcher and file system.
 * FakeProcesses keeps a plain vector that tests may edit directly, and its public sets decide
 * which pids fail to open, take a priority or be killed. Handles it opens hold a reference back to
 * it, so terminate() edits the same table and logs into kill_attempts. FakeRunner and FakeLauncher
 * only record their calls. MemoryFiles scans its map with ASCII case ignored, so an entry keeps
 * the spelling of the path that first wrote it.
 */
#pragma once

// Fakes of the process seams shared by the process, boost and FPS tests.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/runner.h"
#include "base/text.h"
#include "platform/file_system.h"
#include "platform/launcher.h"
#include "platform/processes.h"
#include "tests/support/path_kept_folder.h"

namespace velocis::process_testing {

// A process table in memory; a process opened through it ends on terminate() unless its pid
// is in refuse_kill. Pids in other_users run as another account.
class FakeProcesses : public Processes {
 public:
  // snapshot() returns this vector in insertion order; a test may replace an entry to put another
  // program under the same pid.
  std::vector<RunningProcess> table;
  // Last priority class set for each pid; it is written only when set_priority_class reports Set.
  std::map<std::uint32_t, std::uint32_t> priorities;
  // refuse_open fails open_process and also set_priority_class (as OpenFailed); refuse_set fails
  // only the priority change; other_users makes an opened handle answer false to
  // runs_as_this_user.
  std::set<std::uint32_t> refuse_open, refuse_set, refuse_kill, other_users;
  // Every terminate() call in order, including the ones that fail.
  std::vector<std::uint32_t> kill_attempts;
  std::vector<std::string> timer_calls;  // "keep when hidden", "begin 1", "end 1"
  bool elevated = true;

  // The pid grows by 4 before use, so the first is 1004 and the next 1008; ended pids are never
  // handed out again. A nullopt exe stands for a path that cannot be read.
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

  std::vector<RunningProcess> snapshot() override { return table; }
  // refuse_open is checked before the table, so a refused pid fails with code 5 even when absent;
  // a pid not in the table fails with 87.
  OsResult<std::unique_ptr<OpenedProcess>> open_process(std::uint32_t pid) override {
    if (refuse_open.contains(pid)) return os_fail(5);
    for (const auto& p : table)
      if (p.pid == pid) return std::make_unique<Opened>(*this, p, !other_users.contains(pid));
    return os_fail(87);
  }
  bool is_running(std::uint32_t pid) override { return has(pid); }
  // An absent pid is reported as OpenFailed, the same as one in refuse_open.
  PriorityOutcome set_priority_class(std::uint32_t pid, std::uint32_t priority_class) override {
    if (!has(pid) || refuse_open.contains(pid)) return PriorityOutcome::OpenFailed;
    if (refuse_set.contains(pid)) return PriorityOutcome::SetFailed;
    priorities[pid] = priority_class;
    return PriorityOutcome::Set;
  }
  bool is_elevated() override { return elevated; }
  // Logged so tests can check its order against the begin and end calls; it always succeeds.
  bool keep_timer_requests_when_hidden() override {
    timer_calls.push_back("keep when hidden");
    return true;
  }
  void begin_timer_period(std::uint32_t ms) override { timer_calls.push_back("begin " + std::to_string(ms)); }
  void end_timer_period(std::uint32_t ms) override { timer_calls.push_back("end " + std::to_string(ms)); }

 private:
  // Holds a reference to its FakeProcesses and must not outlive it.
  class Opened final : public OpenedProcess {
   public:
    Opened(FakeProcesses& table, RunningProcess process, bool mine) : table_(table), process_(std::move(process)), mine_(mine) {}
    std::optional<std::string> image_path() override { return process_.exe; }
    bool runs_as_this_user() override { return mine_; }
    // The attempt is logged before the checks, so refused and repeated kills still show up. A
    // second terminate on the same handle fails with 5 because the pid has already left the table.
    OsResult<void> terminate() override {
      table_.kill_attempts.push_back(process_.pid);
      if (table_.refuse_kill.contains(process_.pid) || !table_.has(process_.pid)) return os_fail(5);
      table_.end(process_.pid);
      return {};
    }

   private:
    FakeProcesses& table_;
    RunningProcess process_;
    bool mine_;
  };
  std::uint32_t next_pid_ = 1000;
};

// Records every run; no program can be started.
class FakeRunner : public CommandRunner {
 public:
  // The FakeProcesses argument is ignored.
  explicit FakeRunner(FakeProcesses&) {}
  std::vector<std::vector<std::string>> calls;

  // Stores the program followed by its arguments as one entry, then always fails with the
  // not-found text.
  Result<RunOutput> run(std::string_view program, std::span<const std::string> args) override {
    std::vector<std::string> call{std::string(program)};
    call.insert(call.end(), args.begin(), args.end());
    calls.push_back(call);
    return fail("The system cannot find the file specified. (os error 2)");
  }
};

// Records detached starts.
class FakeLauncher : public ProcessLauncher {
 public:
  std::vector<std::string> started;  // command lines
  std::set<std::string> refuse;      // command lines that fail to start

  // Always fails with code 2 and records nothing.
  OsResult<RawRun> run_hidden(std::string_view, std::string_view) override { return os_fail(2); }
  // refuse is matched by exact string; a refused command line is not added to started.
  OsResult<void> start_detached(std::string_view, std::string_view command_line) override {
    if (refuse.contains(std::string(command_line))) return os_fail(5);
    started.emplace_back(command_line);
    return {};
  }
};

// Files in memory, by path (ASCII case ignored); a path listed in `refuse_write` fails its
// writes with access denied. Folders always exist.
class MemoryFiles : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  std::set<std::string> refuse_write;

  // Returns the first entry that matches ignoring ASCII case; the pointer stays valid until that
  // entry is erased.
  std::string* find(std::string_view path) {
    for (auto& [name, bytes] : files)
      if (ascii_iequals(name, path)) return &bytes;
    return nullptr;
  }

  // Only the size comes from the stored bytes; every other field is fixed.
  OsResult<FileAttributes> attributes(std::string_view path) override {
    auto* bytes = find(path);
    if (bytes == nullptr) return os_fail(2);
    return FileAttributes{false, false, bytes->size(), 0};
  }
  OsResult<std::vector<DirEntry>> list(std::string_view) override { return std::vector<DirEntry>{}; }
  OsResult<std::string> read_file(std::string_view path) override {
    auto* bytes = find(path);
    if (bytes == nullptr) return os_fail(2);
    return *bytes;
  }
  // The refusal check also ignores ASCII case. Writing C:\A.txt after c:\a.txt replaces the bytes
  // stored under c:\a.txt.
  OsResult<void> write_file(std::string_view path, std::string_view bytes) override {
    for (const auto& refused : refuse_write)
      if (ascii_iequals(refused, path)) return os_fail(5);
    if (auto* existing = find(path))
      *existing = bytes;
    else
      files.emplace(path, bytes);
    return {};
  }
  // The destination's refusal is checked before the source exists. Because the bytes are taken
  // before either delete, renaming a path onto itself in another case works: the entry is erased,
  // the second delete fails and is ignored, and the bytes return under the spelling of to.
  OsResult<void> rename_over(std::string_view from, std::string_view to) override {
    for (const auto& refused : refuse_write)
      if (ascii_iequals(refused, to)) return os_fail(5);
    auto* bytes = find(from);
    if (bytes == nullptr) return os_fail(2);
    // Moved out first because delete_file erases the map node that bytes points into.
    std::string moved = std::move(*bytes);
    (void)delete_file(from);
    (void)delete_file(to);
    files.emplace(to, std::move(moved));
    return {};
  }
  // Returns right after the erase, since the iterator is no longer valid.
  OsResult<void> delete_file(std::string_view path) override {
    for (auto it = files.begin(); it != files.end(); ++it)
      if (ascii_iequals(it->first, path)) {
        files.erase(it);
        return {};
      }
    return os_fail(2);
  }
  // Succeeds without doing anything, because folders always exist here.
  OsResult<void> create_directories(std::string_view) override { return {}; }
  OsResult<std::unique_ptr<KeptFolder>> open_kept_folder(std::string_view path) override {
    return velocis::testing::path_kept_folder(*this, path);
  }
  Result<std::string> admin_folder(std::string_view name) override { return velocis::testing::fake_admin_folder(name); }
  OsResult<std::unique_ptr<OpenFolder>> open_folder(std::string_view, std::string_view) override {
    return os_fail(win_error::path_not_found);
  }
  // Fails in both cases, with 1813 when the file exists and 2 when it does not.
  OsResult<ProgramVersionInfo> version_info(std::string_view path) override { return os_fail(find(path) ? 1813 : 2); }
};

}  // namespace velocis::process_testing
