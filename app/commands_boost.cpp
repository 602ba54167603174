/*
 * Defines the boost and FPS-test commands. Each handler reads its arguments through Args, builds a
 * context from the shared state, calls the engine and converts the result to JSON. The argument
 * tables and answer samples below feed the table that boost_commands returns. Each sample builds a
 * default value of its answer type, and the optional-name lists mark keys an answer may leave out.
 */
#include "app/boost_watcher.h"
#include "app/commands.h"
#include "engine/fps.h"
#include "engine/fps_stats.h"
#include "engine/processes.h"

namespace velocis {

namespace {

// The context refers to the platform seams and to the running flag and history mutex in state, so
// it is built per call and must not outlive the state.
FpsContext fps_context(AppState& state) {
  return {*state.platform.processes,
          *state.platform.environment,
          *state.platform.files,
          *state.runner,
          state.data_dir,
          state.fps_running,
          state.fps_history};
}

Result<Json> boost_get(AppState& state, const Args&) { return boost_snapshot(state.boost_config, state.boost_state); }

Result<Json> boost_set(AppState& state, const Args& args) {
  auto config = TRY(args.get("config", boost_config_from_json));
  // The guarded config and state are both passed; by the rule in AppState, they may only be locked
  // in that order.
  auto context = boost_context(state);
  TRY(set_boost_config(context, state.data_dir, state.boost_config, state.boost_state, std::move(config)));
  return Json();
}

Result<Json> running_apps(AppState& state, const Args&) {
  auto windows = state.platform.environment->known_folder(KnownFolder::Windows);
  // When the Windows folder is unknown, an empty path is passed instead.
  return Json(running_app_names(*state.platform.processes, windows.value_or("")));
}

Result<std::vector<std::uint64_t>> read_ids(const Json& value) { return read_list(value, read_u64); }

Result<Json> fps_record(AppState& state, const Args& args) {
  auto game = TRY(args.get("game", read_string));
  auto seconds = TRY(args.get("seconds", read_u32));
  auto label = TRY(args.get("label", read_string));
  auto series = TRY(args.optional("series", fps_series_run_from_json));
  auto context = fps_context(state);
  // TRY unwraps the record before conversion. The engine call may set damaged_kept_as on the
  // context, and that is added as an extra key listed in recorded_optional.
  auto answer = to_json(TRY(velocis::fps_record(context, game, seconds, label, series)));
  if (context.damaged_kept_as) answer["damaged_kept_as"] = *context.damaged_kept_as;
  return answer;
}

Result<Json> fps_history(AppState& state, const Args&) {
  auto context = fps_context(state);
  return write_list(velocis::fps_history(context));
}

Result<Json> fps_delete(AppState& state, const Args& args) {
  auto id = TRY(args.get("id", read_u64));
  // An absent or null series deletes a single test.
  auto series = TRY(args.optional("series", read_bool)).value_or(false);
  auto context = fps_context(state);
  TRY(velocis::fps_delete(context, id, series ? FpsDelete::Series : FpsDelete::Test));
  return Json();
}

Result<Json> fps_compare(AppState& state, const Args& args) {
  auto baseline = TRY(args.get("baseline", read_ids));
  auto after = TRY(args.get("after", read_ids));
  // Outliers are kept unless the page asks otherwise.
  auto leave_out = TRY(args.optional("leaveOutOutliers", read_bool)).value_or(false);
  auto context = fps_context(state);
  return to_json(TRY(velocis::fps_compare(context, baseline, after, leave_out)));
}

Result<Json> fps_pending(AppState& state, const Args&) {
  auto pending = load_fps_pending(*state.platform.files, state.data_dir);
  // When nothing is saved, the answer is JSON null.
  return pending ? to_json(*pending) : Json();
}

Result<Json> fps_pending_set(AppState& state, const Args& args) {
  // An absent or null pending is passed on as an empty optional.
  auto pending = TRY(args.optional("pending", fps_pending_from_json));
  TRY(save_fps_pending(*state.platform.files, state.data_dir, pending));
  return Json();
}

// Every frame time of a test in the history, or null when none is kept.
Result<Json> fps_frames(AppState& state, const Args& args) {
  auto id = TRY(args.get("id", read_u64));
  auto context = fps_context(state);
  auto frames = velocis::fps_frames(context, id);
  return frames ? Json(*frames) : Json();
}

// Which of the named games run now: every process counts, unlike running_apps.
Result<Json> running_games(AppState& state, const Args& args) {
  auto names = TRY(args.get("names", read_string_list));
  return Json(running_among(*state.platform.processes, names));
}

// Writes a test's CSV where the user chose in the save dialog this process shows itself: the
// page names the test only, never the path or the bytes. {"saved": path} or {"saved": null} when
// the user cancelled; a host with no dialog answers the text for the page to download instead,
// {"saved": null, "download": {"name", "text"}}.
Json export_answer() { return Json{{"saved", nullptr}}; }

Result<Json> fps_export(AppState& state, const Args& args) {
  auto id = TRY(args.get("id", read_u64));
  auto context = fps_context(state);
  auto exported = TRY(velocis::fps_export(context, id));
  auto& files = *state.platform.files;
  auto choice = files.choose_save_path(exported.file_name);
  // Failing to show the dialog is an error. A user who cancels is not.
  if (!choice) return fail("The save dialog could not be shown: " + os_error_text(choice.error()));
  Json answer = export_answer();
  switch (choice->answer) {
    case SaveChoice::Chosen:
      // A failed write reports the chosen path together with the OS text.
      if (auto written = files.write_file(choice->path, exported.csv); !written)
        return fail(choice->path + " could not be written: " + os_error_text(written.error()));
      answer["saved"] = choice->path;
      break;
    case SaveChoice::Cancelled: break;
    // With no dialog, the CSV travels in the answer for the page to download, and saved stays
    // null.
    case SaveChoice::NoDialog: answer["download"] = Json{{"name", exported.file_name}, {"text", exported.csv}}; break;
  }
  return answer;
}

constexpr Argument boost_set_args[] = {{"config", "BoostConfig"}};
constexpr Argument fps_record_args[] = {
    {"game", "string"}, {"seconds", "u32"}, {"label", "string"}, {"series", "FpsSeriesRun", Presence::Optional}};
constexpr Argument fps_delete_args[] = {{"id", "u64"}, {"series", "bool", Presence::Optional}};
constexpr Argument fps_compare_args[] = {
    {"baseline", "list of u64"}, {"after", "list of u64"}, {"leaveOutOutliers", "bool", Presence::Optional}};
constexpr Argument fps_pending_set_args[] = {{"pending", "FpsPending", Presence::Optional}};
constexpr Argument id_arg[] = {{"id", "u64"}};
constexpr Argument running_games_args[] = {{"names", "list of string"}};

// Built from default-constructed config and state, so the sample has the shape of boost_get's
// answer without touching disk.
Json boost_sample() {
  Guarded<BoostConfig> config;
  Guarded<BoostStateFile> state;
  return boost_snapshot(config, state);
}
constexpr std::string_view record_optional[] = {"series"};
constexpr std::string_view recorded_optional[] = {"damaged_kept_as", "series"};
constexpr std::string_view exported_optional[] = {"download"};
// A list holding one empty string, the sample for both running_apps and running_games.
constexpr Shape names = {[] { return Json({""}); }};

// Main entries run one at a time on the interface thread; Background ones run on the worker pool.
// Entries without an answer shape send an empty answer sample.
const Command commands[] = {
    {"boost_get", Runs::Main, boost_get, {}, {boost_sample}},
    {"boost_set", Runs::Main, boost_set, boost_set_args},
    {"running_apps", Runs::Background, running_apps, {}, names},
    {"fps_record",
     Runs::Background,
     fps_record,
     fps_record_args,
     {[] { return to_json(FpsRecord{}); }, recorded_optional}},
    {"fps_history",
     Runs::Main,
     fps_history,
     {},
     {[] { return write_list(std::vector<FpsRecord>(1)); }, record_optional}},
    {"fps_delete", Runs::Main, fps_delete, fps_delete_args},
    {"fps_compare", Runs::Main, fps_compare, fps_compare_args, {[] { return to_json(FpsComparison{}); }}},
    {"fps_pending", Runs::Main, fps_pending, {}, {[] { return to_json(FpsPending{}); }}},
    {"fps_pending_set", Runs::Main, fps_pending_set, fps_pending_set_args},
    {"fps_frames", Runs::Main, fps_frames, id_arg, {[] { return Json({0.0}); }}},
    {"running_games", Runs::Background, running_games, running_games_args, names},
    // Background: the save dialog must not run inside the web view's message handler.
    {"fps_export", Runs::Background, fps_export, id_arg, {export_answer, exported_optional}},
};

}  // namespace

std::span<const Command> boost_commands() { return commands; }

}  // namespace velocis
