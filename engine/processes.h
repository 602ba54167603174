#pragma once

// The one way to see and act on running programs: a fresh snapshot per call through the
// Processes seam (toolhelp; the image path with the limited query right). A program is closed
// through its opened process (TerminateProcess on Windows) and reopened through the desktop's
// shell (ProcessLauncher::open_as_desktop_user), never by running taskkill or explorer.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/launcher.h"
#include "platform/process_table.h"

namespace velocis {

// System processes and parts of the desktop shell that Velocis never offers and never closes,
// Velocis itself included. Most live in the Windows folder, which is refused as a whole; their
// names are listed too, for a copy elsewhere and for a process whose path cannot be read.
inline constexpr std::array<std::string_view, 35> PROTECTED_PROCESSES = {
    "system",
    "registry",
    "smss.exe",
    "csrss.exe",
    "wininit.exe",
    "winlogon.exe",
    "services.exe",
    "lsass.exe",
    "svchost.exe",
    "dwm.exe",
    "explorer.exe",
    "fontdrvhost.exe",
    "sihost.exe",
    "ctfmon.exe",
    "audiodg.exe",
    "msmpeng.exe",
    "securityhealthservice.exe",
    "velocis.exe",
    "runtimebroker.exe",
    "searchhost.exe",
    "searchapp.exe",
    "searchui.exe",
    "searchindexer.exe",
    "startmenuexperiencehost.exe",
    "shellexperiencehost.exe",
    "shellhost.exe",
    "textinputhost.exe",
    "applicationframehost.exe",
    "lockapp.exe",
    "taskhostw.exe",
    "dllhost.exe",
    "conhost.exe",
    "userinit.exe",
    "widgets.exe",
    "widgetservice.exe",
};

namespace priority_class {
constexpr std::uint32_t high = 0x80;    // HIGH_PRIORITY_CLASS
constexpr std::uint32_t normal = 0x20;  // NORMAL_PRIORITY_CLASS
}  // namespace priority_class

// A fresh snapshot; never fails (empty when the system yields nothing).
std::vector<RunningProcess> list_processes(Processes& processes);

// Whole-name equality with a protected name, ASCII case ignored; no trimming.
bool is_protected(std::string_view name);

// Whether the user may pick the process and a boost may close it: its path was read, lies outside
// the Windows folder (KnownFolder::Windows; an unknown one, "", refuses all) and neither its
// name nor its image's file name is protected.
bool may_close(const RunningProcess& process, std::string_view windows_folder);

// Ends the process that a snapshot saw, through one handle opened on its pid, so that a pid
// taken by another process since is never hit. Refused unless may_close holds for it, the
// handle reads the same path (ASCII case ignored), and the person at the desktop could end it
// themselves (OpenedProcess::desktop_user_may_act: never a service, a system process or an
// elevated program). Error: "cannot close process {pid}".
Result<void> close_process(Processes& processes, const RunningProcess& process, std::string_view windows_folder);

// Through one handle opened on the pid, and only when the person at the desktop could change it
// themselves (a boost's game name and a stored game_pid are the user's to write). Errors:
// "cannot open process {pid}", "cannot set priority of {pid}" (with why, when refused).
Result<void> set_priority(Processes& processes, std::uint32_t pid, std::uint32_t priority_class);

// What a boost made of its game, as Windows reports it afterwards.
struct RaisedGame {
  std::optional<std::uint32_t> priority_class;  // none when it could not be read
  std::optional<bool> throttling_exempt;        // none when the game could not be opened
};

// Through one handle, when the person at the desktop could change it themselves (as
// set_priority): high priority and no power throttling, then reads the priority back.
RaisedGame raise_game(Processes& processes, std::uint32_t pid);
// Undoes raise_game on a game that still runs: normal priority, throttling as Windows decides.
void lower_game(Processes& processes, std::uint32_t pid);

// Opens the program through the desktop's shell, so that it runs as the person at the desktop
// and unelevated, as before the boost closed it; waits for nothing. Error: the system's text.
Result<void> reopen_program(ProcessLauncher& launcher, std::string_view exe);

// Lower-cased, sorted, duplicate-free names of the processes the user may pick (may_close).
// The result of `running_apps`.
std::vector<std::string> running_app_names(Processes& processes, std::string_view windows_folder);

// Lower-cased, sorted, duplicate-free names of every running process.
std::vector<std::string> running_process_names(Processes& processes);

// Those of `names` that a running process bears, each once and as given, case ignored as Windows
// ignores it. Every process counts, not only those may_close allows: a game that runs elevated
// or protected runs all the same.
std::vector<std::string> running_among(Processes& processes, std::span<const std::string> names);

}  // namespace velocis
