/*
 * Runs the program's dev host over real loopback TCP for tests. launch builds the program state
 * over a simulated PC, and serve starts the host on a system-chosen port in a thread of its own.
 * post and get build request bytes with request_text and send them through exchange, each on a
 * fresh connection. TearDown stops the host and joins that thread before destroying the host.
 * EventStream holds its own /events connection and appends everything read to one string that its
 * readers search.
 */
#include "tests/support/dev_host_fixture.h"

#include <sstream>

#include <boost/beast/core.hpp>

#include "tests/support/app_fixture.h"

namespace velocis::testing {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

void DevHostFixture::TearDown() {
  if (!host) return;
  host->stop();
  // join waits for run() on the server thread to return, so stop has to come first.
  server.join();
  host.reset();
}

void DevHostFixture::launch() {
  auto made = testing::launch(dir.path() / "pc", events);
  ASSERT_TRUE(made) << made.error();
  state = std::move(*made);
}

void DevHostFixture::serve(std::chrono::milliseconds io_timeout) {
  ASSERT_TRUE(state) << "no program to serve";
  host = std::make_unique<DevHost>(*state, events, token, io_timeout);
  // Port 0 lets the system pick a free port; every later request connects to the port kept here.
  port = host->listen(0).value();
  // The thread uses `host` through `this`, so TearDown resets the host only after joining.
  server = std::thread([this] { host->run(); });
}

std::string DevHostFixture::request_text(http::verb verb, std::string target, std::string body, const Headers& headers,
                                         bool with_token) const {
  // 11 is HTTP/1.1.
  http::request<http::string_body> req(verb, target, 11);
  req.set(http::field::host, own_host());
  if (with_token) req.set("X-Velocis-Token", token);
  if (verb == http::verb::post) req.set(http::field::content_type, "application/json");
  for (const auto& [name, value] : headers) req.set(name, value);
  req.body() = std::move(body);
  // Sets Content-Length from the body, including 0 for a GET's empty body.
  req.prepare_payload();
  std::ostringstream out;
  out << req;
  return out.str();
}

HostAnswer DevHostFixture::exchange(const std::string& bytes) const {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  boost::system::error_code ec;
  asio::write(socket, asio::buffer(bytes), ec);
  socket.shutdown(tcp::socket::shutdown_send, ec);
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(socket, buffer, res, ec);
  // Only the read's error is checked; a connection closed without an answer yields status 0.
  if (ec) return {};
  return {res.result_int(), res.body(), res.base()};
}

HostAnswer DevHostFixture::post(std::string target, std::string body, const Headers& headers, bool with_token) const {
  return exchange(request_text(http::verb::post, std::move(target), std::move(body), headers, with_token));
}

HostAnswer DevHostFixture::get(std::string target, const Headers& headers, bool with_token) const {
  return exchange(request_text(http::verb::get, std::move(target), {}, headers, with_token));
}

// Blocks until the stream's ": connected" line arrives; the token goes in the query string, not a
// header.
EventStream::EventStream(std::uint16_t port, std::string_view token) {
  socket_.connect({asio::ip::make_address("127.0.0.1"), port});
  std::string get =
      "GET /events?token=" + std::string(token) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
  asio::write(socket_, asio::buffer(get));
  while (received_.find(": connected") == std::string::npos) read_some();
}

// Before any "event:" has come, the inner find gives npos, so the outer search also fails and
// reading goes on.
void EventStream::read_event() {
  while (received_.find("\n\n", received_.find("event:")) == std::string::npos) read_some();
}

boost::system::error_code EventStream::read_until(std::string_view text) {
  boost::system::error_code ec;
  char chunk[512];
  // With an error set, read_some returns 0, so nothing is appended and the loop ends.
  while (!ec && received_.find(text) == std::string::npos)
    received_.append(chunk, socket_.read_some(asio::buffer(chunk), ec));
  return ec;
}

// This overload throws on an error or on the end of the stream, so callers that wait for text fail
// loudly instead of looping forever.
void EventStream::read_some() {
  char chunk[512];
  received_.append(chunk, socket_.read_some(asio::buffer(chunk)));
}

}  // namespace velocis::testing
