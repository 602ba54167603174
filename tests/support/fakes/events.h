// The page's side of the event channel: a page that is not listening, or one that records every
// event the program sends, in order, as {"event": name, "payload": payload}, from whatever
// thread sends it.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "app/events.h"

namespace velocis::fakes {

struct NoEvents final : EventSink {
  void emit(std::string_view, const Json&) override {}
};

class RecordedEvents final : public EventSink {
 public:
  void emit(std::string_view event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    sent_.push_back({{"event", event}, {"payload", payload}});
  }
  // The events sent since the last take.
  std::vector<Json> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(sent_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<Json> sent_;
};

}  // namespace velocis::fakes
