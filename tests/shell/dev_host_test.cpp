#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "shell/assets/page.h"
#include "shell/http/dev_host.h"
#include "tests/support/dev_host_fixture.h"

namespace velocis {
namespace {

namespace http = boost::beast::http;
using testing::EventStream;

class DevHostTest : public testing::DevHostFixture {
 protected:
  void SetUp() override {
    launch();
    serve();
  }

  testing::HostAnswer invoke(std::string command, std::string args = "{}") {
    return post("/invoke/" + command, std::move(args));
  }
};

TEST_F(DevHostTest, ServesThePageWithoutTheTokenAndWithTheSecurityPolicy) {
  auto page = get("/", {}, false);
  EXPECT_EQ(page.status, 200u);
  EXPECT_NE(page.body.find("<title>Velocis</title>"), std::string::npos);
  EXPECT_EQ(page.header("Content-Security-Policy"), content_security_policy);
  EXPECT_EQ(get("/no-such-file.js", {}, false).status, 404u);
}

// Files under assets/ are named by their content, so they may stay cached; the page itself is
// asked for again each time, or a rebuilt page would never be seen.
TEST_F(DevHostTest, ContentNamedAssetsStayCachedThePageDoesNot) {
  EXPECT_EQ(get("/", {}, false).header("Cache-Control"), "no-cache");
  EXPECT_EQ(get("/index.html", {}, false).header("Cache-Control"), "no-cache");
  for (const auto& file : page_files()) {
    if (!file.path.starts_with("assets/")) continue;
    auto asset = get("/" + std::string(file.path), {}, false);
    EXPECT_EQ(asset.status, 200u) << file.path;
    EXPECT_EQ(asset.header("Cache-Control"), "max-age=31536000, immutable") << file.path;
  }
}

TEST_F(DevHostTest, CommandsNeedTheToken) {
  EXPECT_EQ(post("/invoke/is_admin", "{}", {}, false).status, 401u);
  auto ok = invoke("is_admin");
  EXPECT_EQ(ok.status, 200u);
  EXPECT_EQ(ok.body, R"({"ok":true})");
}

// A token in an address ends up in histories and logs: only the event stream, which cannot
// send headers, may carry it there. Posts are JSON, and only this host's own page may send them.
TEST_F(DevHostTest, TheTokenRidesInTheQueryOnlyForEventsAndPostsAreJsonFromThisOrigin) {
  const std::string query = "/invoke/is_admin?token=" + token;
  EXPECT_EQ(post(query, "{}", {}, false).status, 401u);
  EXPECT_EQ(post("/sim/set_elevated?token=" + token, R"({"elevated": false})", {}, false).status, 401u);
  EXPECT_EQ(post("/invoke/update_check?token=" + token, "{}", {}, false).status, 401u);
  for (auto type : {"text/plain", "application/x-www-form-urlencoded", "multipart/form-data; boundary=x", ""})
    EXPECT_EQ(post("/invoke/is_admin", "{}", {{"Content-Type", type}}).status, 415u) << type;
  EXPECT_EQ(post("/invoke/is_admin", "{}", {{"Content-Type", "application/json; charset=utf-8"}}).body,
            R"({"ok":true})");

  const std::string own = "http://127.0.0.1:" + std::to_string(port);
  for (const std::string& origin : {std::string("https://evil.example"), std::string("http://127.0.0.1:1"),
                                    std::string("null"), "http://localhost:" + std::to_string(port)})
    EXPECT_EQ(post("/invoke/is_admin", "{}", {{"Origin", origin}}).status, 403u) << origin;
  EXPECT_EQ(post("/invoke/is_admin", "{}", {{"Origin", own}}).body, R"({"ok":true})");
  EXPECT_EQ(invoke("is_admin").body, R"({"ok":true})");
}

TEST(LaunchToken, AGivenTokenHasAtLeast32Characters) {
  EXPECT_EQ(launch_token(nullptr).value().size(), 32u);
  EXPECT_EQ(launch_token("").value().size(), 32u);
  EXPECT_EQ(launch_token("smoke").error(), "VELOCIS_TOKEN must have at least 32 characters");
  EXPECT_FALSE(launch_token(std::string(31, 'a').c_str()));
  const std::string token = "0123456789abcdef0123456789abcdef";
  EXPECT_EQ(launch_token(token.c_str()).value(), token);
}

TEST_F(DevHostTest, RequestsForAnotherHostAreRefused) {
  // A page of another site that resolves its own name to 127.0.0.1 sends its own Host.
  EXPECT_EQ(post("/invoke/is_admin", "{}", {{"Host", "evil.example:80"}}).status, 421u);
  EXPECT_EQ(get("/", {{"Host", "localhost.evil:1"}}, false).status, 421u);
}

TEST_F(DevHostTest, ErrorsComeBackAsOneString) {
  EXPECT_EQ(invoke("no_such_command").body, R"({"err":"unknown command `no_such_command`"})");
  auto bad = invoke("is_admin", "{");
  EXPECT_EQ(bad.status, 200u);
  EXPECT_NE(bad.body.find(R"({"err":"invalid arguments: )"), std::string::npos) << bad.body;
  EXPECT_EQ(get("/invoke/is_admin").status, 405u);
}

TEST_F(DevHostTest, TheControlSurfaceActsOnTheSimulatedPc) {
  EXPECT_EQ(post("/sim/set_elevated", R"({"elevated": false})").body, R"({"ok":null})");
  EXPECT_EQ(invoke("is_admin").body, R"({"ok":false})");
  EXPECT_EQ(post("/sim/set_elevated", R"({"elevated": false})", {}, false).status, 401u);
}

TEST_F(DevHostTest, EventsReachAnOpenStream) {
  EventStream stream(port, token);  // open first, then send
  events->emit("boost-event", Json{{"type", "Ended"}, {"game", "game.exe"}, {"reopened", 0}});
  stream.read_event();
  EXPECT_NE(
      stream.received().find("event: boost-event\ndata: {\"type\":\"Ended\",\"game\":\"game.exe\",\"reopened\":0}\n\n"),
      std::string::npos)
      << stream.received();
}

// The page's button follows the window's word; this host's window never maximises.
TEST_F(DevHostTest, TheWindowIsNeverMaximisedAndSaysSoAfterAToggle) {
  EventStream stream(port, token);

  EXPECT_EQ(post("/window/state").body, R"({"ok":{"maximized":false}})");
  for (auto op : {"minimize", "start_drag", "close"})
    EXPECT_EQ(post(std::string("/window/") + op).body, R"({"ok":null})") << op;
  EXPECT_EQ(post("/window/fly").body, R"({"err":"unknown window operation `window.fly`"})");
  // Nor is it a program the host could start again elevated; it says so.
  EXPECT_EQ(post("/window/restart_as_admin").body, R"({"err":"the development host cannot restart as administrator"})");
  EXPECT_EQ(post("/window/toggle_maximize", "{}", {}, false).status, 401u);
  EXPECT_EQ(get("/window/state").status, 405u);
  EXPECT_EQ(post("/window/toggle_maximize").body, R"({"ok":null})");
  stream.read_event();
  EXPECT_NE(stream.received().find("event: window-state\ndata: {\"maximized\":false}\n\n"), std::string::npos)
      << stream.received();
}

// Browsers ask every page's host for it: an answer without a body, not a 404 in the console.
TEST_F(DevHostTest, TheFaviconIsAnsweredWithNoContent) {
  auto icon = get("/favicon.ico", {}, false);
  EXPECT_EQ(icon.status, 204u);
  EXPECT_EQ(icon.body, "");
}

// The host closes a connected tab's connections first, which then wait out their close on its
// port: a host started again at once must still take that port.
TEST_F(DevHostTest, ARestartedHostTakesItsPortAgainAtOnceAfterATabWasConnected) {
  {
    EventStream tab(port, token);
    EXPECT_EQ(invoke("is_admin").status, 200u);
    host->stop();
    server.join();
    host.reset();
    EXPECT_TRUE(tab.read_until("an event never sent"));  // the host's side closed first
  }
  DevHost again(*state, events, token);
  auto bound = again.listen(port);
  ASSERT_TRUE(bound) << bound.error();
  EXPECT_EQ(*bound, port);
}

TEST(Tokens, CompareWholeTexts) {
  EXPECT_TRUE(tokens_equal("abc", "abc"));
  EXPECT_FALSE(tokens_equal("abd", "abc"));
  EXPECT_FALSE(tokens_equal("ab", "abc"));
  EXPECT_FALSE(tokens_equal("", ""));
  EXPECT_EQ(random_token().size(), 32u);
  EXPECT_NE(random_token(), random_token());
}

// Both ways: every embedded file is the built one, and every built file is embedded.
TEST(EmbeddedPage, EveryFileIsTheSameByteForByte) {
  ASSERT_NE(find_page_file("index.html"), nullptr);
  for (const auto& file : page_files()) {
    std::ifstream in(std::filesystem::path(VELOCIS_PAGE_ROOT) / std::string(file.path), std::ios::binary);
    std::ostringstream disk;
    disk << in.rdbuf();
    std::string embedded(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
    EXPECT_EQ(embedded, disk.str()) << file.path;
  }
  std::size_t built = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(VELOCIS_PAGE_ROOT)) {
    if (!entry.is_regular_file()) continue;
    ++built;
    auto path = entry.path().lexically_relative(VELOCIS_PAGE_ROOT).generic_string();
    EXPECT_NE(find_page_file(path), nullptr) << path << " was built but not embedded";
  }
  EXPECT_EQ(page_files().size(), built);
}

}  // namespace
}  // namespace velocis
