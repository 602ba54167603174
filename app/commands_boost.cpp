#include "app/boost_watcher.h"
#include "app/commands.h"
#include "engine/fps.h"
#include "engine/processes.h"

namespace velocis {

namespace {

FpsContext fps_context(AppState& state) {
  return {*state.platform.processes,
          *state.platform.environment,
          *state.platform.files,
          *state.runner,
          state.data_dir,
          state.fps_running,
          state.fps_history};
}

Json history_json(const std::vector<FpsRecord>& history) {
  Json list = Json::array();
  for (const auto& record : history) list.push_back(to_json(record));
  return list;
}

Result<Json> boost_get(AppState& state, const Json&) { return boost_snapshot(state.boost_config, state.boost_state); }

Result<Json> boost_set(AppState& state, const Json& args) {
  auto config = TRY(arg(args, "boost_set", "config", boost_config_from_json));
  auto context = boost_context(state);
  TRY(set_boost_config(context, state.data_dir, state.boost_config, state.boost_state, std::move(config)));
  return Json();
}

Result<Json> running_apps(AppState& state, const Json&) {
  Json names = Json::array();
  auto windows = state.platform.environment->known_folder(KnownFolder::Windows);
  for (auto& name : running_app_names(*state.platform.processes, windows.value_or("")))
    names.push_back(std::move(name));
  return names;
}

Result<Json> fps_record(AppState& state, const Json& args) {
  auto game = TRY(arg(args, "fps_record", "game", read_string));
  auto seconds = TRY(arg(args, "fps_record", "seconds", read_u32));
  auto label = TRY(arg(args, "fps_record", "label", read_string));
  auto context = fps_context(state);
  return to_json(TRY(velocis::fps_record(context, game, seconds, label)));
}

Result<Json> fps_history(AppState& state, const Json&) {
  auto context = fps_context(state);
  return history_json(velocis::fps_history(context));
}

Result<Json> fps_delete(AppState& state, const Json& args) {
  auto id = TRY(arg(args, "fps_delete", "id", read_u64));
  auto context = fps_context(state);
  TRY(velocis::fps_delete(context, id));
  return Json();
}

const Command commands[] = {
    {"boost_get", Runs::Main, boost_get},
    {"boost_set", Runs::Main, boost_set},
    {"running_apps", Runs::Background, running_apps},
    {"fps_record", Runs::Background, fps_record},
    {"fps_history", Runs::Main, fps_history},
    {"fps_delete", Runs::Main, fps_delete},
};

}  // namespace

std::span<const Command> boost_commands() { return commands; }

}  // namespace velocis
