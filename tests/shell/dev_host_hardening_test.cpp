// The dev host against hostile requests: each gets a clear answer, and the host keeps serving.
#include <functional>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include "shell/http/dev_host.h"
#include "tests/support/dev_host_fixture.h"

namespace velocis {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

class DevHostHardening : public testing::DevHostFixture {
 protected:
  DevHostHardening() { token = "fedcba9876543210fedcba9876543210"; }
  void SetUp() override {
    launch();
    serve(io_timeout);
  }
  // The host still answers a plain command.
  void expect_alive(const std::string& after) {
    EXPECT_EQ(post("/invoke/is_admin", "{}").body, R"({"ok":true})") << "after " << after;
  }

  std::chrono::milliseconds io_timeout = DevHost::default_io_timeout;
};

TEST_F(DevHostHardening, MalformedArgumentsAndUnknownCommandsAnswerAnError) {
  struct Case {
    std::string label, target, body, expected_start;
  };
  const std::vector<Case> cases = {
      {"truncated JSON", "/invoke/list_tweaks", R"({"a": )", R"({"err":"invalid arguments: )"},
      {"not JSON at all", "/invoke/boost_get", "\x01\x02garbage", R"({"err":"invalid arguments: )"},
      {"invalid UTF-8 in a string", "/invoke/boost_get", "{\"a\": \"\xff\xfe\"}", R"({"err":"invalid arguments: )"},
      {"invalid UTF-8 outside strings", "/invoke/boost_get", "\xc3\x28", R"({"err":"invalid arguments: )"},
      {"deep nesting", "/invoke/boost_set", std::string(100000, '[') + std::string(100000, ']'), R"({"err":)"},
      {"arguments of the wrong type", "/invoke/apply_tweaks", "[1, 2]", R"({"err":)"},
      {"unknown command", "/invoke/rm_rf", "{}", R"({"err":"unknown command `rm_rf`"})"},
      {"command name of raw bytes", "/invoke/\xff\xfe", "{}", R"({"err":"unknown command `)"},
      {"control action of raw bytes", "/sim/\xc0", "{}", R"({"err":)"},
      {"unknown control action", "/sim/format_c", "{}", R"({"err":)"},
  };
  for (const auto& c : cases) {
    auto answer = post(c.target, c.body);
    EXPECT_EQ(answer.status, 200u) << c.label;
    EXPECT_TRUE(answer.body.starts_with(c.expected_start)) << c.label << ": " << answer.body;
    EXPECT_TRUE(parse_json(answer.body)) << c.label << ": the answer is JSON";
    expect_alive(c.label);
  }
}

TEST_F(DevHostHardening, AnOversizedBodyIsRefusedWithAnAnswer) {
  // Refused on its announced length, before any of it is read.
  auto answer =
      exchange("POST /invoke/boost_get HTTP/1.1\r\nHost: " + own_host() + "\r\nX-Velocis-Token: " + std::string(token) +
               "\r\nContent-Length: " + std::to_string(5 * 1024 * 1024) + "\r\n\r\n");
  EXPECT_EQ(answer.status, 413u);
  EXPECT_EQ(answer.body, "request body too large");
  expect_alive("an oversized body");
}

TEST_F(DevHostHardening, BrokenRequestsNeverStopTheHost) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a request line of garbage", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n"},
      {"a header far too large", "POST /invoke/is_admin HTTP/1.1\r\nHost: " + std::string(20000, 'h') + "\r\n\r\n"},
      {"a length larger than the body", "POST /invoke/is_admin HTTP/1.1\r\nHost: x\r\nContent-Length: 99\r\n\r\n{}"},
      {"a negative length", "POST /invoke/is_admin HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n"},
      {"a broken chunk", "POST /invoke/is_admin HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"},
      {"nothing", ""},
  };
  for (const auto& [label, bytes] : cases) {
    std::thread client([&] { exchange(bytes); });
    client.join();
    expect_alive(label);
  }
}

// A few thousand idle connections once took every descriptor and the host died. Past the cap a
// connection gets 503 at once; those within it are still served.
TEST_F(DevHostHardening, ConnectionsPastTheCapAreAnswered503AndTheHostKeepsServing) {
  constexpr std::size_t cap = 3;
  DevHost capped(*state, events, std::string(token), std::chrono::milliseconds(5000), cap);
  auto capped_port = capped.listen(0).value();
  std::thread serving([&] { capped.run(); });
  asio::io_context io;
  auto connect = [&] {
    tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), capped_port});
    return socket;
  };
  // Accepted in order, so the first `cap` are the ones counted.
  std::vector<tcp::socket> idle;
  for (std::size_t i = 0; i < cap; ++i) idle.push_back(connect());
  for (int extra = 0; extra < 3; ++extra) {
    auto refused = connect();
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> res;
    boost::system::error_code ec;
    http::read(refused, buffer, res, ec);
    EXPECT_EQ(res.result_int(), 503u) << ec.message();
  }
  // Each held connection is still served.
  for (auto& socket : idle) {
    http::request<http::string_body> req(http::verb::post, "/invoke/is_admin", 11);
    req.set(http::field::host, "127.0.0.1:" + std::to_string(capped_port));
    req.set("X-Velocis-Token", token);
    req.set(http::field::content_type, "application/json");
    req.body() = "{}";
    req.prepare_payload();
    http::write(socket, req);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(socket, buffer, res);
    EXPECT_EQ(res.body(), R"({"ok":true})");
  }
  capped.stop();
  serving.join();
}

TEST_F(DevHostHardening, ACrossOriginPageCanNeitherCallNorRead) {
  // Another site's page can aim a fetch at the port; it has no token, and no answer grants it
  // the right to read (no Access-Control-Allow-Origin), nor does a preflight succeed.
  const testing::Headers origin = {{"Origin", "https://evil.example"}};
  auto no_token = post("/invoke/apply_tweaks", R"({"ids":["game_dvr_off"]})",
                       {{"Origin", "https://evil.example"}, {"Content-Type", "text/plain"}}, false);
  EXPECT_EQ(no_token.status, 403u);
  EXPECT_EQ(no_token.header("Access-Control-Allow-Origin"), "");

  auto preflight = exchange("OPTIONS /invoke/apply_tweaks HTTP/1.1\r\nHost: " + own_host() +
                            "\r\nOrigin: https://evil.example\r\nAccess-Control-Request-Method: POST\r\n"
                            "Access-Control-Request-Headers: x-velocis-token\r\n\r\n");
  EXPECT_EQ(preflight.status, 403u);  // its Origin is foreign
  EXPECT_EQ(preflight.header("Access-Control-Allow-Origin"), "");

  auto with_token = post("/invoke/apply_tweaks", R"({"ids":["game_dvr_off"],"skipRestore":true})", origin);
  EXPECT_EQ(with_token.status, 403u);  // a token that leaked to another site's page does not serve it
  EXPECT_EQ(with_token.header("Access-Control-Allow-Origin"), "");
  EXPECT_TRUE(state->store.lock()->snapshots.empty()) << "nothing was applied";
}

TEST_F(DevHostHardening, TokensAreCheckedWholeAndHostsExactly) {
  const std::vector<std::pair<std::string, std::string>> tokens = {{"empty", ""},
                                                                   {"a prefix", token.substr(0, 31)},
                                                                   {"longer", token + "0"},
                                                                   {"other case", "FEDCBA9876543210FEDCBA9876543210"}};
  for (const auto& [label, given] : tokens) {
    testing::Headers headers;
    if (!given.empty()) headers.emplace_back("X-Velocis-Token", given);
    EXPECT_EQ(post("/invoke/is_admin", "{}", headers, false).status, 401u) << label;
  }
  for (const auto& wrong : {std::string("localhost:") + std::to_string(port), std::string("127.0.0.1"),
                            own_host() + ".evil.example", std::string("127.0.0.1:1")})
    EXPECT_EQ(post("/invoke/is_admin", "{}", {{"Host", wrong}}).status, 421u) << wrong;
}

// A short deadline, so that a silent peer is seen out quickly.
class DevHostDeadlines : public DevHostHardening {
 protected:
  DevHostDeadlines() { io_timeout = std::chrono::milliseconds(200); }

  // Far beyond the deadline: a connection still open then is held for good.
  static constexpr auto generous = std::chrono::seconds(20);

  // Sends `bytes`, then reads until the host closes the connection; false if it is still open
  // after `generous`. What came back is in `received`.
  bool closed_by_host(const std::string& bytes, std::string& received) {
    asio::io_context io;
    boost::beast::tcp_stream client(io);
    client.connect(tcp::endpoint{asio::ip::make_address("127.0.0.1"), port});
    boost::system::error_code ec;
    asio::write(client.socket(), asio::buffer(bytes), ec);
    client.expires_after(generous);
    char chunk[4096];
    std::function<void(boost::system::error_code, std::size_t)> on_read = [&](boost::system::error_code read_ec,
                                                                              std::size_t n) {
      received.append(chunk, n);
      if (read_ec) {
        ec = read_ec;
        return;
      }
      client.async_read_some(asio::buffer(chunk), on_read);
    };
    client.async_read_some(asio::buffer(chunk), on_read);
    io.run();
    return ec != boost::beast::error::timeout;
  }
};

TEST_F(DevHostDeadlines, ASilentOrStalledPeerIsClosed) {
  const std::string head =
      "POST /invoke/is_admin HTTP/1.1\r\nHost: " + own_host() + "\r\nX-Velocis-Token: " + std::string(token) + "\r\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"nothing sent", ""},
      {"half a request line", "GET /index.ht"},
      {"headers without their end", head},
      {"a body shorter than its length", head + "Content-Length: 10\r\n\r\n{}"},
  };
  for (const auto& [label, bytes] : cases) {
    std::string received;
    EXPECT_TRUE(closed_by_host(bytes, received)) << label;
    EXPECT_EQ(received, "") << label;
    expect_alive(label);
  }
}

TEST_F(DevHostDeadlines, AKeptAliveConnectionIsClosedOnceSilentAfterItsAnswers) {
  std::string received;
  EXPECT_TRUE(closed_by_host(request_text(http::verb::post, "/invoke/is_admin", "{}") +
                                 request_text(http::verb::post, "/invoke/boost_get", "{}"),
                             received));
  EXPECT_NE(received.find(R"({"ok":true})"), std::string::npos) << received;
  EXPECT_NE(received.find("\r\n\r\n{\"ok\":{"), std::string::npos) << "both answers came: " << received;
}

TEST_F(DevHostDeadlines, ARequestTrickledInIsCutOffWhateverItsPace) {
  // Each byte comes well within the deadline; the whole request does not.
  asio::io_context io;
  tcp::socket client(io);
  client.connect({asio::ip::make_address("127.0.0.1"), port});
  boost::system::error_code ec;
  asio::write(client, asio::buffer("GET /index.html HTTP/1.1\r\nX-Slow: "), ec);
  const auto give_up = std::chrono::steady_clock::now() + generous;
  while (!ec && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(io_timeout / 5);
    asio::write(client, asio::buffer("a", 1), ec);
  }
  EXPECT_TRUE(ec) << "the host still reads the request";
  expect_alive("a trickled request");
}

TEST_F(DevHostDeadlines, CommandsSlowerThanTheDeadlineStillAnswer) {
  // The load score waits on the PC for longer than the deadline; only the peer is timed.
  auto answer = post("/invoke/load_score", "{}");
  EXPECT_EQ(answer.status, 200u);
  EXPECT_TRUE(answer.body.starts_with(R"({"ok":{)")) << answer.body;
}

TEST_F(DevHostDeadlines, TheEventStreamStaysOpenBeyondTheDeadline) {
  testing::EventStream stream(port, token);
  for (int round = 0; round < 2; ++round) {
    std::this_thread::sleep_for(io_timeout * 2);  // silent on both sides for longer than the deadline
    events->emit("boost-event", Json{{"type", "Ended"}, {"round", round}});
    auto ec = stream.read_until("data: {\"type\":\"Ended\",\"round\":" + std::to_string(round) + "}\n\n");
    ASSERT_FALSE(ec) << "round " << round << ": " << ec.message() << "\n" << stream.received();
  }
}

}  // namespace
}  // namespace velocis
