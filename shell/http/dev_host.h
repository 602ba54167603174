#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "shell/http/event_hub.h"
#include "shell/http/workers.h"

namespace velocis {

// Serves the embedded page and the commands on 127.0.0.1 only. Every request but the page's
// static files must carry the launch's token; requests naming another Host are refused, so
// that no other web page can reach the commands.
class DevHost {
 public:
  DevHost(AppState& state, std::shared_ptr<EventHub> events, std::string token);
  ~DevHost();

  // Binds 127.0.0.1:port (0: any free port) and answers the port bound.
  Result<std::uint16_t> listen(std::uint16_t port);
  // Accepts connections until stop().
  void run();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A fresh random token: 32 hex digits.
std::string random_token();
bool tokens_equal(std::string_view a, std::string_view b);  // constant time

}  // namespace velocis
