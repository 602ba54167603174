#include "base/text.h"
#include "platform/sim/sim.h"

namespace velocis::sim {

namespace {

// A process of the table as it was when opened: it answers for that entry only, even when a
// later entry takes the same pid.
class SimOpenedProcess final : public OpenedProcess {
 public:
  SimOpenedProcess(std::shared_ptr<SimPc> pc, Json entry) : pc_(std::move(pc)), entry_(std::move(entry)) {}

  std::optional<std::string> image_path() override {
    if (entry_.contains("exe") && entry_["exe"].is_string()) return entry_["exe"].get<std::string>();
    return std::nullopt;
  }

  // A process without "account" is the signed-in user's, who is the one at the desktop.
  bool runs_as_desktop_user() override {
    auto user = desktop_user_of(*pc_);
    if (!user.found || entry_.value("session", 1u) != 1u) return false;
    if (!entry_.contains("account")) return true;
    return user.other_account && entry_["account"].is_string() &&
           ascii_iequals(entry_["account"].get<std::string>(), *user.other_account);
  }

  OsResult<void> terminate() override {
    return pc_->change("processes", [&](Json& section) -> OsResult<void> {
      if (!section.contains("list")) return os_fail(win_error::access_denied);
      Json& list = section["list"];
      for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it != entry_) continue;
        if (pc_->fault("process.kill", it->value("name", ""))) return os_fail(win_error::access_denied);
        list.erase(it);
        return {};
      }
      // Ended already: Windows refuses to end a process that has exited.
      return os_fail(win_error::access_denied);
    });
  }

 private:
  std::shared_ptr<SimPc> pc_;
  Json entry_;
};

// The "processes" section: {"list": [{"pid", "name", "exe", "working_set", "cpu_pct",
// "protected", "account", "session", "priority", ...}], "next_pid"}. A "protected" entry
// stands for a process of the system that a user's program may not open; "account" names the
// account of a process that does not run as the signed-in user (a service: "SYSTEM"), and
// "session" its session when not 1, the user's. Elevation and timer periods live in "machine".
class SimProcesses final : public Processes {
 public:
  explicit SimProcesses(std::shared_ptr<SimPc> pc) : pc_(std::move(pc)) {}

  std::vector<RunningProcess> snapshot() override {
    return pc_->read("processes", [](const Json& section) {
      std::vector<RunningProcess> out;
      if (!section.contains("list")) return out;
      const auto& list = section["list"];
      out.reserve(list.size());
      // One pass over each entry's keys: looking each field up by name costs a string
      // comparison per key before it, and the boost and the page ask for this often.
      for (const auto& p : list) {
        RunningProcess entry;
        for (const auto& [name, value] : p.items()) {
          std::string_view key = name;  // compares the length first, unlike std::string == "..."
          if (key == "name" && value.is_string())
            entry.name = value.get_ref<const std::string&>();
          else if (key == "pid" && value.is_number_integer())
            entry.pid = value.get<std::uint32_t>();
          else if (key == "exe" && value.is_string())
            entry.exe = value.get_ref<const std::string&>();
        }
        out.push_back(std::move(entry));
      }
      return out;
    });
  }

  bool is_running(std::uint32_t pid) override {
    return pc_->read("processes", [&](const Json& section) {
      if (section.contains("list"))
        for (const auto& p : section["list"])
          if (p.value("pid", 0u) == pid) return true;
      return false;
    });
  }

  OsResult<std::unique_ptr<OpenedProcess>> open_process(std::uint32_t pid) override {
    auto entry = pc_->read("processes", [&](const Json& section) -> OsResult<Json> {
      if (section.contains("list"))
        for (const auto& p : section["list"])
          if (p.value("pid", 0u) == pid) {
            if (p.value("protected", false)) return os_fail(win_error::access_denied);
            return p;
          }
      return os_fail(87);  // ERROR_INVALID_PARAMETER: no process has that pid
    });
    if (!entry) return std::unexpected(entry.error());
    return std::make_unique<SimOpenedProcess>(pc_, std::move(*entry));
  }

  PriorityOutcome set_priority_class(std::uint32_t pid, std::uint32_t priority_class) override {
    return pc_->change("processes", [&](Json& section) {
      if (section.contains("list"))
        for (auto& p : section["list"])
          if (p.value("pid", 0u) == pid) {
            if (p.value("protected", false)) return PriorityOutcome::OpenFailed;
            if (pc_->fault("process.set_priority", p.value("name", ""))) return PriorityOutcome::SetFailed;
            p["priority"] = priority_class;
            return PriorityOutcome::Set;
          }
      return PriorityOutcome::OpenFailed;
    });
  }

  bool is_elevated() override {
    return pc_->read("machine", [](const Json& m) { return m.value("elevated", true); });
  }

  bool keep_timer_requests_when_hidden() override {
    pc_->change("machine", [](Json& m) { m["timer_requests_kept_when_hidden"] = true; });
    return true;
  }

  void begin_timer_period(std::uint32_t milliseconds) override {
    pc_->change("machine", [&](Json& m) { m["timer_periods"].push_back(milliseconds); });
  }

  void end_timer_period(std::uint32_t milliseconds) override {
    pc_->change("machine", [&](Json& m) {
      auto& periods = m["timer_periods"];
      if (!periods.is_array()) return;
      for (auto it = periods.begin(); it != periods.end(); ++it)
        if (*it == milliseconds) {
          periods.erase(it);
          return;
        }
    });
  }

 private:
  std::shared_ptr<SimPc> pc_;
};

}  // namespace

std::unique_ptr<Processes> make_processes(std::shared_ptr<SimPc> pc) {
  return std::make_unique<SimProcesses>(std::move(pc));
}

}  // namespace velocis::sim
