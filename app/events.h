#pragma once

#include <string_view>

#include "base/json.h"

namespace velocis {

// Pushes an event to the page (the dev host's /events, or the window's message channel).
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const Json& payload) = 0;
};

}  // namespace velocis
