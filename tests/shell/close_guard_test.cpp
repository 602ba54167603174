#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/webview2/close_guard.h"
#include "tests/support/app_fixture.h"
#include "tests/support/fakes/events.h"
#include "tests/support/sim_fixture.h"

namespace velocis {
namespace {

// Closing the window while Windows makes a restore point waits for it, tells the page once,
// and closes when the count of creations is back to 0.
TEST(CloseGuard, WaitsForARestorePointAndTellsThePageOnce) {
  testing::TempDir dir;
  auto events = std::make_shared<fakes::RecordedEvents>();
  auto state = testing::launch(dir.path() / "pc", events);
  ASSERT_TRUE(state) << state.error();
  AppState& app = **state;
  auto guard = restore_point_close_guard(app);

  EXPECT_EQ(guard.requested(), CloseGuard::Step::Close);  // nothing in progress
  EXPECT_THAT(events->take(), ::testing::IsEmpty());

  ++app.restore_points_in_progress;
  EXPECT_EQ(guard.requested(), CloseGuard::Step::Wait);
  EXPECT_EQ(guard.requested(), CloseGuard::Step::Wait);  // clicked again
  EXPECT_FALSE(guard.may_close_now());
  EXPECT_THAT(events->take(),
              ::testing::ElementsAre(Json{{"event", "closing"}, {"payload", {{"waiting_for", "restore_point"}}}}));
  EXPECT_TRUE(guard.waiting());

  --app.restore_points_in_progress;
  EXPECT_TRUE(guard.may_close_now());
}

}  // namespace
}  // namespace velocis
