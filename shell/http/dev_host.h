#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "shell/http/event_hub.h"
#include "shell/updater/updater.h"

namespace velocis {

// Serves the embedded page and the commands on 127.0.0.1 only. Every request but the page's
// static files must carry the launch's token; requests naming another Host are refused, so
// that no other web page can reach the commands.
//
// Every read and write of a connection has a deadline (`io_timeout`): a request must arrive
// whole within it (also the wait for the next request on a kept-alive connection), and each
// answer must be taken by the peer within it, so that a silent or stalled peer cannot hold a
// connection's thread. The event stream reads nothing; it writes a keep-alive comment when no
// event came for `event_keep_alive`, which also ends the stream of a page that went away.
//
// At most `max_connections` are open at once (each holds a thread and a descriptor); one past
// that is answered 503 and closed, and the host keeps serving the others.
//
// Only the event stream (GET /events, which the browser's EventSource opens without headers)
// may carry the token in its query; every POST carries it in X-Velocis-Token, with
// Content-Type application/json. A request with an Origin other than the host's own is refused.
//
// POST /window/<op> stands for the window's operations: the page is a browser tab here, never
// maximised, so "state" answers {"maximized": false} and "toggle_maximize" sends that as a
// "window-state" event.
class DevHost {
 public:
  static constexpr std::chrono::milliseconds default_io_timeout{30000};
  static constexpr std::chrono::milliseconds event_keep_alive{10000};
  static constexpr std::size_t default_max_connections = 128;

  DevHost(AppState& state, std::shared_ptr<EventHub> events, std::string token,
          std::chrono::milliseconds io_timeout = default_io_timeout,
          std::size_t max_connections = default_max_connections);
  ~DevHost();

  // Binds 127.0.0.1:port (0: any free port) and answers the port bound.
  Result<std::uint16_t> listen(std::uint16_t port);
  // Accepts connections until stop().
  void run();
  // Ends every connection's wait; a command still running goes on to its answer. The
  // destructor (after run() has returned) waits for those, however long they take.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A fresh random token: 32 hex digits.
std::string random_token();
inline constexpr std::size_t min_token_length = 32;
// The launch's token: the one given (VELOCIS_TOKEN), which must have at least min_token_length
// characters, or a fresh one when none is given.
Result<std::string> launch_token(const char* given);
bool tokens_equal(std::string_view a, std::string_view b);  // constant time

// The build's updater values; on the simulated PC VELOCIS_UPDATE_ENDPOINT and
// VELOCIS_UPDATE_PUBLIC_KEY stand in for them, with plain http to loopback allowed.
UpdaterConfig dev_updater_config(const Platform& platform);

}  // namespace velocis
