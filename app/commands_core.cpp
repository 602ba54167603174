/*
 * Holds the core command, is_admin, which answers whether this process runs elevated. Its sample
 * answer is false.
 */
#include "app/commands.h"

namespace velocis {

namespace {

Result<Json> is_admin(AppState& state, const Args&) { return Json(state.platform.processes->is_elevated()); }

const Command commands[] = {
    {"is_admin", Runs::Main, is_admin, {}, {[] { return Json(false); }}},
};

}  // namespace

std::span<const Command> core_commands() { return commands; }

}  // namespace velocis
