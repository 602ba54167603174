// The HTTP client in memory: answers from a map of address -> body, in chunks of 100 bytes,
// and records what was asked. Once held, it holds every request until released and then fails
// it: a download that is still running when the test looks.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http_client.h"

namespace velocis::fakes {

class FakeHttp final : public HttpClient {
 public:
  std::map<std::string, std::string> bodies;
  std::vector<std::string> asked;

  Result<void> get(std::string_view url, const std::function<void(const HttpHead&)>& on_head,
                   const std::function<Result<void>(std::string_view)>& on_chunk) override {
    std::string body;
    {
      std::unique_lock lock(mutex_);
      asked.emplace_back(url);
      changed_.notify_all();
      if (held_) {
        changed_.wait(lock, [&] { return released_; });
        return fail("the network went away");
      }
      auto found = bodies.find(std::string(url));
      if (found == bodies.end()) return fail("the server answered HTTP 404 for " + std::string(url));
      body = found->second;
    }
    on_head({200, body.size()});
    for (std::size_t at = 0; at < body.size(); at += 100) TRY(on_chunk(std::string_view(body).substr(at, 100)));
    return {};
  }

  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void wait_for_request() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !asked.empty(); });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

}  // namespace velocis::fakes
