#include "engine/processes.h"

#include <algorithm>

#include "base/text.h"

namespace velocis {

namespace {

std::vector<std::string> sorted_unique(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace

std::vector<RunningProcess> list_processes(Processes& processes) { return processes.snapshot(); }

bool is_protected(std::string_view name) {
  return std::any_of(PROTECTED_PROCESSES.begin(), PROTECTED_PROCESSES.end(),
                     [&](std::string_view p) { return ascii_iequals(p, name); });
}

Result<void> close_process(Processes& processes, CommandRunner& runner, std::uint32_t pid) {
  auto refused = [pid] { return fail("cannot close process " + std::to_string(pid)); };
  if (!processes.is_running(pid)) return refused();
  const std::string args[] = {"/PID", std::to_string(pid), "/F"};
  auto run = runner.run("taskkill.exe", args);
  if (!run || run->status != 0) return refused();
  return {};
}

Result<void> set_priority(Processes& processes, std::uint32_t pid, std::uint32_t priority_class) {
  switch (processes.set_priority_class(pid, priority_class)) {
    case PriorityOutcome::Set: return {};
    case PriorityOutcome::OpenFailed: return fail("cannot open process " + std::to_string(pid));
    case PriorityOutcome::SetFailed: break;
  }
  return fail("cannot set priority of " + std::to_string(pid));
}

Result<void> reopen_program(ProcessLauncher& launcher, std::string_view exe) {
  const std::string args[] = {std::string(exe)};
  auto started = launcher.start_detached("explorer.exe", build_command_line("explorer.exe", args));
  if (!started) return fail(os_error_text(started.error()));
  return {};
}

std::vector<std::string> running_app_names(Processes& processes) {
  std::vector<std::string> names;
  for (const auto& process : list_processes(processes))
    if (process.exe && !is_protected(process.name)) names.push_back(unicode_lower(process.name));
  return sorted_unique(std::move(names));
}

std::vector<std::string> running_process_names(Processes& processes) {
  std::vector<std::string> names;
  for (const auto& process : list_processes(processes)) names.push_back(unicode_lower(process.name));
  return sorted_unique(std::move(names));
}

}  // namespace velocis
