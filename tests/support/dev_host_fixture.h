#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "shell/http/dev_host.h"
#include "shell/http/event_hub.h"
#include "tests/support/sim_fixture.h"

namespace velocis::testing {

using Headers = std::vector<std::pair<std::string, std::string>>;

// What came back for one request; status 0: the connection closed without an answer.
struct HostAnswer {
  unsigned status = 0;
  std::string body;
  boost::beast::http::fields headers;
  std::string header(std::string_view name) const { return std::string(headers[name]); }
};

// The program over a simulated PC with its dev host served on 127.0.0.1, each request on a
// connection of its own. SetUp of a test calls launch() (or builds `state` itself) and then
// serve(); the host stops before the state goes.
class DevHostFixture : public ::testing::Test {
 protected:
  void TearDown() override;

  // `state` over a fresh simulated PC in dir/pc.
  void launch();
  // Serves `state` on a free port from a thread of its own.
  void serve(std::chrono::milliseconds io_timeout = DevHost::default_io_timeout);

  std::string own_host() const { return "127.0.0.1:" + std::to_string(port); }
  // The bytes of one request: this host's Host, the token in X-Velocis-Token and (for a POST)
  // JSON content, each replaced by the same header in `headers`.
  std::string request_text(boost::beast::http::verb verb, std::string target, std::string body = "{}",
                           const Headers& headers = {}, bool with_token = true) const;
  // Sends the bytes, ends the sending side (a short request ends there) and reads one answer.
  HostAnswer exchange(const std::string& bytes) const;
  HostAnswer post(std::string target, std::string body = "{}", const Headers& headers = {},
                  bool with_token = true) const;
  HostAnswer get(std::string target, const Headers& headers = {}, bool with_token = true) const;

  std::string token = "0123456789abcdef0123456789abcdef";
  TempDir dir;
  std::shared_ptr<EventHub> events = std::make_shared<EventHub>();
  std::unique_ptr<AppState> state;
  std::unique_ptr<DevHost> host;
  std::uint16_t port = 0;
  std::thread server;
};

// GET /events on a connection of its own, open once the stream has said ": connected".
class EventStream {
 public:
  EventStream(std::uint16_t port, std::string_view token);

  // Reads until the first event that came is whole.
  void read_event();
  // Reads until `text` has come or the stream ends; the error that ended it, if any.
  boost::system::error_code read_until(std::string_view text);
  const std::string& received() const { return received_; }

 private:
  void read_some();

  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_{io_};
  std::string received_;
};

}  // namespace velocis::testing
