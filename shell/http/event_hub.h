#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/events.h"

namespace velocis {

// Fans events out to every open event stream. A slow reader's backlog is bounded, so a
// stalled page cannot make the process grow.
class EventHub final : public EventSink {
 public:
  struct Subscriber {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::string> pending;  // text/event-stream frames
    bool closed = false;
  };

  void emit(std::string_view event, const Json& payload) override;
  std::shared_ptr<Subscriber> subscribe();
  void unsubscribe(const std::shared_ptr<Subscriber>& subscriber);
  void close_all();

  // The next frame, or nullopt after `timeout` (the stream then sends a keep-alive) or once
  // closed (check `closed`).
  static std::optional<std::string> next(Subscriber& subscriber, std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<Subscriber>> subscribers_;
};

}  // namespace velocis
