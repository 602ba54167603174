#include "platform/sim/process_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>

#include "base/paths.h"
#include "base/text.h"
#include "platform/sim/drive.h"

namespace velocis::sim {

namespace {

RawRun failed(std::string text, std::uint32_t status) { return {"", std::move(text), status}; }

// The value after a flag (ASCII case ignored), or empty.
std::string option(std::span<const std::string> args, std::string_view flag) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (ascii_iequals(args[i], flag)) return args[i + 1];
  return {};
}

bool has_flag(std::span<const std::string> args, std::string_view flag) {
  return std::any_of(args.begin(), args.end(), [&](const std::string& a) { return ascii_iequals(a, flag); });
}

// A small deterministic generator, so that the captures of a simulated PC repeat from its start.
struct Noise {
  std::uint64_t state;
  // Uniform in [-1, 1).
  double next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<double>(state >> 11) / static_cast<double>(1ull << 52) - 1.0;
  }
  // Standard normal (Box-Muller).
  double normal() {
    const double u = 1.0 - (next() + 1.0) / 2.0;  // in (0, 1]
    const double v = (next() + 1.0) / 2.0;
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * v);
  }
};

std::uint64_t seed_of(std::string_view text) {
  std::uint64_t hash = 1469598103934665603ull;
  for (char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash | 1;
}

// {"ms": mean frame time, "jitter": +/- ms, "spike_every": n frames, "spike_ms": ms}
struct FrameModel {
  double ms = 16.667, jitter = 1.0, spike_ms = 0;
  std::uint32_t spike_every = 0;
};

FrameModel model_of(SimPc& pc, std::string_view name) {
  return pc.read("processes", [&](const Json& section) {
    FrameModel model;
    if (!section.contains("frame_models")) return model;
    const Json& models = section["frame_models"];
    const Json* chosen = models.contains("default") ? &models["default"] : nullptr;
    for (const auto& [key, value] : models.items())
      if (ascii_iequals(key, name)) chosen = &value;
    if (chosen != nullptr) {
      model.ms = chosen->value("ms", model.ms);
      model.jitter = chosen->value("jitter", model.jitter);
      model.spike_every = chosen->value("spike_every", 0u);
      model.spike_ms = chosen->value("spike_ms", 0.0);
    }
    return model;
  });
}

// The capture's number on this PC, counted from 1: each capture is a run of its own.
std::uint64_t next_capture(SimPc& pc) {
  return pc.change("presentmon", [](Json& section) {
    auto n = section.value("captures", std::uint64_t{0}) + 1;
    section["captures"] = n;
    return n;
  });
}

// How far a run's mean frame time strays from the model's, as a fraction (a profile value).
double run_spread(SimPc& pc) {
  return pc.read("processes", [](const Json& section) {
    const Json& from = section.contains("run_spread_pct") ? section : profile_section("processes");
    return from.value("run_spread_pct", 0.0) / 100.0;
  });
}

}  // namespace

