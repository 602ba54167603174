#include <algorithm>

#include "base/text.h"
#include "platform/sim/sim.h"

namespace velocis::sim {

namespace {

// Integrity levels by name, as the mandatory label's RID.
constexpr std::pair<std::string_view, std::uint32_t> integrity_levels[] = {
    {"Untrusted", 0x0000}, {"Low", 0x1000}, {"Medium", 0x2000}, {"High", 0x3000}, {"System", 0x4000},
};

// The desktop shell of the simulated PC runs unelevated, at medium integrity, as with UAC on.
constexpr std::uint32_t shell_integrity = 0x2000;

// A process of the table as it was when opened: it answers for that entry only, even when a
// later entry takes the same pid.
class SimOpenedProcess final : public OpenedProcess {
 public:
  SimOpenedProcess(std::shared_ptr<SimPc> pc, Json entry, ProcessAccess access)
      : pc_(std::move(pc)), entry_(without_priority(std::move(entry))), access_(access) {}

  std::optional<std::string> image_path() override {
    if (entry_.contains("exe") && entry_["exe"].is_string()) return entry_["exe"].get<std::string>();
    return std::nullopt;
  }

  bool desktop_user_may_act() override {
    auto user = desktop_user_of(*pc_);
    if (!user.found || entry_.value("session", 1u) != 1u) return false;
    // A process without "account" is the signed-in user's, who is the one at the desktop.
    bool theirs =
        !entry_.contains("account") || (user.other_account && entry_["account"].is_string() &&
                                        ascii_iequals(entry_["account"].get<std::string>(), *user.other_account));
    if (!theirs) return false;
    // A state file edited by hand may say anything: what cannot be read counts as beyond them.
    if (entry_.contains("elevated") && entry_["elevated"] != false) return false;
    auto integrity = integrity_rid(entry_.contains("integrity") ? entry_["integrity"] : Json("Medium"));
    return integrity && *integrity <= shell_integrity;
  }

  OsResult<void> terminate() override {
    if (access_ != ProcessAccess::End) return os_fail(win_error::access_denied);
    return act("process.kill", [](Json& list, Json::iterator it) { list.erase(it); });
  }

  OsResult<void> set_priority_class(std::uint32_t priority_class) override {
    if (access_ != ProcessAccess::SetPriority) return os_fail(win_error::access_denied);
    return act("process.set_priority", [&](Json&, Json::iterator it) { (*it)["priority"] = priority_class; });
  }

  std::optional<std::uint32_t> priority_class() override {
    return pc_->read("processes", [&](const Json& section) -> std::optional<std::uint32_t> {
      if (section.contains("list"))
        for (const auto& p : section["list"])
          if (without_priority(p) == entry_) return p.value("priority", 0x20u);  // NORMAL_PRIORITY_CLASS
      return std::nullopt;
    });
  }

  // "power_throttling": false in "machine" stands for a Windows without it.
  OsResult<void> exempt_from_power_throttling(bool exempt) override {
    if (access_ != ProcessAccess::SetPriority) return os_fail(win_error::access_denied);
    bool supported = pc_->read("machine", [](const Json& m) { return m.value("power_throttling", true); });
    if (!supported) return os_fail(win_error::invalid_parameter);  // as Windows answers an unknown class
    return act("process.set_throttling", [&](Json&, Json::iterator it) {
      if (exempt)
        (*it)["throttling_exempt"] = true;
      else
        it->erase("throttling_exempt");
    });
  }

 private:
  // Its priority and throttling change while it runs; the rest is what it was started with.
  static Json without_priority(Json entry) {
    if (entry.is_object()) {
      entry.erase("priority");
      entry.erase("throttling_exempt");
    }
    return entry;
  }

  // On the entry it was opened on, unless a fault of `operation` refuses.
  template <class Change>
  OsResult<void> act(std::string_view operation, Change change) {
    return pc_->change("processes", [&](Json& section) -> OsResult<void> {
      if (!section.contains("list")) return os_fail(win_error::access_denied);
      Json& list = section["list"];
      for (auto it = list.begin(); it != list.end(); ++it) {
        if (without_priority(*it) != entry_) continue;
        if (pc_->fault(operation, it->value("name", ""))) return os_fail(win_error::access_denied);
        change(list, it);
        return {};
      }
      // Ended already: Windows refuses to act on a process that has exited.
      return os_fail(win_error::access_denied);
    });
  }

  std::shared_ptr<SimPc> pc_;
  Json entry_;
  ProcessAccess access_;
};

// The "processes" section: {"list": [{"pid", "name", "exe", "working_set", "cpu_pct",
// "protected", "account", "session", "elevated", "integrity", "priority", ...}], "next_pid"}. A
// "protected" entry stands for a process of the system that a user's program may not open;
// "account" names the account of a process that does not run as the signed-in user (a service:
// "SYSTEM"), "session" its session when not 1, the user's; "elevated" marks an elevated token,
// "integrity" its level when not "Medium", "throttling_exempt" an exemption from power
// throttling. Velocis's own elevation and the timer periods live in "machine".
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

  OsResult<std::unique_ptr<OpenedProcess>> open_process(std::uint32_t pid, ProcessAccess access) override {
    auto entry = pc_->read("processes", [&](const Json& section) -> OsResult<Json> {
      if (section.contains("list"))
        for (const auto& p : section["list"])
          if (p.value("pid", 0u) == pid) {
            if (p.value("protected", false)) return os_fail(win_error::access_denied);
            return p;
          }
      return os_fail(win_error::invalid_parameter);  // no process has that pid
    });
    if (!entry) return std::unexpected(entry.error());
    return std::make_unique<SimOpenedProcess>(pc_, std::move(*entry), access);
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

  // Windows runs the timer at the finest period requested, and at 15.625 ms without a request.
  std::optional<float> timer_resolution_ms() override {
    return pc_->read("machine", [](const Json& m) {
      float finest = 15.625f;
      if (m.contains("timer_periods") && m["timer_periods"].is_array())
        for (const auto& period : m["timer_periods"])
          if (period.is_number()) finest = std::min(finest, period.get<float>());
      return std::optional(finest);
    });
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

std::optional<std::uint32_t> integrity_rid(const Json& name) {
  if (name.is_string())
    for (const auto& [level, rid] : integrity_levels)
      if (name.get_ref<const std::string&>() == level) return rid;
  return std::nullopt;
}

std::unique_ptr<Processes> make_processes(std::shared_ptr<SimPc> pc) {
  return std::make_unique<SimProcesses>(std::move(pc));
}

}  // namespace velocis::sim
