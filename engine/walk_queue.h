#pragma once

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace velocis {

// How many threads a folder walk uses: the processors there are, up to eight.
inline unsigned walk_threads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

// A folder walk split across a few threads. Each thread walks a folder depth first itself and
// hands a subfolder to the queue only while the queue holds fewer than one per thread, so that
// an idle thread finds work and the folders held open at once stay few (each thread's own path
// down the tree, and the short queue). With one thread it is the plain recursive walk.
// `walk(worker, folder, queue)` runs on thread number `worker` (0 is the caller's); whatever it
// gathers, it keeps per worker, for the caller to merge in a fixed order afterwards.
template <class Folder>
class WalkQueue {
 public:
  explicit WalkQueue(unsigned threads) : threads_(std::max(threads, 1u)) {}

  // Takes the folder (moved from) for another thread, or leaves it to the caller: false.
  bool share(Folder& folder) {
    if (threads_ == 1) return false;
    std::lock_guard lock(mutex_);
    if (folders_.size() >= threads_ || idle_ == 0) return false;
    folders_.push_back(std::move(folder));
    ready_.notify_one();
    return true;
  }

  // Walks `first` and everything shared meanwhile; returns when all threads are done. The
  // first exception a walk threw is thrown again here, after every thread has ended.
  template <class Walk>
  void run(Folder first, Walk walk) {
    std::vector<Folder> firsts;
    firsts.push_back(std::move(first));
    run(std::move(firsts), std::move(walk));
  }

  // The same over several trees at once, taken in order: one set of threads for all of them.
  template <class Walk>
  void run(std::vector<Folder> firsts, Walk walk) {
    if (firsts.empty()) return;
    for (auto& first : firsts) folders_.push_back(std::move(first));
    std::vector<std::thread> pool;
    for (unsigned worker = 1; worker < threads_; ++worker) pool.emplace_back([&, worker] { work(worker, walk); });
    work(0, walk);
    for (auto& thread : pool) thread.join();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  template <class Walk>
  void work(unsigned worker, Walk& walk) {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      // Done when every thread waits and nothing is left: no walk is under way to share more.
      ready_.wait(lock, [&] { return !folders_.empty() || idle_ == threads_; });
      if (folders_.empty()) {
        ready_.notify_all();
        return;
      }
      --idle_;
      Folder folder = std::move(folders_.front());
      folders_.pop_front();
      lock.unlock();
      try {
        walk(worker, std::move(folder), *this);
      } catch (...) {
        std::lock_guard failed(mutex_);
        if (!failure_) failure_ = std::current_exception();
      }
      lock.lock();
    }
  }

  const unsigned threads_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Folder> folders_;
  unsigned idle_ = 0;  // threads waiting for a folder
  std::exception_ptr failure_;
};

}  // namespace velocis
