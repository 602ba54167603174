// The work queue the window runs Background commands on.
#include <future>
#include <stdexcept>

#include <gtest/gtest.h>

#include "shell/webview2/workers.h"

namespace velocis {
namespace {

// A task that throws (a strict JSON writer meeting bytes that are not UTF-8, say) ends itself,
// not the program: the same threads serve what comes next.
TEST(WorkQueue, ATaskThatThrowsEndsOnlyItself) {
  for (unsigned threads : {1u, 3u}) {
    WorkQueue queue(threads);
    for (unsigned i = 0; i < threads; ++i) {
      queue.post([] { throw std::runtime_error("invalid UTF-8 byte"); });
      queue.post([] { throw 42; });
    }
    std::promise<int> after;
    auto result = after.get_future();
    queue.post([&] { after.set_value(7); });
    EXPECT_EQ(result.get(), 7) << threads;
  }
}

}  // namespace
}  // namespace velocis
