// Stopping the dev host while a command is still running: the host, and the state the command
// answers through, stay until it ends (the sanitizer build finds any use after they went).
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/dev_host_fixture.h"

namespace velocis {
namespace {

// update_check (a Background command) held until the test lets it go.
class HeldCheck final : public UpdateService {
 public:
  Result<Json> check(Platform&) override {
    std::unique_lock lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [this] { return released; });
    return Json(nullptr);
  }
  Result<void> install(Platform&, const std::function<void(const Json&)>&) override { return {}; }

  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false, released = false, host_gone = false;
};

class DevHostShutdown : public testing::DevHostFixture {
 protected:
  void SetUp() override {
    launch();
    auto owned = std::make_unique<HeldCheck>();
    held = owned.get();
    state->updates = std::move(owned);
    serve();
  }
  HeldCheck* held = nullptr;
};

TEST_F(DevHostShutdown, TheHostOutlivesACommandStillRunningWhenItStops) {
  std::thread page([&] { post("/invoke/update_check"); });
  {
    std::unique_lock lock(held->mutex);
    held->changed.wait(lock, [&] { return held->entered; });
  }
  std::thread closer([&] {
    host->stop();
    server.join();
    host.reset();
    std::lock_guard lock(held->mutex);
    held->host_gone = true;
    held->changed.notify_all();
  });
  bool gone_while_running;
  {
    // The host must still be there however long the command takes: a host that gave up on
    // its connections after a few seconds shows here (and then uses freed memory).
    std::unique_lock lock(held->mutex);
    gone_while_running = held->changed.wait_for(lock, std::chrono::seconds(8), [&] { return held->host_gone; });
    held->released = true;
    held->changed.notify_all();
  }
  closer.join();
  page.join();
  EXPECT_FALSE(gone_while_running);
  EXPECT_TRUE(held->host_gone);
}

}  // namespace
}  // namespace velocis
