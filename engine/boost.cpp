/*
 * Runs Game Boost: a watcher thread calls boost_pass once per period, and each pass either ends
 * the boost whose game pid has left the process list or, when enabled, starts one for the first
 * running process named in the config's games. start_boost raises the game, records it, saves,
 * closes the listed programs of the same snapshot and saves again; end_boost reopens what was
 * closed and replaces the state with a record of how that went. The config and the state are read
 * and written as JSON through two field tables. Passes and set_boost_config decide under the state
 * lock, so a boost cannot start between a switch-off and its recording.
 */
#include "engine/boost.h"

#include <algorithm>
#include <system_error>

#include "base/paths.h"
#include "engine/store.h"
#include "base/text.h"

namespace velocis {

namespace {

// The one table both write_record and read_record use for the config, so written and read keys
// cannot drift; a member left out here is neither saved nor loaded.
constexpr std::tuple boost_config_fields{
    field("enabled", &BoostConfig::enabled),
    field("games", &BoostConfig::games),
    field("close_apps", &BoostConfig::close_apps),
};

// The same for the state; BoostStateFile's path and enabled are not in it, so only the BoostState
// record reaches boost-state.json.
constexpr std::tuple boost_state_fields{
    field("game_pid", &BoostState::game_pid),
    field("game_name", &BoostState::game_name),
    field("closed", &BoostState::closed),
    field("reopened", &BoostState::reopened),
    field("not_reopened", &BoostState::not_reopened),
    field("priority_class", &BoostState::priority_class),
    field("timer_before_ms", &BoostState::timer_before_ms),
    field("timer_during_ms", &BoostState::timer_during_ms),
    field("throttling_exempt", &BoostState::throttling_exempt),
};

// ASCII case-insensitive membership, so "Discord.EXE" matches a listed "discord.exe"; an empty
// list matches nothing.
bool names_match(std::string_view name, std::span<const std::string> listed) {
  return std::any_of(listed.begin(), listed.end(), [&](const std::string& l) { return ascii_iequals(l, name); });
}

// The process names of the launcher that detection says the game is of; none when it is not
// a detected game. Detection walks the installs, so it runs only when a launcher is listed.
std::vector<std::string> launcher_of(BoostContext& context, std::string_view game,
                                     std::span<const std::string> close_apps) {
  std::vector<std::string> names;
  // True when close_apps names any launcher process, e.g. {"Steam.exe", "discord.exe"} matches
  // steam.exe; otherwise no launcher could be closed and detection is skipped.
  bool listed = std::any_of(std::begin(launcher_processes), std::end(launcher_processes),
                            [&](const auto& entry) { return names_match(entry.second, close_apps); });
  // Also none when no detection function was given.
  if (!listed || !context.detected_games) return names;
  for (const auto& detected : context.detected_games()) {
    // A detected game is matched by its exe against the running process's name,
    // case-insensitively.
    if (!ascii_iequals(detected.exe, game)) continue;
    // Every process of that launcher is kept open, listed or not: a Steam game yields steam.exe,
    // steamwebhelper.exe and steamservice.exe.
    for (const auto& [launcher, process] : launcher_processes)
      if (launcher == detected.launcher) names.emplace_back(process);
  }
  // Duplicates are possible when detection reports the game twice; callers only test membership,
  // so they do no harm.
  return names;
}

}  // namespace

Json launcher_processes_json() {
  Json table = Json::object();
  // Groups the flat pairs by launcher, each array keeping the table's order of that launcher's
  // processes.
  for (const auto& [launcher, process] : launcher_processes) table[std::string(launcher)].push_back(process);
  return table;
}

Json to_json(const BoostConfig& config) { return write_record(config, boost_config_fields); }

Json to_json(const BoostState& state) { return write_record(state, boost_state_fields); }

// count is written as "closed" for Started and as "reopened" for Ended; only Ended carries
// not_reopened.
Json to_json(const BoostEvent& event) {
  if (event.type == BoostEvent::Type::Started)
    return {{"type", "Started"}, {"game", event.game}, {"closed", event.count}};
  return {{"type", "Ended"}, {"game", event.game}, {"reopened", event.count}, {"not_reopened", event.not_reopened}};
}

Result<BoostConfig> boost_config_from_json(const Json& json) {
  return read_record<BoostConfig>(json, boost_config_fields);
}

Result<BoostState> boost_state_from_json(const Json& json) { return read_record<BoostState>(json, boost_state_fields); }

BoostConfig load_boost_config(FileSystem& files, std::string_view data_dir) {
  // A missing or unreadable file, or one that fails to read as a config, gives the default:
  // disabled with empty lists.
  auto json = load_json_forgiving(files, join_path(data_dir, boost_config_file));
  if (!json) return {};
  return boost_config_from_json(*json).value_or(BoostConfig{});
}

BoostStateFile load_boost_state(FileSystem& files, std::string_view data_dir) {
  // The path is set even when nothing loads, so the first save writes where a later load looks;
  // enabled stays none.
  BoostStateFile loaded{{}, join_path(data_dir, boost_state_file)};
  if (auto json = load_json_forgiving(files, loaded.path))
    loaded.state = boost_state_from_json(*json).value_or(BoostState{});
  return loaded;
}

Result<void> save_boost_state(FileSystem& files, const BoostStateFile& state) {
  auto loads = [](const Json& json) { return boost_state_from_json(json).has_value(); };
  // Parents::Create lets the state save make the data folder, where the config save requires it to
  // exist.
  TRY(save_keeping_damaged(files, state.path, to_compact(to_json(state.state)), loads, Parents::Create));
  return {};
}

Result<void> save_boost_config(FileSystem& files, std::string_view data_dir, const BoostConfig& config) {
  auto loads = [](const Json& json) { return boost_config_from_json(json).has_value(); };
  TRY(save_keeping_damaged(files, join_path(data_dir, boost_config_file), to_indented(to_json(config)), loads,
                           Parents::MustExist));
  return {};
}

std::optional<BoostEvent> start_boost(BoostContext& context, BoostStateFile& file, const RunningProcess& game,
                                      std::span<const RunningProcess> snapshot,
                                      std::span<const std::string> close_apps) {
  // Raised before recording, so the priority class and throttling exemption read back from Windows
  // go into the state.
  auto raised = raise_game(context.processes, game.pid);
  BoostState& state = file.state;
  // A fresh record drops the previous boost's reopened and not_reopened along with everything
  // else.
  state = BoostState{};
  state.game_pid = game.pid;
  state.game_name = game.name;
  state.priority_class = raised.priority_class;
  state.throttling_exempt = raised.throttling_exempt;
  // Read here, before boost_pass makes its own 1 ms request, so it shows what others had asked
  // for.
  state.timer_before_ms = context.processes.timer_resolution_ms();  // the boost's request comes after
  // The game is saved before anything is closed; when this save fails, no program is closed and no
  // event is sent.
  if (!save_boost_state(context.files, file)) return std::nullopt;

  auto launcher = launcher_of(context, game.name, close_apps);
  for (const auto& process : snapshot) {
    // Skips names not listed for closing and the processes of the game's own launcher.
    if (!names_match(process.name, close_apps) || names_match(process.name, launcher)) continue;
    if (is_protected(process.name) || process.pid == game.pid) continue;
    // The record the pass saw, not a fresh look at its pid: a pid reused since is not hit.
    if (!close_process(context.processes, process, context.windows_folder)) continue;
    // Full paths, once each case-insensitively: two running copies of one program count as one
    // closed entry.
    if (!names_match(*process.exe, state.closed)) state.closed.push_back(*process.exe);
  }
  if (!save_boost_state(context.files, file)) return std::nullopt;
  // The count is distinct closed paths, e.g. two discord.exe processes sharing a path and one
  // browser give 2.
  return BoostEvent{BoostEvent::Type::Started, game.name, static_cast<std::uint32_t>(state.closed.size())};
}

Result<BoostEvent> end_boost(BoostContext& context, BoostStateFile& file) {
  BoostState& state = file.state;
  // Built apart so every game field of the ended boost reads as none afterwards, which is what
  // makes game_pid absent.
  BoostState ended;
  // Zero and an empty list rather than none mark that a boost has ended, even one that closed
  // nothing.
  ended.reopened = 0;
  ended.not_reopened.emplace();
  // Each closed path is tried once: with three closed and one failing, reopened is 2 and
  // not_reopened holds that one path.
  for (const auto& exe : state.closed) {
    if (reopen_program(context.launcher, exe))
      ++*ended.reopened;
    else
      ended.not_reopened->push_back(exe);
  }
  // Taken before the state is replaced, since the event still names the game.
  std::string game = state.game_name.value_or("");
  state = std::move(ended);
  // The in-memory state is already cleared when this runs; a save error is returned instead of the
  // event.
  TRY(save_boost_state(context.files, file));
  return BoostEvent{BoostEvent::Type::Ended, std::move(game), *state.reopened, *state.not_reopened};
}

std::optional<BoostEvent> boost_pass(BoostContext& context, Guarded<BoostConfig>& config,
                                     Guarded<BoostStateFile>& state, bool& timer_on, const BoostPassHooks& hooks) {
  // The config lock is held only for this copy, so it is never held together with the state lock
  // here.
  BoostConfig settings = *config.lock();
  if (hooks.settings_copied) hooks.settings_copied();
  std::optional<BoostEvent> event;
  bool boosting = false;
  {
    auto file = state.lock();
    // The enabled value recorded by set_boost_config wins over a copy that may predate it.
    settings.enabled = file->enabled.value_or(settings.enabled);
    auto snapshot = list_processes(context.processes);
    // While a boost runs the pass only checks whether its pid is still listed; it never starts a
    // second boost.
    if (auto pid = file->state.game_pid) {
      bool running =
          std::any_of(snapshot.begin(), snapshot.end(), [&](const RunningProcess& p) { return p.pid == *pid; });
      if (!running) {
        // An end whose save failed sends no event.
        if (auto ended = end_boost(context, *file)) event = std::move(*ended);
      }
    } else if (settings.enabled) {
      // The first process in snapshot order whose name is in the games list is boosted.
      auto game = std::find_if(snapshot.begin(), snapshot.end(),
                               [&](const RunningProcess& p) { return names_match(p.name, settings.games); });
      if (game != snapshot.end()) event = start_boost(context, *file, *game, snapshot, settings.close_apps);
    }
    // Read under the lock, after any start or end, to decide the timer request below.
    boosting = file->state.game_pid.has_value();
    // Others' requests come and go: what is in effect now, once the boost's own is made.
    if (boosting && timer_on) file->state.timer_during_ms = context.processes.timer_resolution_ms();
  }
  // Exactly one 1 ms request is outstanding while a boost is in progress.
  if (boosting != timer_on) {
    // The request is made after unlocking; the lock is retaken to record the resolution only if
    // the boost was not ended meanwhile.
    if (boosting) {
      // Velocis is behind the game now: without this, Windows 11 drops the request below.
      (void)context.processes.keep_timer_requests_when_hidden();
      context.processes.begin_timer_period(1);
      auto file = state.lock();
      if (file->state.game_pid) file->state.timer_during_ms = context.processes.timer_resolution_ms();
    } else {
      // Released once the boost is gone, matching the single begin made when it started.
      context.processes.end_timer_period(1);
    }
    // Updated only when the request actually changed, so a pass with nothing new makes no timer
    // call.
    timer_on = boosting;
  }
  return event;
}

Result<void> set_boost_config(BoostContext& context, std::string_view data_dir, Guarded<BoostConfig>& config,
                              Guarded<BoostStateFile>& state, BoostConfig next) {
  {
    // Under the state lock, so that no pass can boost again between the end and the switch.
    auto file = state.lock();
    // Only a running boost that the new config switches off is ended; its game's priority is
    // lowered first.
    if (auto pid = file->state.game_pid; pid && !next.enabled) {
      lower_game(context.processes, *pid);
      // When the end cannot be saved, the config file, the recorded enabled and the live config
      // all stay unchanged.
      TRY(end_boost(context, *file));
    }
    TRY(save_boost_config(context.files, data_dir, next));
    // Recorded only after the config file was written, so passes follow what is on disk.
    file->enabled = next.enabled;
  }
  *config.lock() = std::move(next);
  return {};
}

Json boost_snapshot(Guarded<BoostConfig>& config, Guarded<BoostStateFile>& state) {
  // Config lock first, then state, and both held while the copy is built.
  auto settings = config.lock();
  auto file = state.lock();
  return {{"config", to_json(*settings)}, {"state", to_json(file->state)}, {"launchers", launcher_processes_json()}};
}

Result<std::unique_ptr<BoostWatcher>> BoostWatcher::start(std::function<void()> pass,
                                                          std::chrono::milliseconds period) {
  // The constructor is private, so a watcher exists only through start; the heap object gives run
  // a stable this.
  std::unique_ptr<BoostWatcher> watcher(new BoostWatcher());
  try {
    watcher->thread_ = std::thread(&BoostWatcher::run, watcher.get(), std::move(pass), period);
  } catch (const std::system_error&) {
    // std::thread reports a refused thread as std::system_error; the half-made watcher is freed
    // with the unique_ptr.
    return fail("failed to spawn thread");
  }
  return watcher;
}

BoostWatcher::~BoostWatcher() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so run cannot test the flag and then miss this wake between test and
    // wait.
    stopping_ = true;
  }
  wake_.notify_all();
  // Joined before the members go, so run never touches a destroyed mutex or flag.
  if (thread_.joinable()) thread_.join();
}

void BoostWatcher::run(std::function<void()> pass, std::chrono::milliseconds period) {
  std::unique_lock lock(mutex_);
  // wait_for with a predicate returns true once stopping_ is set, ending the loop; a timeout
  // returns false and runs a pass, so the first one comes after one period.
  while (!wake_.wait_for(lock, period, [this] { return stopping_; })) {
    // Unlocked during the pass so the destructor can set the flag; a stop requested mid-pass takes
    // effect at the next wait.
    lock.unlock();
    // A failed pass is dropped; the next one tries again.
    try {
      pass();
    } catch (...) {
    }
    lock.lock();
  }
}

}  // namespace velocis
