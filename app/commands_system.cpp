#include "app/commands.h"

namespace velocis {

namespace {

template <const char* Name>
Result<Json> not_built(AppState&, const Json&) {
  return fail(std::string(Name) + " is not available yet");
}

constexpr char system_scan[] = "system_scan", load_score[] = "load_score", detect_games[] = "detect_games",
               cleanup_scan[] = "cleanup_scan", cleanup_run[] = "cleanup_run", startup_list[] = "startup_list",
               startup_set[] = "startup_set", monitor_sample[] = "monitor_sample";

const Command commands[] = {
    {system_scan, Runs::Background, not_built<system_scan>},
    {load_score, Runs::Background, not_built<load_score>},
    {detect_games, Runs::Background, not_built<detect_games>},
    {cleanup_scan, Runs::Background, not_built<cleanup_scan>},
    {cleanup_run, Runs::Background, not_built<cleanup_run>},
    {startup_list, Runs::Background, not_built<startup_list>},
    {startup_set, Runs::Main, not_built<startup_set>},
    {monitor_sample, Runs::Background, not_built<monitor_sample>},
};

}  // namespace

std::span<const Command> system_commands() { return commands; }

}  // namespace velocis
