/*
 * Lists, filters and acts on running processes through the Processes and ProcessLauncher
 * interfaces. may_close gates both offering and closing a process: it needs a readable image path
 * outside the Windows folder, and neither its name nor its image's file name may be protected.
 * Each action opens one handle on the pid and requires desktop_user_may_act before ending the
 * process or changing its priority. Name lists are lower-cased, sorted and deduplicated, so
 * running_among can binary-search them.
 */
#include "engine/processes.h"

#include <algorithm>

#include "base/paths.h"
#include "base/text.h"

namespace velocis {

namespace {

// std::unique removes only adjacent equal entries, so the sort first lets it drop every duplicate.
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

bool may_close(const RunningProcess& process, std::string_view windows_folder) {
  // An unknown Windows folder ("") or an unreadable image path refuses the process outright.
  if (!process.exe || windows_folder.empty()) return false;
  // Both the snapshot's name and the image path's file name are checked, so either one matching a
  // protected name refuses.
  return !is_protected(process.name) && !is_protected(file_name(*process.exe)) &&
         !lies_below(*process.exe, windows_folder);
}

Result<void> close_process(Processes& processes, const RunningProcess& process, std::string_view windows_folder) {
  // Every refusal yields the same text, whichever check failed.
  auto refused = [&] { return fail("cannot close process " + std::to_string(process.pid)); };
  if (!may_close(process, windows_folder)) return refused();
  auto opened = processes.open_process(process.pid, ProcessAccess::End);
  if (!opened) return refused();
  auto& handle = **opened;
  auto path = handle.image_path();
  // The handle's own image path must match the snapshot's, which refuses a pid that another
  // program took since the snapshot. An unreadable path also refuses.
  if (!path || !ascii_iequals(*path, *process.exe)) return refused();
  if (!handle.desktop_user_may_act()) return refused();
  if (!handle.terminate()) return refused();
  return {};
}

Result<void> set_priority(Processes& processes, std::uint32_t pid, std::uint32_t priority_class) {
  auto id = std::to_string(pid);
  auto opened = processes.open_process(pid, ProcessAccess::SetPriority);
  if (!opened) return fail("cannot open process " + id);
  if (!(*opened)->desktop_user_may_act())
    return fail("cannot set priority of " + id +
                ": it is not a program that the person at the desktop runs unelevated");
  if (!(*opened)->set_priority_class(priority_class)) return fail("cannot set priority of " + id);
  return {};
}

RaisedGame raise_game(Processes& processes, std::uint32_t pid) {
  auto opened = processes.open_process(pid, ProcessAccess::SetPriority);
  // A process that cannot be opened or is not the desktop user's yields both fields empty.
  if (!opened || !(*opened)->desktop_user_may_act()) return {};
  auto& game = **opened;
  (void)game.set_priority_class(priority_class::high);  // a boost without it still helps
  // exempt is true only when the throttling call succeeded. The priority is read back afterwards,
  // so it shows what Windows kept even when setting high failed.
  bool exempt = game.exempt_from_power_throttling(true).has_value();
  return {game.priority_class(), exempt};
}

void lower_game(Processes& processes, std::uint32_t pid) {
  auto opened = processes.open_process(pid, ProcessAccess::SetPriority);
  // Failures are silent here; there is nothing to report.
  if (!opened || !(*opened)->desktop_user_may_act()) return;
  (void)(*opened)->set_priority_class(priority_class::normal);
  (void)(*opened)->exempt_from_power_throttling(false);
}

Result<void> reopen_program(ProcessLauncher& launcher, std::string_view exe) {
  auto opened = launcher.open_as_desktop_user(exe);
  if (!opened) return fail(opened.error());
  return {};
}

std::vector<std::string> running_app_names(Processes& processes, std::string_view windows_folder) {
  std::vector<std::string> names;
  for (const auto& process : list_processes(processes))
    if (may_close(process, windows_folder)) names.push_back(unicode_lower(process.name));
  return sorted_unique(std::move(names));
}

std::vector<std::string> running_process_names(Processes& processes) {
  std::vector<std::string> names;
  for (const auto& process : list_processes(processes)) names.push_back(unicode_lower(process.name));
  return sorted_unique(std::move(names));
}

std::vector<std::string> running_among(Processes& processes, std::span<const std::string> names) {
  const auto running = running_process_names(processes);
  std::vector<std::string> found, seen;
  for (const auto& name : names) {
    auto lower = unicode_lower(name);
    // binary_search needs running sorted and lower-cased, which running_process_names provides.
    // seen holds lowered names, so "Game.exe" and "game.exe" yield one result, the first as given.
    if (!std::binary_search(running.begin(), running.end(), lower)) continue;
    if (std::find(seen.begin(), seen.end(), lower) != seen.end()) continue;
    seen.push_back(std::move(lower));
    found.push_back(name);
  }
  return found;
}

}  // namespace velocis
