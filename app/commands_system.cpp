/*
 * Defines the system commands: a scan that also records the PC class for later presets, a load
 * score, game detection, cleanup measuring and deleting, startup listing and toggling, program
 * details and live monitor samples. Each handler reads arguments through Args, passes platform
 * seams to an engine call and converts the result to JSON. The table at the end gives each command
 * its thread and answer sample.
 */
#include "app/commands.h"

#include "engine/cleanup.h"
#include "engine/games.h"
#include "engine/load_score.h"
#include "engine/monitor.h"
#include "engine/scan.h"
#include "engine/startup.h"

namespace velocis {

namespace {

Result<std::vector<CleanupCategory>> read_categories(const Json& value) {
  return read_list(value, read_cleanup_category, EntryNames::Omitted);
}

Result<Json> system_scan(AppState& state, const Args&) {
  auto scan = scan_system(*state.platform.system_info, *state.platform.registry);
  *state.pc_class.lock() = scan.pc_class;
  return to_json(scan);
}

Result<Json> load_score_command(AppState& state, const Args&) {
  return to_json(load_score(*state.platform.system_info, *state.platform.registry));
}

Result<Json> detect_games(AppState& state, const Args&) {
  // Steam and Roblox are found in the desktop user's hive and folders: without them the list
  // would be short and look complete.
  auto user = state.platform.environment->desktop_user_folder(KnownFolder::LocalAppData);
  // Only the no-desktop-user error stops the command. Any other failure to find the folder still
  // goes on to detection.
  if (!user && user.error().code == win_error::no_desktop_user) return fail(user.error());
  SystemRegistryAccess registry(*state.platform.registry);
  return write_list(detect_installed_games(registry, *state.platform.files, *state.platform.environment));
}

Result<Json> cleanup_scan(AppState& state, const Args& args) {
  auto category = TRY(args.get("category", read_cleanup_category));
  auto& p = state.platform;
  // A span over the single category, measured only. The answer is the first report returned.
  auto reports = clean_categories(std::span(&category, 1), Measure::Only, *p.files, *p.environment, *p.processes);
  return to_json(reports.front());
}

Result<Json> cleanup_run(AppState& state, const Args& args) {
  auto categories = TRY(args.get("categories", read_categories));
  auto& p = state.platform;
  // The same engine call as cleanup_scan, but the files are deleted, and one report per category
  // is listed.
  return write_list(clean_categories(categories, Measure::AndDelete, *p.files, *p.environment, *p.processes));
}

Result<Json> startup_list(AppState& state, const Args&) {
  SystemRegistryAccess registry(*state.platform.registry);
  return write_list(TRY(list_startup_items(registry, *state.platform.environment, *state.platform.files)));
}

Result<Json> startup_set(AppState& state, const Args& args) {
  auto source = TRY(args.get("source", read_startup_source));
  auto name = TRY(args.get("name", read_string));
  auto enabled = TRY(args.get("enabled", read_bool));
  SystemRegistryAccess registry(*state.platform.registry);
  auto& p = state.platform;
  // Any engine failure is passed to the page through TRY. Otherwise the answer is null.
  TRY(set_startup_enabled(registry, *p.processes, *p.environment, *p.files, source, name, enabled));
  return Json();
}

Result<std::vector<std::string>> read_commands(const Json& value) { return read_list(value, read_string); }

// One answer per command, in order; a program that cannot be read is an answer, not an error.
// The startup list is read afresh: what the page last saw may be gone, and it holds nothing
// that this process could trust.
Result<Json> program_details_command(AppState& state, const Args& args) {
  auto commands = TRY(args.get("commands", read_commands));
  SystemRegistryAccess registry(*state.platform.registry);
  return write_list(
      TRY(startup_program_details(registry, *state.platform.environment, *state.platform.files, commands)));
}

Result<Json> monitor_sample(AppState& state, const Args&) {
  // Background calls can overlap, so a second sample waits here until the first one finishes with
  // the sampler.
  auto sampler = state.monitor.lock();  // held for the whole sample
  return to_json(take_sample(*sampler));
}

constexpr Argument cleanup_scan_args[] = {{"category", "CleanupCategory"}};
constexpr Argument cleanup_run_args[] = {{"categories", "list of CleanupCategory"}};
constexpr Argument startup_set_args[] = {{"source", "StartupSource"}, {"name", "string"}, {"enabled", "bool"}};
constexpr Argument program_details_args[] = {{"commands", "list of string"}};

constexpr std::string_view startup_item_optional[] = {"command_unreadable"};

// Every command runs in the background except startup_set, which runs on the interface thread. The
// samples are lists of one default item or default records.
const Command commands[] = {
    {"system_scan", Runs::Background, system_scan, {}, {[] { return to_json(SystemScan{}); }}},
    {"load_score", Runs::Background, load_score_command, {}, {[] { return to_json(LoadScore{}); }}},
    {"detect_games", Runs::Background, detect_games, {}, {[] { return write_list(std::vector<GameInfo>(1)); }}},
    {"cleanup_scan", Runs::Background, cleanup_scan, cleanup_scan_args, {[] { return to_json(CleanupReport{}); }}},
    {"cleanup_run", Runs::Background, cleanup_run, cleanup_run_args, {[] {
       return write_list(std::vector<CleanupReport>(1));
     }}},
    {"startup_list",
     Runs::Background,
     startup_list,
     {},
     {[] { return write_list(std::vector<StartupItem>(1)); }, startup_item_optional}},
    {"startup_set", Runs::Main, startup_set, startup_set_args},
    {"program_details", Runs::Background, program_details_command, program_details_args, {[] {
       return write_list(std::vector<ProgramDetails>(1));
     }}},
    {"monitor_sample", Runs::Background, monitor_sample, {}, {[] { return to_json(MonitorSample{}); }}},
};

}  // namespace

std::span<const Command> system_commands() { return commands; }

}  // namespace velocis