// Velocis' own undo record: a PC is as fast as what is changed on it, and the sim knows no
// catalogue to tell that from the registry.
std::vector<std::string> sim_applied_tweaks(SimPc& pc) {
  auto roaming = pc.read("environment", [](const Json& env) {
    const Json& known =
        env.contains("known_folders") ? env["known_folders"] : profile_section("environment")["known_folders"];
    return known.value("RoamingAppData", std::string());
  });
  auto host = host_path(pc.drive_root(), roaming + "\\com.velocis.optimizer\\snapshots.json");
  std::vector<std::string> ids;
  if (!host) return ids;
  std::ifstream in(*host, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto entries = parse_json(text);
  if (!entries || !entries->is_array()) return ids;
  for (const auto& entry : *entries)
    if (entry.is_object() && entry.contains("tweak_id") && entry["tweak_id"].is_string())
      ids.push_back(entry["tweak_id"].get<std::string>());
  return ids;
}

namespace {

// The product of the `effects` (control action set_effect) of what is applied: each tweak by its
// id (one that shows only after a restart, once it was applied when the PC last restarted), and
// "boost" while the game runs at high or real-time priority.
double effect_factor(SimPc& pc, bool boosted) {
  auto section = pc.read("presentmon", [](const Json& s) { return s; });
  auto effects = section.value("effects", Json::object());
  if (effects.empty()) return 1.0;
  auto after_restart = section.value("after_restart", Json::object());
  auto booted_with = section.value("booted_with", Json::array());
  double factor = 1.0;
  auto apply = [&](const std::string& key) {
    if (effects.contains(key) && effects[key].is_number()) factor *= effects[key].get<double>();
  };
  for (const auto& id : sim_applied_tweaks(pc))
    if (!after_restart.value(id, false) ||
        std::find(booted_with.begin(), booted_with.end(), Json(id)) != booted_with.end())
      apply(id);
  if (boosted) apply("boost");
  return factor;
}

// One row as PresentMon writes it with --v1_metrics: its fields and printf formats (14 decimals,
// the swap chain as 16 upper-case hex digits), the line end of its text-mode file.
void append_line(std::string& log, std::string_view app, std::uint32_t pid, std::uint64_t swap_chain, double at_seconds,
                 double between_ms) {
  char line[512];
  int n = std::snprintf(line, sizeof line,
                        "%.*s,%u,0x%016llX,DXGI,0,0,0,%.14f,%.14f,%.14f,1,Hardware: Independent Flip,%.14f,%.14f,%.14f,"
                        "%.14f\r\n",
                        static_cast<int>(app.size()), app.data(), pid, static_cast<unsigned long long>(swap_chain),
                        at_seconds, 0.18 + between_ms * 0.01, between_ms, between_ms * 0.6, between_ms * 1.4,
                        between_ms, 0.0);
  log.append(line, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof line) - 1)));
}

// What PresentMon's log starts with: the byte-order mark of its UTF-8 text file and the header
// of --v1_metrics with the display columns it tracks by default.
constexpr std::string_view log_start =
    "\xEF\xBB\xBF"
    "Application,ProcessID,SwapChainAddress,Runtime,SyncInterval,PresentFlags,Dropped,TimeInSeconds,msInPresentAPI,"
    "msBetweenPresents,AllowsTearing,PresentMode,msUntilRenderComplete,msUntilDisplayed,msBetweenDisplayChange,"
    "msFlipDelay\r\n";

// A log the control surface left for the next capture ("presentmon_replay"), taken once.
std::optional<std::string> take_replay(SimPc& pc) {
  return pc.change("presentmon", [](Json& section) -> std::optional<std::string> {
    if (!section.contains("replay") || !section["replay"].is_string()) return std::nullopt;
    auto log = section["replay"].get<std::string>();
    section.erase("replay");
    return log;
  });
}

}  // namespace

std::uint32_t start_sim_process(SimPc& pc, std::string_view name, std::string_view exe) {
  return pc.change("processes", [&](Json& section) {
    auto pid = section.value("next_pid", 5000u);
    section["next_pid"] = pid + 4;
    Json entry = {{"pid", pid}, {"name", name}, {"exe", exe}, {"working_set", 96u << 20}, {"cpu_pct", 0.4f}};
    section["list"].push_back(entry);
    return pid;
  });
}

RawRun taskkill_tool(SimPc& pc, std::span<const std::string> args) {
  auto pid_text = option(args, "/PID");
  if (pid_text.empty() || !has_flag(args, "/F")) return failed("ERROR: Invalid argument/option.\r\n", 1);
  std::uint32_t pid = 0;
  try {
    pid = static_cast<std::uint32_t>(std::stoul(pid_text));
  } catch (const std::exception&) {
    return failed("ERROR: Invalid argument/option - '" + pid_text + "'.\r\n", 1);
  }
  enum class Outcome { Ended, Missing, Refused };
  auto outcome = pc.change("processes", [&](Json& section) {
    if (!section.contains("list")) return Outcome::Missing;
    Json& list = section["list"];
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->value("pid", 0u) != pid) continue;
      if (it->value("protected", false) || pc.fault("process.kill", it->value("name", ""))) return Outcome::Refused;
      list.erase(it);
      return Outcome::Ended;
    }
    return Outcome::Missing;
  });
  switch (outcome) {
    case Outcome::Ended: return {"SUCCESS: The process with PID " + pid_text + " has been terminated.\r\n", "", 0};
    case Outcome::Missing: return failed("ERROR: The process \"" + pid_text + "\" not found.\r\n", 128);
    case Outcome::Refused: break;
  }
  return failed(
      "ERROR: The process with PID " + pid_text + " could not be terminated.\r\nReason: Access is denied.\r\n", 1);
}

