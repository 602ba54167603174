#pragma once

// Game Boost: its records and files, start_boost, end_boost and boost_pass, one pass of the
// watcher. BoostWatcher is the watcher's thread (app/boost_watcher.h), stopped and joined when
// AppState goes, so that tests drive run_boost_pass themselves.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/guarded.h"
#include "base/json.h"
#include "engine/games.h"
#include "engine/processes.h"
#include "base/result.h"
#include "platform/file_system.h"

namespace velocis {

// The user's boost settings, stored as received (the page normalises the names).
struct BoostConfig {
  bool enabled = false;
  std::vector<std::string> games;       // executable names to watch for
  std::vector<std::string> close_apps;  // executable names to close while a game runs
};

// The boost in progress; game_pid is set exactly while there is one.
struct BoostState {
  std::optional<std::uint32_t> game_pid;
  std::optional<std::string> game_name;  // as Windows reports it
  std::vector<std::string> closed;       // full paths, in closing order, once each
  // How the last boost ended, until the next one starts (both none before): how many of its
  // closed programs were opened again, and the paths of those that could not be.
  std::optional<std::uint32_t> reopened;
  std::optional<std::vector<std::string>> not_reopened;
  // Read back from Windows while the boost runs (none when it could not be read): the game's
  // priority class, the timer resolution in ms before the boost's request and with it, and
  // whether Windows took the game's exemption from power throttling.
  std::optional<std::uint32_t> priority_class;
  std::optional<float> timer_before_ms;
  std::optional<float> timer_during_ms;
  std::optional<bool> throttling_exempt;
};

// The boost state with the file it is kept in, under one lock.
struct BoostStateFile {
  BoostState state;
  std::string path;  // boost-state.json
  // "enabled" as the last boost_set left it (none before the first): a pass decides by this,
  // under this lock, since its copy of the config may be older than a boost_set that ran
  // meanwhile and turned boost off.
  std::optional<bool> enabled;
};

// Payload of "boost-event": {"type":"Started","game":..,"closed":n} or
// {"type":"Ended","game":..,"reopened":n,"not_reopened":[paths]}.
struct BoostEvent {
  enum class Type { Started, Ended };
  Type type = Type::Started;
  std::string game;
  std::uint32_t count = 0;
  std::vector<std::string> not_reopened;  // Ended only
};

inline constexpr std::string_view boost_config_file = "boost-config.json";
inline constexpr std::string_view boost_state_file = "boost-state.json";

Json to_json(const BoostConfig& config);
Json to_json(const BoostState& state);
Json to_json(const BoostEvent& event);
// All three keys are required.
Result<BoostConfig> boost_config_from_json(const Json& json);
// Only "closed" is required; absent or null game fields read as none.
Result<BoostState> boost_state_from_json(const Json& json);

// The default record on any failure; nothing is reported and nothing rewritten.
BoostConfig load_boost_config(FileSystem& files, std::string_view data_dir);
BoostStateFile load_boost_state(FileSystem& files, std::string_view data_dir);

// Compact, replaced through a temporary file, creating the folder first.
Result<void> save_boost_state(FileSystem& files, const BoostStateFile& state);
// Pretty, replaced through a temporary file, in the existing data directory.
Result<void> save_boost_config(FileSystem& files, std::string_view data_dir, const BoostConfig& config);

// The processes of each launcher that detection knows (GameInfo::launcher), lower case: a game
// of that launcher may need them while it runs, so a boost of it never closes them.
inline constexpr std::pair<std::string_view, std::string_view> launcher_processes[] = {
    {"Steam", "steam.exe"},        {"Steam", "steamwebhelper.exe"},
    {"Steam", "steamservice.exe"}, {"Epic", "epicgameslauncher.exe"},
    {"Epic", "epicwebhelper.exe"}, {"Riot", "riotclientservices.exe"},
    {"Riot", "riotclientux.exe"},  {"Riot", "riotclientuxrender.exe"},
};

// {"Steam": ["steam.exe", ...], ...}: the table for the page, which warns when one is listed.
Json launcher_processes_json();

// What a boost acts on.
struct BoostContext {
  Processes& processes;
  ProcessLauncher& launcher;  // the desktop's shell, which reopens what was closed
  FileSystem& files;
  std::string windows_folder;  // KnownFolder::Windows: nothing in it is closed
  // The installed games (detect_installed_games), asked when a boost starts: the launcher of
  // the game is left running. None when not given.
  std::function<std::vector<GameInfo>()> detected_games;
};

// With the state locked: raises the game, records it, closes the listed programs of the same
// snapshot. The Started event when both saves succeed.
std::optional<BoostEvent> start_boost(BoostContext& context, BoostStateFile& state, const RunningProcess& game,
                                      std::span<const RunningProcess> snapshot,
                                      std::span<const std::string> close_apps);

// With the state locked: starts the closed programs again and clears the state, whatever the
// outcome of the restarts, keeping what they did (reopened, not_reopened). The Ended event, or
// the error of the save.
Result<BoostEvent> end_boost(BoostContext& context, BoostStateFile& state);

// Points inside a pass where a test acts as another thread could at that moment.
struct BoostPassHooks {
  std::function<void()> settings_copied;  // the config copied, the state not yet locked
};

// One pass of the watcher: decides under the state lock, follows the boost with the 1 ms timer
// period (timer_on is the watcher's own flag), and answers the event to send after unlocking.
std::optional<BoostEvent> boost_pass(BoostContext& context, Guarded<BoostConfig>& config,
                                     Guarded<BoostStateFile>& state, bool& timer_on, const BoostPassHooks& hooks = {});

// boost_set: with the state locked, ends a running boost when the new config turns boost off
// (no event), writes boost-config.json and records "enabled" for the passes; then takes the
// new config.
Result<void> set_boost_config(BoostContext& context, std::string_view data_dir, Guarded<BoostConfig>& config,
                              Guarded<BoostStateFile>& state, BoostConfig next);

// boost_get: {"config": ..., "state": ..., "launchers": launcher_processes_json()}, the config
// lock taken first, both held to copy.
Json boost_snapshot(Guarded<BoostConfig>& config, Guarded<BoostStateFile>& state);

// A thread that runs `pass` once per period, the first after one period, until destroyed.
class BoostWatcher {
 public:
  // "failed to spawn thread" when the system refuses a thread.
  static Result<std::unique_ptr<BoostWatcher>> start(std::function<void()> pass, std::chrono::milliseconds period);
  ~BoostWatcher();
  BoostWatcher(const BoostWatcher&) = delete;
  BoostWatcher& operator=(const BoostWatcher&) = delete;

 private:
  BoostWatcher() = default;
  void run(std::function<void()> pass, std::chrono::milliseconds period);

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

inline constexpr std::chrono::milliseconds boost_watch_period{3000};

}  // namespace velocis
