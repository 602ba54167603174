/*
 * Defines the tweak and restore-point commands over the shared snapshot store, the PC class from
 * the last scan and the hidden command runner. apply_tweaks passes a callback that makes a restore
 * point whenever the engine calls it. make_point counts each point in progress so that the window
 * can wait for them before closing.
 */
#include "app/commands.h"

#include "engine/restore.h"
#include "engine/tweaks.h"

namespace velocis {

namespace {

Result<Preset> read_preset(const Json& value) { return read_enum<Preset>(value, preset_names); }

// Restore points touch the registry outside the tweak store; RegistryAccess holds no state.
RestoreStatus make_point(AppState& state, std::string_view description) {
  // The count rises before any registry work, so a close request made during creation sees it.
  ++state.restore_points_in_progress;
  // The guard's destructor lowers the count on every exit, including a throw, so the count cannot
  // stay raised.
  struct Done {
    std::atomic<int>& count;
    ~Done() { --count; }
  } done{state.restore_points_in_progress};
  SystemRegistryAccess registry(*state.platform.registry);
  return make_restore_point(registry, *state.runner, *state.platform.files, *state.platform.environment, description);
}

Result<Json> list_tweaks_command(AppState& state, const Args&) { return write_list(list_tweaks(state.store)); }

Result<Json> preset_ids_command(AppState& state, const Args& args) {
  auto preset = TRY(args.get("preset", read_preset));
  // The optional is copied under the lock, and the lock is released before preset_ids runs. Before
  // any scan it is empty.
  auto pc_class = *state.pc_class.lock();
  return Json(preset_ids(preset, pc_class));
}

Result<Json> apply_tweaks_command(AppState& state, const Args& args) {
  auto ids = TRY(args.get("ids", read_string_list));
  // skipRestore is required, so the page must always say whether a point may be skipped.
  auto skip_restore = TRY(args.get("skipRestore", read_bool));
  // The lambda captures state by reference and runs only inside this call, while apply_tweaks uses
  // the store and the restore_point_made flag.
  auto result = apply_tweaks(
      state.store, state.restore_point_made, [&] { return make_point(state, restore_description_before_optimizing); },
      ids, skip_restore);
  return to_json(result);
}

Result<Json> enable_protection_command(AppState& state, const Args&) {
  TRY(enable_system_protection(*state.runner));
  return Json();
}

Result<Json> revert_tweak_command(AppState& state, const Args& args) {
  auto id = TRY(args.get("id", read_string));
  TRY(revert_tweak(state.store, id));
  return Json();
}

Result<Json> revert_all_command(AppState& state, const Args&) {
  TRY(revert_all(state.store));
  return Json();
}

Result<Json> reapply_tweak_command(AppState& state, const Args& args) {
  auto id = TRY(args.get("id", read_string));
  TRY(reapply_tweak(state.store, id));
  return Json();
}

Result<Json> restore_points_command(AppState& state, const Args&) {
  return write_list(TRY(list_restore_points(*state.runner)));
}

Result<Json> create_restore_point_command(AppState& state, const Args&) {
  // The manual point goes through the same counter as one made before optimizing.
  return to_json(make_point(state, restore_description_manual));
}

Result<Json> open_system_restore_command(AppState& state, const Args&) {
  TRY(open_system_restore(*state.platform.launcher));
  return Json();
}

constexpr Argument preset_ids_args[] = {{"preset", "Preset"}};
constexpr Argument apply_tweaks_args[] = {{"ids", "list of string"}, {"skipRestore", "bool"}};
constexpr Argument tweak_id_arg[] = {{"id", "string"}};

// Keys that a RestoreStatus answer may leave out.
constexpr std::string_view restore_status_optional[] = {"note", "detail", "no_point"};
constexpr Shape tweak_rows = {[] { return write_list(std::vector<TweakStatus>(1)); }};
constexpr Shape restore_status = {[] { return to_json(RestoreStatus{}); }, restore_status_optional};

// apply_tweaks, enable_protection, restore_points, create_restore_point and reapply_tweak run on
// the worker pool. The rest run on the interface thread.
const Command commands[] = {
    {"list_tweaks", Runs::Main, list_tweaks_command, {}, tweak_rows},
    {"preset_ids", Runs::Main, preset_ids_command, preset_ids_args, {[] { return Json({""}); }}},
    {"apply_tweaks", Runs::Background, apply_tweaks_command, apply_tweaks_args, {[] {
       return to_json(ApplyResult{});
     }}},
    {"enable_protection", Runs::Background, enable_protection_command},
    {"revert_tweak", Runs::Main, revert_tweak_command, tweak_id_arg},
    {"revert_all", Runs::Main, revert_all_command},
    {"restore_points", Runs::Background, restore_points_command, {}, {[] {
       return write_list(std::vector<RestorePoint>(1));
     }}},
    {"create_restore_point", Runs::Background, create_restore_point_command, {}, restore_status},
    {"open_system_restore", Runs::Main, open_system_restore_command},
    {"reapply_tweak", Runs::Background, reapply_tweak_command, tweak_id_arg},
};

}  // namespace

std::span<const Command> tweak_commands() { return commands; }

}  // namespace velocis
