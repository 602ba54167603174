#include "platform/sim/tools.h"

#include <utility>

#include "base/paths.h"
#include "base/text.h"
#include "platform/sim/process_tools.h"
#include "platform/sim/tweak_tools.h"
#include "platform/sim/update_tools.h"

namespace velocis::sim {

namespace {

// Windows' own tools answer at their paths in the system folders only; PresentMon, shipped
// beside the program, and the test stand-in answer in any folder.
const std::pair<std::string_view, SimTool> system_tools[] = {
    {"C:\\Windows\\System32\\taskkill.exe", taskkill_tool},
    {"C:\\Windows\\explorer.exe", explorer_tool},
    {"C:\\Windows\\System32\\powercfg.exe", powercfg_tool},
    {"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe", powershell_tool},
    {"C:\\Windows\\System32\\rstrui.exe", rstrui_tool},
    {"C:\\Windows\\System32\\msiexec.exe", msiexec_tool},
};
const std::pair<std::string_view, SimTool> shipped_tools[] = {
    {"argv-echo.exe", argv_echo_tool},
    {"presentmon.exe", presentmon_tool},
};

}  // namespace

SimTool find_tool(std::string_view program) {
  for (const auto& [path, run] : system_tools)
    if (ascii_iequals(path, program)) return run;
  for (const auto& [name, run] : shipped_tools)
    if (ascii_iequals(name, file_name(program))) return run;
  return nullptr;
}

// The simulated twin of tools/argv_echo.cpp: echoes its arguments as a JSON array, or acts
// on "--act" steps (out HEX, err HEX, fill N, exit N) to exercise the runner.
RawRun argv_echo_tool(SimPc&, std::span<const std::string> args) {
  RawRun run;
  if (!args.empty() && args[0] == "--act") {
    auto hex = [](std::string_view h) {
      std::string bytes;
      auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
      for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        bytes += static_cast<char>(nibble(h[i]) << 4 | nibble(h[i + 1]));
      return bytes;
    };
    for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
      const auto& verb = args[i];
      const auto& value = args[i + 1];
      if (verb == "out")
        run.stdout_bytes += hex(value);
      else if (verb == "err")
        run.stderr_bytes += hex(value);
      else if (verb == "fill") {
        run.stdout_bytes.append(std::stoul(value), 'o');
        run.stderr_bytes.append(std::stoul(value), 'e');
      } else if (verb == "exit")
        run.status = static_cast<std::uint32_t>(std::stoul(value));
    }
    return run;
  }
  Json list = Json::array();
  for (const auto& arg : args) list.push_back(arg);
  run.stdout_bytes = list.dump();
  return run;
}

}  // namespace velocis::sim