RawRun explorer_tool(SimPc& pc, std::span<const std::string> args) {
  // Like the Windows shell: a path that names no program starts nothing, and explorer.exe
  // still ends with its usual code.
  if (args.size() != 1) return {"", "", 1};
  auto host = host_path(pc.drive_root(), args[0]);
  std::error_code ec;
  if (host && std::filesystem::is_regular_file(*host, ec)) start_sim_process(pc, file_name(args[0]), args[0]);
  return {"", "", 1};
}

RawRun presentmon_tool(SimPc& pc, std::span<const std::string> args) {
  auto name = option(args, "--process_name");
  auto output = option(args, "--output_file");
  if (name.empty() || output.empty()) return failed("error: --process_name and --output_file are required\n", 1);
  if (!pc.read("machine", [](const Json& m) { return m.value("elevated", true); }))
    return failed("error: failed to start trace session: access denied.\n", 5);
  std::uint32_t seconds = 10;
  try {
    seconds = static_cast<std::uint32_t>(std::stoul(option(args, "--timed")));
  } catch (const std::exception&) {
  }

  struct Game {
    std::uint32_t pid;
    std::string name;  // as Windows names the process
    bool boosted;      // at high or real-time priority
  };
  auto game = pc.read("processes", [&](const Json& section) -> std::optional<Game> {
    if (section.contains("list"))
      for (const auto& p : section["list"])
        if (ascii_iequals(p.value("name", ""), name)) {
          auto priority = p.value("priority", 0u);
          return Game{p.value("pid", 0u), p.value("name", ""), priority == 0x80 || priority == 0x100};
        }
    return std::nullopt;
  });

  auto host = host_path(pc.drive_root(), output);
  if (!host) return failed("error: failed to open output file: " + output + "\n", 1);
  std::ofstream out(*host, std::ios::binary | std::ios::trunc);
  if (!out) return failed("error: failed to open output file: " + output + "\n", 1);

  auto replay = take_replay(pc);
  std::string log = replay ? std::move(*replay) : std::string(log_start);
  if (game && !replay) {
    // The game's main swap chain presents every frame; a second one (its launcher overlay)
    // and the compositor and a chat overlay present now and then.
    // A run's frames are drawn around its own mean: the model's, strayed by the run-to-run
    // spread, times the effect of what is applied.
    auto model = model_of(pc, name);
    Noise noise{(seed_of(name) ^ (next_capture(pc) * 0x9E3779B97F4A7C15ull)) | 1};
    const double scale = std::max(0.5, 1.0 + run_spread(pc) * noise.normal()) * effect_factor(pc, game->boosted);
    double at = 0.0, end = seconds * 1000.0, since_overlay = 0.0, since_dwm = 0.0, since_chat = 0.0;
    for (std::uint32_t frame = 1; at < end; ++frame) {
      double ms = (model.ms + model.jitter * noise.next()) * scale;
      if (model.spike_every > 0 && frame % model.spike_every == 0) ms = model.spike_ms * scale;
      ms = std::max(ms, 0.1);
      at += ms;
      since_overlay += ms;
      since_dwm += ms;
      since_chat += ms;
      append_line(log, game->name, game->pid, 0x000001F4A2C3B7E0, at / 1000.0, ms);
      if (since_dwm >= 16.667) {
        append_line(log, "dwm.exe", 1268, 0x0000020B11A04F60, at / 1000.0, since_dwm);
        since_dwm = 0.0;
      }
      if (since_chat >= 33.333) {
        append_line(log, "Discord.exe", 9412, 0x0000025C7E19A2B0, at / 1000.0, since_chat);
        since_chat = 0.0;
      }
      if (since_overlay >= 250.0) {
        append_line(log, game->name, game->pid, 0x000001F4A2D01230, at / 1000.0, since_overlay);
        since_overlay = 0.0;
      }
    }
  }

  out << log;
  return {game || replay ? "" : "warning: no process named " + name + " is running\n", "", 0};
}

}  // namespace velocis::sim
