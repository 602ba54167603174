#include <fstream>
#include <sstream>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include "app/setup.h"
#include "shell/assets/page.h"
#include "shell/http/dev_host.h"
#include "tests/support/app_fixture.h"
#include "tests/support/sim_fixture.h"

namespace velocis {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

constexpr std::string_view token = "0123456789abcdef0123456789abcdef";

struct Answer {
  unsigned status = 0;
  std::string body;
  std::string csp;
  std::string cache_control;
};

class DevHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    events = std::make_shared<EventHub>();
    auto made = testing::launch(dir.path() / "pc", events);
    ASSERT_TRUE(made) << made.error();
    state = std::move(*made);
    host = std::make_unique<DevHost>(*state, events, std::string(token));
    port = host->listen(0).value();
    server = std::thread([this] { host->run(); });
  }
  void TearDown() override {
    host->stop();
    server.join();
    host.reset();
  }

  Answer request(http::verb verb, std::string target, std::string body = {}, bool with_token = true,
                 std::string host_header = {}, std::vector<std::pair<std::string, std::string>> headers = {}) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    http::request<http::string_body> req(verb, target, 11);
    req.set(http::field::host, host_header.empty() ? "127.0.0.1:" + std::to_string(port) : host_header);
    if (with_token) req.set("X-Velocis-Token", token);
    if (verb == http::verb::post) req.set(http::field::content_type, "application/json");
    for (const auto& [name, value] : headers) req.set(name, value);
    req.body() = std::move(body);
    req.prepare_payload();
    http::write(socket, req);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> res;
    boost::system::error_code ec;
    http::read(socket, buffer, res, ec);
    return {res.result_int(), res.body(), std::string(res["Content-Security-Policy"]), std::string(res[http::field::cache_control])};
  }

  Answer invoke(std::string command, std::string args = "{}") {
    return request(http::verb::post, "/invoke/" + command, std::move(args));
  }

  // GET /events on `socket`, read until the stream says it is open; what came is in `received`.
  void open_events(tcp::socket& socket, std::string& received) {
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    std::string get = "GET /events?token=" + std::string(token) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                      std::to_string(port) + "\r\n\r\n";
    asio::write(socket, asio::buffer(get));
    while (received.find(": connected") == std::string::npos) read_some(socket, received);
  }
  // Reads until the first event in `received` is whole.
  static void read_event(tcp::socket& socket, std::string& received) {
    while (received.find("\n\n", received.find("event:")) == std::string::npos) read_some(socket, received);
  }
  static void read_some(tcp::socket& socket, std::string& received) {
    char chunk[512];
    received.append(chunk, socket.read_some(asio::buffer(chunk)));
  }

  testing::TempDir dir;
  std::shared_ptr<EventHub> events;
  std::unique_ptr<AppState> state;
  std::unique_ptr<DevHost> host;
  std::uint16_t port = 0;
  std::thread server;
};

TEST_F(DevHostTest, ServesThePageWithoutTheTokenAndWithTheSecurityPolicy) {
  auto page = request(http::verb::get, "/", {}, false);
  EXPECT_EQ(page.status, 200u);
  EXPECT_NE(page.body.find("<title>Velocis</title>"), std::string::npos);
  EXPECT_EQ(page.csp, content_security_policy);
  EXPECT_EQ(request(http::verb::get, "/no-such-file.js", {}, false).status, 404u);
}

// Files under assets/ are named by their content, so they may stay cached; the page itself is
// asked for again each time, or a rebuilt page would never be seen.
TEST_F(DevHostTest, ContentNamedAssetsStayCachedThePageDoesNot) {
  EXPECT_EQ(request(http::verb::get, "/", {}, false).cache_control, "no-cache");
  EXPECT_EQ(request(http::verb::get, "/index.html", {}, false).cache_control, "no-cache");
  for (const auto& file : page_files()) {
    if (!file.path.starts_with("assets/")) continue;
    auto asset = request(http::verb::get, "/" + std::string(file.path), {}, false);
    EXPECT_EQ(asset.status, 200u) << file.path;
    EXPECT_EQ(asset.cache_control, "max-age=31536000, immutable") << file.path;
  }
}

TEST_F(DevHostTest, CommandsNeedTheToken) {
  EXPECT_EQ(request(http::verb::post, "/invoke/is_admin", "{}", false).status, 401u);
  auto ok = invoke("is_admin");
  EXPECT_EQ(ok.status, 200u);
  EXPECT_EQ(ok.body, R"({"ok":true})");
}

// A token in an address ends up in histories and logs: only the event stream, which cannot
// send headers, may carry it there. Posts are JSON, and only this host's own page may send them.
TEST_F(DevHostTest, TheTokenRidesInTheQueryOnlyForEventsAndPostsAreJsonFromThisOrigin) {
  const std::string query = "/invoke/is_admin?token=" + std::string(token);
  EXPECT_EQ(request(http::verb::post, query, "{}", false).status, 401u);
  EXPECT_EQ(request(http::verb::post, "/sim/set_elevated?token=" + std::string(token), R"({"elevated": false})", false).status,
            401u);
  EXPECT_EQ(request(http::verb::post, "/invoke/update_check?token=" + std::string(token), "{}", false).status, 401u);
  for (auto type : {"text/plain", "application/x-www-form-urlencoded", "multipart/form-data; boundary=x", ""})
    EXPECT_EQ(request(http::verb::post, "/invoke/is_admin", "{}", true, {}, {{"Content-Type", type}}).status, 415u) << type;
  EXPECT_EQ(request(http::verb::post, "/invoke/is_admin", "{}", true, {}, {{"Content-Type", "application/json; charset=utf-8"}}).body,
            R"({"ok":true})");

  const std::string own = "http://127.0.0.1:" + std::to_string(port);
  for (const std::string& origin :
       {std::string("https://evil.example"), std::string("http://127.0.0.1:1"), std::string("null"),
        "http://localhost:" + std::to_string(port)})
    EXPECT_EQ(request(http::verb::post, "/invoke/is_admin", "{}", true, {}, {{"Origin", origin}}).status, 403u) << origin;
  EXPECT_EQ(request(http::verb::post, "/invoke/is_admin", "{}", true, {}, {{"Origin", own}}).body, R"({"ok":true})");
  EXPECT_EQ(invoke("is_admin").body, R"({"ok":true})");
}

