// velocis-dev: the page and the commands on loopback, on the simulated PC (Linux) or the real
// one (Windows build under Wine).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "app/setup.h"
#include "engine/catalog.h"
#include "engine/cleanup.h"
#include "engine/restore.h"
#include "engine/startup.h"
#include "shell/http/dev_host.h"
#include "shell/updater/service.h"

namespace {

std::string env_or(const char* name, std::string fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::string(value) : std::move(fallback);
}

std::string default_sim_dir() {
  auto data = env_or("XDG_DATA_HOME", env_or("HOME", ".") + "/.local/share");
  return data + "/velocis/sim";
}

int fatal(const std::string& text) {
  std::cerr << text << std::endl;
  return 1;
}

// A record's keys, each list sorted (so that how an encoder is written does not show), or what
// a scalar is; a list is described by its element.
velocis::Json shape_of(const velocis::Shape& shape) {
  using namespace velocis;
  Json sample = shape.sample();
  const Json& one = sample.is_array() ? sample.at(0) : sample;
  if (one.is_null()) return "null";
  if (one.is_boolean()) return "bool";
  if (one.is_string()) return "string";
  if (one.is_number()) return "number";
  std::vector<std::string> keys, optional(shape.optional.begin(), shape.optional.end());
  for (const auto& [key, value] : one.items())
    if (std::ranges::find(optional, key) == optional.end()) keys.push_back(key);
  std::ranges::sort(keys);
  std::ranges::sort(optional);
  return {{"keys", keys}, {"optional", optional}};
}

// What the page's commands.ts and bridge.ts must declare, for the page's contract test: each
// command with the thread it runs on, its arguments and its answer's shape; each event with
// its payload's; the window's operations; the enumerations' variant names and the catalogue's
// ids.
velocis::Json contract() {
  using namespace velocis;
  Json commands = Json::array();
  for (const Command& command : all_commands()) {
    Json args = Json::array();
    for (const Argument& arg : command.args)
      args.push_back({{"key", arg.key}, {"type", arg.type}, {"required", arg.presence == Presence::Required}});
    commands.push_back({{"name", command.name},
                        {"runs", command.runs == Runs::Main ? "Main" : "Background"},
                        {"args", args},
                        {"answer", shape_of(command.answer)}});
  }
  Json events = Json::array();
  for (const Event& event : all_events())
    events.push_back({{"name", event.name}, {"payload", shape_of(event.payload)}});
  Json window_op_names = Json::array();
  for (const auto& op : window_ops) window_op_names.push_back(op.name);
  Json tweak_ids = Json::array();
  for (const Tweak& tweak : tweak_catalog()) tweak_ids.push_back(tweak.id);
  return {{"commands", commands},
          {"events", events},
          {"window_ops", window_op_names},
          {"enums",
           {{"PcClass", pc_class_names},
            {"Preset", preset_names},
            {"TweakCategory", tweak_category_names},
            {"Risk", risk_names},
            {"CleanupCategory", cleanup_category_names},
            {"StartupSource", startup_source_names},
            {"RestoreStatus", restore_status_names}}},
          {"tweak_ids", tweak_ids}};
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velocis;
  if (auto hardened = harden_process(MainThread::Server); !hardened)
    return fatal("error while running Velocis: " + hardened.error());
  if (argc == 2 && std::string_view(argv[1]) == "--contract") {
    std::cout << to_indented(contract()) << std::endl;
    return 0;
  }
  if (argc > 1) return fatal("usage: velocis-dev [--contract]");
  std::uint16_t port = 0;
  try {
    auto value = std::stoul(env_or("VELOCIS_PORT", "0"));
    if (value > 65535) return fatal("error while running Velocis: VELOCIS_PORT must be a port number");
    port = static_cast<std::uint16_t>(value);
  } catch (const std::exception&) {
    return fatal("error while running Velocis: VELOCIS_PORT must be a port number");
  }

  // How long a connection may stay silent (a short one for tests of that).
  std::chrono::milliseconds io_timeout = DevHost::default_io_timeout;
  try {
    auto value = std::stoul(env_or("VELOCIS_IO_TIMEOUT_MS", std::to_string(io_timeout.count())));
    if (value == 0)
      return fatal("error while running Velocis: VELOCIS_IO_TIMEOUT_MS must be a positive number of milliseconds");
    io_timeout = std::chrono::milliseconds(value);
  } catch (const std::exception&) {
    return fatal("error while running Velocis: VELOCIS_IO_TIMEOUT_MS must be a positive number of milliseconds");
  }

  auto token = launch_token(std::getenv("VELOCIS_TOKEN"));
  if (!token) return fatal("error while running Velocis: " + token.error());

  auto platform = open_platform({env_or("VELOCIS_SIM_DIR", default_sim_dir())});
  if (!platform) return fatal("error while running Velocis: " + platform.error());
  auto events = std::make_shared<EventHub>();
  auto updates = make_update_service(dev_updater_config(*platform));
  auto state = setup(std::move(*platform), events, std::move(updates));
  if (!state) return fatal(startup_failure_text(state.error()));

  DevHost host(**state, events, *token, io_timeout);
  auto bound = host.listen(port);
  if (!bound) return fatal("error while running Velocis: " + bound.error());
  std::cout << "Velocis dev host: http://127.0.0.1:" << *bound << "/#token=" << *token << std::endl;
  host.run();
  return 0;
}
