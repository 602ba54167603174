/*
 * Delivers each emitted event to every subscribed stream's own queue. The hub's mutex guards the
 * subscriber list, and each subscriber's mutex guards its queue and closed flag. emit and
 * close_all take the hub's lock first and then the subscriber's. A stream thread waits for frames
 * in next and stays subscribed until unsubscribe removes it.
 */
#include "shell/http/event_hub.h"

#include <algorithm>

namespace velocis {

namespace {
constexpr std::size_t max_backlog = 256;
}

void EventHub::emit(std::string_view event, const Json& payload) {
  // The frame is built once, before the lock, and copied into each queue. The replace handler
  // turns invalid UTF-8 into replacement characters instead of throwing. Example: "ready" with {}
  // gives "event: ready\ndata: {}\n\n".
  std::string frame = "event: " + std::string(event) +
                      "\ndata: " + payload.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n\n";
  std::lock_guard lock(mutex_);
  for (auto& subscriber : subscribers_) {
    {
      std::lock_guard sub_lock(subscriber->mutex);
      // At 256 queued frames the oldest is dropped, so a stalled reader loses its earliest events
      // while memory stays bounded.
      if (subscriber->pending.size() >= max_backlog) subscriber->pending.pop_front();
      subscriber->pending.push_back(frame);
    }
    // The reader is notified after the subscriber's lock is released, so the woken reader can take
    // it at once.
    subscriber->ready.notify_one();
  }
}

std::shared_ptr<EventHub::Subscriber> EventHub::subscribe() {
  auto subscriber = std::make_shared<Subscriber>();
  std::lock_guard lock(mutex_);
  subscribers_.push_back(subscriber);
  return subscriber;
}

void EventHub::unsubscribe(const std::shared_ptr<Subscriber>& subscriber) {
  std::lock_guard lock(mutex_);
  std::erase(subscribers_, subscriber);
}

void EventHub::close_all() {
  std::lock_guard lock(mutex_);
  for (auto& subscriber : subscribers_) {
    {
      std::lock_guard sub_lock(subscriber->mutex);
      subscriber->closed = true;
    }
    subscriber->ready.notify_all();
  }
}

std::optional<std::string> EventHub::next(Subscriber& subscriber, std::chrono::milliseconds timeout) {
  std::unique_lock lock(subscriber.mutex);
  // The wait ends on a new frame, on close, or at the timeout. Frames queued before close are
  // still handed out one by one.
  subscriber.ready.wait_for(lock, timeout, [&] { return subscriber.closed || !subscriber.pending.empty(); });
  // An empty queue here means a timeout, or a close with nothing left. The caller tells the two
  // apart by reading closed.
  if (subscriber.pending.empty()) return std::nullopt;
  auto frame = std::move(subscriber.pending.front());
  subscriber.pending.pop_front();
  return frame;
}

}  // namespace velocis
