#include "app/commands.h"

#include "engine/restore.h"
#include "engine/tweaks.h"

namespace velocis {

namespace {

Result<Preset> read_preset(const Json& value) { return read_enum<Preset>(value, preset_names); }

// Restore points touch the registry outside the tweak store; RegistryAccess holds no state.
RestoreStatus make_point(AppState& state, std::string_view description) {
  ++state.restore_points_in_progress;
  struct Done {
    std::atomic<int>& count;
    ~Done() { --count; }
  } done{state.restore_points_in_progress};
  SystemRegistryAccess registry(*state.platform.registry);
  return make_restore_point(registry, *state.runner, *state.platform.files, *state.platform.environment, description);
}

Result<Json> list_tweaks_command(AppState& state, const Json&) {
  Json rows = Json::array();
  for (const auto& row : list_tweaks(state.store)) rows.push_back(to_json(row));
  return rows;
}

Result<Json> preset_ids_command(AppState& state, const Json& args) {
  auto preset = TRY(arg(args, "preset_ids", "preset", read_preset));
  auto pc_class = *state.pc_class.lock();
  return Json(preset_ids(preset, pc_class));
}

Result<Json> apply_tweaks_command(AppState& state, const Json& args) {
  auto ids = TRY(arg(args, "apply_tweaks", "ids", read_string_list));
  auto skip_restore = TRY(arg(args, "apply_tweaks", "skipRestore", read_bool));
  auto result = apply_tweaks(
      state.store, state.restore_point_made, [&] { return make_point(state, restore_description_before_optimizing); },
      ids, skip_restore);
  return to_json(result);
}

Result<Json> enable_protection_command(AppState& state, const Json&) {
  TRY(enable_system_protection(*state.runner));
  return Json();
}

Result<Json> revert_tweak_command(AppState& state, const Json& args) {
  auto id = TRY(arg(args, "revert_tweak", "id", read_string));
  TRY(revert_tweak(state.store, id));
  return Json();
}

Result<Json> revert_all_command(AppState& state, const Json&) {
  TRY(revert_all(state.store));
  return Json();
}

Result<Json> reapply_tweak_command(AppState& state, const Json& args) {
  auto id = TRY(arg(args, "reapply_tweak", "id", read_string));
  TRY(reapply_tweak(state.store, id));
  return Json();
}

Result<Json> restore_points_command(AppState& state, const Json&) {
  Json points = Json::array();
  for (const auto& point : TRY(list_restore_points(*state.runner))) points.push_back(to_json(point));
  return points;
}

Result<Json> create_restore_point_command(AppState& state, const Json&) {
  return to_json(make_point(state, restore_description_manual));
}

Result<Json> open_system_restore_command(AppState& state, const Json&) {
  TRY(open_system_restore(*state.platform.launcher));
  return Json();
}

const Command commands[] = {
    {"list_tweaks", Runs::Main, list_tweaks_command},
    {"preset_ids", Runs::Main, preset_ids_command},
    {"apply_tweaks", Runs::Background, apply_tweaks_command},
    {"enable_protection", Runs::Background, enable_protection_command},
    {"revert_tweak", Runs::Main, revert_tweak_command},
    {"revert_all", Runs::Main, revert_all_command},
    {"restore_points", Runs::Background, restore_points_command},
    {"create_restore_point", Runs::Background, create_restore_point_command},
    {"open_system_restore", Runs::Main, open_system_restore_command},
    {"reapply_tweak", Runs::Background, reapply_tweak_command},
};

}  // namespace

std::span<const Command> tweak_commands() { return commands; }

}  // namespace velocis
