// The updater's two commands over a scripted service: the events they send, the one install at
// a time, and a program without an updater.
#include <gtest/gtest.h>

#include "app/commands.h"
#include "tests/support/app_fixture.h"
#include "tests/support/fakes/events.h"
#include "tests/support/fakes/updates.h"

namespace velocis {
namespace {

using fakes::RecordedEvents;

TEST(UpdateCommands, AProgramWithoutAnUpdaterSaysSo) {
  AppState state;
  EXPECT_EQ(testing::call_command(state, "update_check").error(), "this program has no updater");
  EXPECT_EQ(testing::call_command(state, "update_install").error(), "this program has no updater");
}

// A failed install may be tried again; a successful one leaves the program installing until it
// ends, so another is refused.
TEST(UpdateCommands, InstallsOneAtATimeReportingEachChunkAsAnEvent) {
  AppState state;
  auto events = std::make_shared<RecordedEvents>();
  state.events = events;
  auto updates = std::make_unique<fakes::FakeUpdates>();
  updates->outcomes = {fail("the network went away"), {}};
  state.updates = std::move(updates);
  EXPECT_EQ(testing::call_command(state, "update_check").value(), (Json{{"version", "0.5.0"}}));
  EXPECT_EQ(testing::call_command(state, "update_install").error(), "the network went away");
  EXPECT_EQ(testing::call_command(state, "update_install").value(), Json(nullptr));
  EXPECT_EQ(testing::call_command(state, "update_install").error(), "an update is already being installed");
  const Json report = {{"event", "update-progress"}, {"payload", {{"event", "Progress"}, {"chunk_length", 7}}}};
  EXPECT_EQ(events->take(), (std::vector<Json>{report, report}));
}

}  // namespace
}  // namespace velocis
