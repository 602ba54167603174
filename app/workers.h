#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/commands.h"

namespace velocis {

// A queue of work served by a fixed set of threads. One thread stands for the window's
// interface thread; several make the background pool.
class WorkQueue {
 public:
  explicit WorkQueue(unsigned threads);
  ~WorkQueue();
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  void post(std::function<void()> work);

 private:
  void serve();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Main commands one at a time on one thread; Background commands on a pool.
class ShellExecutor final : public Executor {
 public:
  ShellExecutor() : main_(1), background_(8) {}
  void on_main(std::function<void()> work) override { main_.post(std::move(work)); }
  void on_background(std::function<void()> work) override { background_.post(std::move(work)); }

 private:
  WorkQueue main_;
  WorkQueue background_;
};

}  // namespace velocis
