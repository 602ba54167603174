#include "engine/processes.h"

#include <algorithm>

#include "engine/text.h"

namespace velocis {

namespace {

// Simple lower-case mappings of Latin, Greek, Cyrillic, Armenian and the fullwidth forms;
// other scripts are left as they are.
char32_t lower_scalar(char32_t c) {
  auto in = [c](char32_t first, char32_t last) { return c >= first && c <= last; };
  auto even = [c] { return c % 2 == 0; };
  if (in('A', 'Z')) return c + 32;
  if (c < 0xC0) return c;
  if (in(0xC0, 0xDE) && c != 0xD7) return c + 32;
  if ((in(0x100, 0x12F) || in(0x132, 0x137) || in(0x14A, 0x177) || in(0x1E00, 0x1E95) || in(0x1EA0, 0x1EFF) ||
       in(0x460, 0x481) || in(0x48A, 0x4BF) || in(0x4D0, 0x52F)) && even())
    return c + 1;
  if ((in(0x139, 0x148) || in(0x179, 0x17E) || in(0x4C1, 0x4CE)) && !even()) return c + 1;
  if (c == 0x178) return 0xFF;
  if (in(0x391, 0x3AB) && c != 0x3A2) return c + 32;
  if (c == 0x386) return 0x3AC;
  if (in(0x388, 0x38A)) return c + 37;
  if (c == 0x38C) return 0x3CC;
  if (in(0x38E, 0x38F)) return c + 63;
  if (in(0x400, 0x40F)) return c + 80;
  if (in(0x410, 0x42F)) return c + 32;
  if (in(0x531, 0x556)) return c + 48;
  if (c == 0x1E9E) return 0xDF;
  if (c == 0x2126) return 0x3C9;
  if (c == 0x212A) return 'k';
  if (c == 0x212B) return 0xE5;
  if (in(0x2160, 0x216F)) return c + 16;
  if (in(0x24B6, 0x24CF)) return c + 26;
  if (in(0xFF21, 0xFF3A)) return c + 32;
  return c;
}

std::vector<std::string> sorted_unique(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace

std::string lower_process_name(std::string_view name) {
  bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return ascii_lower(name);
  std::u32string lowered;
  for (char32_t c : utf8_to_utf32(name)) {
    if (c == 0x130) {  // İ lower-cases to i with a combining dot above
      lowered += U'i';
      lowered += char32_t{0x307};
    } else {
      lowered += lower_scalar(c);
    }
  }
  return utf32_to_utf8(lowered);
}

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
    if (process.exe && !is_protected(process.name)) names.push_back(lower_process_name(process.name));
  return sorted_unique(std::move(names));
}

std::vector<std::string> running_process_names(Processes& processes) {
  std::vector<std::string> names;
  for (const auto& process : list_processes(processes)) names.push_back(lower_process_name(process.name));
  return sorted_unique(std::move(names));
}

}  // namespace velocis
