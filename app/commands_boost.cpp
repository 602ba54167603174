#include "app/commands.h"

namespace velocis {

namespace {

template <const char* Name>
Result<Json> not_built(AppState&, const Json&) {
  return fail(std::string(Name) + " is not available yet");
}

constexpr char boost_get[] = "boost_get", boost_set[] = "boost_set", running_apps[] = "running_apps",
               fps_record[] = "fps_record", fps_history[] = "fps_history", fps_delete[] = "fps_delete";

const Command commands[] = {
    {boost_get, Runs::Main, not_built<boost_get>},
    {boost_set, Runs::Main, not_built<boost_set>},
    {running_apps, Runs::Background, not_built<running_apps>},
    {fps_record, Runs::Background, not_built<fps_record>},
    {fps_history, Runs::Main, not_built<fps_history>},
    {fps_delete, Runs::Main, not_built<fps_delete>},
};

}  // namespace

std::span<const Command> boost_commands() { return commands; }

}  // namespace velocis