TEST(LaunchToken, AGivenTokenHasAtLeast32Characters) {
  EXPECT_EQ(launch_token(nullptr).value().size(), 32u);
  EXPECT_EQ(launch_token("").value().size(), 32u);
  EXPECT_EQ(launch_token("smoke").error(), "VELOCIS_TOKEN must have at least 32 characters");
  EXPECT_FALSE(launch_token(std::string(31, 'a').c_str()));
  EXPECT_EQ(launch_token(std::string(token).c_str()).value(), token);
}

TEST_F(DevHostTest, RequestsForAnotherHostAreRefused) {
  // A page of another site that resolves its own name to 127.0.0.1 sends its own Host.
  EXPECT_EQ(request(http::verb::post, "/invoke/is_admin", "{}", true, "evil.example:80").status, 421u);
  EXPECT_EQ(request(http::verb::get, "/", {}, false, "localhost.evil:1").status, 421u);
}

TEST_F(DevHostTest, ErrorsComeBackAsOneString) {
  EXPECT_EQ(invoke("no_such_command").body, R"({"err":"unknown command `no_such_command`"})");
  auto bad = invoke("is_admin", "{");
  EXPECT_EQ(bad.status, 200u);
  EXPECT_NE(bad.body.find(R"({"err":"invalid arguments: )"), std::string::npos) << bad.body;
  EXPECT_EQ(request(http::verb::get, "/invoke/is_admin").status, 405u);
}

TEST_F(DevHostTest, TheControlSurfaceActsOnTheSimulatedPc) {
  EXPECT_EQ(request(http::verb::post, "/sim/set_elevated", R"({"elevated": false})").body, R"({"ok":null})");
  EXPECT_EQ(invoke("is_admin").body, R"({"ok":false})");
  EXPECT_EQ(request(http::verb::post, "/sim/set_elevated", R"({"elevated": false})", false).status, 401u);
}

TEST_F(DevHostTest, EventsReachAnOpenStream) {
  asio::io_context io;
  tcp::socket socket(io);
  std::string received;
  open_events(socket, received);  // open first, then send
  events->emit("boost-event", Json{{"type", "Ended"}, {"game", "game.exe"}, {"reopened", 0}});
  read_event(socket, received);
  EXPECT_NE(received.find("event: boost-event\ndata: {\"type\":\"Ended\",\"game\":\"game.exe\",\"reopened\":0}\n\n"),
            std::string::npos)
      << received;
}

// The page's button follows the window's word; this host's window never maximises.
TEST_F(DevHostTest, TheWindowIsNeverMaximisedAndSaysSoAfterAToggle) {
  asio::io_context io;
  tcp::socket socket(io);
  std::string received;
  open_events(socket, received);

  EXPECT_EQ(request(http::verb::post, "/window/state", "{}").body, R"({"ok":{"maximized":false}})");
  for (auto op : {"minimize", "start_drag", "close"})
    EXPECT_EQ(request(http::verb::post, std::string("/window/") + op, "{}").body, R"({"ok":null})") << op;
  EXPECT_EQ(request(http::verb::post, "/window/fly", "{}").body, R"({"err":"unknown window operation `window.fly`"})");
  EXPECT_EQ(request(http::verb::post, "/window/toggle_maximize", "{}", false).status, 401u);
  EXPECT_EQ(request(http::verb::get, "/window/state").status, 405u);
  EXPECT_EQ(request(http::verb::post, "/window/toggle_maximize", "{}").body, R"({"ok":null})");
  read_event(socket, received);
  EXPECT_NE(received.find("event: window-state\ndata: {\"maximized\":false}\n\n"), std::string::npos) << received;
}

TEST(Tokens, CompareWholeTexts) {
  EXPECT_TRUE(tokens_equal("abc", "abc"));
  EXPECT_FALSE(tokens_equal("abd", "abc"));
  EXPECT_FALSE(tokens_equal("ab", "abc"));
  EXPECT_FALSE(tokens_equal("", ""));
  EXPECT_EQ(random_token().size(), 32u);
  EXPECT_NE(random_token(), random_token());
}

TEST(EmbeddedPage, EveryFileIsTheSameByteForByte) {
  ASSERT_NE(find_page_file("index.html"), nullptr);
  for (const auto& file : page_files()) {
    std::ifstream in(std::filesystem::path(VELOCIS_PAGE_ROOT) / std::string(file.path), std::ios::binary);
    std::ostringstream disk;
    disk << in.rdbuf();
    std::string embedded(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
    EXPECT_EQ(embedded, disk.str()) << file.path;
  }
}

}  // namespace
}  // namespace velocis
