#include "platform/sim/tools.h"

#include <utility>

#include "base/paths.h"
#include "base/text.h"
#include "platform/sim/process_tools.h"
#include "platform/sim/tweak_tools.h"
#include "platform/sim/update_tools.h"

namespace velocis::sim {

namespace {

const std::pair<std::string_view, SimTool> tools[] = {
    {"argv-echo.exe", argv_echo_tool},
    {"taskkill.exe", taskkill_tool},
    {"explorer.exe", explorer_tool},
    {"presentmon.exe", presentmon_tool},
    {"powercfg.exe", powercfg_tool},
    {"powershell.exe", powershell_tool},
    {"rstrui.exe", rstrui_tool},
    {"msiexec.exe", msiexec_tool},
};

}  // namespace

SimTool find_tool(std::string_view program) {
  auto name = file_name(program);
  for (const auto& [tool, run] : tools)
    if (ascii_iequals(tool, name)) return run;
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
      for (std::size_t i = 0; i + 1 < h.size(); i += 2) bytes += static_cast<char>(nibble(h[i]) << 4 | nibble(h[i + 1]));
      return bytes;
    };
    for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
      const auto& verb = args[i];
      const auto& value = args[i + 1];
      if (verb == "out") run.stdout_bytes += hex(value);
      else if (verb == "err") run.stderr_bytes += hex(value);
      else if (verb == "fill") {
        run.stdout_bytes.append(std::stoul(value), 'o');
        run.stderr_bytes.append(std::stoul(value), 'e');
      } else if (verb == "exit") run.status = static_cast<std::uint32_t>(std::stoul(value));
    }
    return run;
  }
  Json list = Json::array();
  for (const auto& arg : args) list.push_back(arg);
  run.stdout_bytes = list.dump();
  return run;
}

}  // namespace velocis::sim
