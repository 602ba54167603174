#include "app/commands.h"

namespace velocis {

namespace {

template <const char* Name>
Result<Json> not_built(AppState&, const Json&) {
  return fail(std::string(Name) + " is not available yet");
}

constexpr char list_tweaks[] = "list_tweaks", preset_ids[] = "preset_ids", apply_tweaks[] = "apply_tweaks",
               enable_protection[] = "enable_protection", revert_tweak[] = "revert_tweak",
               revert_all[] = "revert_all", restore_points[] = "restore_points",
               create_restore_point[] = "create_restore_point", open_system_restore[] = "open_system_restore";

const Command commands[] = {
    {list_tweaks, Runs::Main, not_built<list_tweaks>},
    {preset_ids, Runs::Main, not_built<preset_ids>},
    {apply_tweaks, Runs::Background, not_built<apply_tweaks>},
    {enable_protection, Runs::Background, not_built<enable_protection>},
    {revert_tweak, Runs::Main, not_built<revert_tweak>},
    {revert_all, Runs::Main, not_built<revert_all>},
    {restore_points, Runs::Background, not_built<restore_points>},
    {create_restore_point, Runs::Background, not_built<create_restore_point>},
    {open_system_restore, Runs::Main, not_built<open_system_restore>},
};

}  // namespace

std::span<const Command> tweak_commands() { return commands; }

}  // namespace velocis
