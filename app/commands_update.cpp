#include "app/commands.h"
#include "app/wire.h"

namespace velocis {

namespace {

Result<UpdateService*> service(AppState& state) {
  if (!state.updates) return fail("this program has no updater");
  return state.updates.get();
}

Result<Json> update_check(AppState& state, const Args&) { return TRY(service(state))->check(state.platform); }

// One install at a time. A successful one stays "installing" until the program ends: the
// installer is running and is about to replace it.
Result<Json> update_install(AppState& state, const Args&) {
  auto* updates = TRY(service(state));
  if (state.update_installing.exchange(true)) return fail("an update is already being installed");
  auto installed = updates->install(state.platform, [&state](const Json& report) {
    if (state.events) state.events->emit(update_progress_event, report);
  });
  if (!installed) {
    state.update_installing = false;
    return fail(installed.error());
  }
  return Json(nullptr);
}

// As the updater writes it (its test compares).
Json update_found_sample() { return Json{{"version", ""}, {"notes", ""}, {"pub_date", ""}}; }

const Command commands[] = {
    {"update_check", Runs::Background, update_check, {}, {update_found_sample}},
    // Answered, a successful install ends this program: the installer is about to replace it.
    {"update_install", Runs::Background, update_install, {}, {}, true},
};

}  // namespace

std::span<const Command> update_commands() { return commands; }

}  // namespace velocis
