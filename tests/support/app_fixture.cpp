/*
 * Helpers for running the app against a simulated PC. `call_command` sends one command through
 * `dispatch` on an inline executor and returns its answer. `launch` opens the platform from a
 * simulation directory and builds the app state over it. `AppOnSim` relaunches that state, sends
 * commands and acts on the simulated world.
 */
#include "tests/support/app_fixture.h"

#include "tests/support/fakes/executor.h"

namespace velocis::testing {

Result<Json> call_command(AppState& state, std::string_view command, Json args) {
  fakes::InlineExecutor executor;
  // This placeholder is returned only if `dispatch` never calls back; with the inline executor the
  // callback runs before `dispatch` returns.
  Result<Json> answer = fail("no answer");
  dispatch(state, executor, command, std::move(args), [&](Result<Json> r) { answer = std::move(r); });
  return answer;
}

Result<std::unique_ptr<AppState>> launch(const std::filesystem::path& sim_dir, std::shared_ptr<EventSink> events,
                                         std::unique_ptr<UpdateService> updates) {
  auto platform = open_platform({sim_dir.string()});
  if (!platform) return fail(platform.error());
  return setup(std::move(*platform), std::move(events), std::move(updates));
}

void AppOnSim::start() {
  // The old state is released before a new one is launched over the same pc directory.
  state.reset();
  auto made = launch(pc.dir.path() / "pc", events);
  ASSERT_TRUE(made) << made.error();
  state = std::move(*made);
}

Result<Json> AppOnSim::call(std::string_view command, Json args) {
  return call_command(*state, command, std::move(args));
}

Json AppOnSim::world(std::string_view action, Json args) {
  auto done = state->platform.control->act(action, args);
  EXPECT_TRUE(done) << action << ": " << done.error();
  // On a failed action, a non-fatal test failure is recorded and an empty Json is returned.
  return done.value_or(Json());
}

}  // namespace velocis::testing
