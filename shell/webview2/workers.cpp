/*
 * Runs posted tasks on a fixed set of worker threads that all take work from one mutex-guarded
 * deque. post appends a task and wakes one thread, and each thread loops in serve, taking tasks
 * from the front in the order posted. Because serve returns only once the deque is empty, tasks
 * already posted still run before the destructor's joins return.
 */
#include "shell/webview2/workers.h"

#include <cstdio>
#include <exception>

namespace velocis {

WorkQueue::WorkQueue(unsigned threads) {
  // Each thread captures this, so the queue must outlive its threads, which the destructor ensures
  // by joining them.
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { serve(); });
}

WorkQueue::~WorkQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WorkQueue::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  ready_.notify_one();
}

void WorkQueue::serve() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    // A task that throws ends itself only; the queue and the program go on.
    try {
      work();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "Velocis: a task failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "Velocis: a task failed\n");
    }
  }
}

}  // namespace velocis
