// The window's message channel without the web view: framing, routing, threads, origins.
#include <condition_variable>
#include <map>
#include <optional>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/setup.h"
#include "shell/webview2/channel.h"
#include "tests/support/app_fixture.h"
#include "tests/support/fakes/executor.h"
#include "tests/support/fakes/updates.h"
#include "tests/support/sim_fixture.h"

namespace velocis {
namespace {

// The virtual host's page, used as the origin of every well-formed call in the channel tests
// below.
constexpr std::string_view page = "https://velocis.localhost/index.html";

TEST(PageMessages, WellFormedCallsDecode) {
  struct Case {
    std::string_view text;
    std::uint64_t id;
    std::string_view command;
    Json args;
  };
  // Missing or null args become an empty object, unknown fields such as `extra` are ignored, and 0
  // is a valid id.
  const Case cases[] = {
      {R"({"id": 1, "command": "is_admin", "args": {}})", 1, "is_admin", Json::object()},
      {R"({"id": 7, "command": "preset_ids", "args": {"preset": "Lite"}})", 7, "preset_ids", {{"preset", "Lite"}}},
      {R"({"id": 0, "command": "revert_all"})", 0, "revert_all", Json::object()},  // args may be left out
      {R"({"id": 2, "command": "list_tweaks", "args": null, "extra": true})", 2, "list_tweaks", Json::object()},
  };
  for (const auto& c : cases) {
    auto call = decode_page_message(c.text);
    ASSERT_TRUE(call) << c.text << ": " << call.error().error;
    // The id is compared as JSON because an error answer can carry a null id.
    EXPECT_EQ(call->id, Json(c.id)) << c.text;
    EXPECT_EQ(call->command, c.command) << c.text;
    EXPECT_EQ(call->args, c.args) << c.text;
  }
}

TEST(PageMessages, MalformedMessagesGetAnErrorWithTheIdWhenOneCanBeRead) {
  struct Case {
    std::string_view text;
    Json id;
    std::string_view error;
  };
  // An id is read only when it is a non-negative whole number. Once it is read, later faults (no
  // command, an empty or non-string command, args that are not an object) name it in the error.
  const Case cases[] = {
      {R"("just a string")", nullptr, "The page sent a message that is not an object."},
      {"[1, 2]", nullptr, "The page sent a message that is not an object."},
      {R"({"command": "is_admin"})", nullptr, "The page sent a message without a numeric id."},
      {R"({"id": "1", "command": "is_admin"})", nullptr, "The page sent a message without a numeric id."},
      {R"({"id": -1, "command": "is_admin"})", nullptr, "The page sent a message without a numeric id."},
      {R"({"id": 1.5, "command": "is_admin"})", nullptr, "The page sent a message without a numeric id."},
      {R"({"id": 3})", 3, "The page sent message 3 without a command."},
      {R"({"id": 3, "command": ""})", 3, "The page sent message 3 without a command."},
      {R"({"id": 3, "command": 12})", 3, "The page sent message 3 without a command."},
      {R"({"id": 4, "command": "preset_ids", "args": ["Lite"]})", 4,
       "The arguments of preset_ids must be a JSON object."},
      {R"({"id": 4, "command": "preset_ids", "args": "Lite"})", 4,
       "The arguments of preset_ids must be a JSON object."},
  };
  for (const auto& c : cases) {
    auto call = decode_page_message(c.text);
    ASSERT_FALSE(call) << c.text;
    EXPECT_EQ(call.error().id, c.id) << c.text;
    EXPECT_EQ(call.error().error, c.error) << c.text;
  }
  // Text cut short fails in the parser, and the error keeps the parser's line and column.
  auto broken = decode_page_message("{\"id\": 1,");
  ASSERT_FALSE(broken);
  EXPECT_THAT(broken.error().error, ::testing::StartsWith("The page sent a message that is not JSON: "));
  EXPECT_THAT(broken.error().error, ::testing::HasSubstr("line 1, column"));
}

TEST(PageMessages, AnswersAndEventsHaveTheirShapes) {
  // Answers are compact JSON with `ok` for a value and `err` for a failure. A null id, as from a
  // message that could not be decoded, is written as `null`.
  EXPECT_EQ(answer_message(5, Json(true)), R"({"id":5,"ok":true})");
  EXPECT_EQ(answer_message(5, Json(nullptr)), R"({"id":5,"ok":null})");
  EXPECT_EQ(answer_message(6, fail("Needs administrator rights.")), R"({"id":6,"err":"Needs administrator rights."})");
  EXPECT_EQ(answer_message(nullptr, fail("x")), R"({"id":null,"err":"x"})");
  // Payload keys keep the order they were given in (type, game, reopened), not sorted order.
  EXPECT_EQ(event_message("boost-event", {{"type", "Ended"}, {"game", "cs2.exe"}, {"reopened", 2}}),
            R"({"event":"boost-event","payload":{"type":"Ended","game":"cs2.exe","reopened":2}})");
}

// A manifest or a tool's output that is not UTF-8 ends up in an error text or a value: the
// message is still written, with U+FFFD in place of the bad bytes.
TEST(PageMessages, BytesThatAreNotUtf8AreWrittenReplaced) {
  // Each of the two bad bytes becomes its own U+FFFD.
  EXPECT_EQ(answer_message(7, fail("invalid update manifest: \xff\xfe at 1")),
            "{\"id\":7,\"err\":\"invalid update manifest: \xEF\xBF\xBD\xEF\xBF\xBD at 1\"}");
  // A sequence cut off at the end of the text is replaced as well.
  EXPECT_EQ(answer_message(8, Json("a\xc3")), "{\"id\":8,\"ok\":\"a\xEF\xBF\xBD\"}");
  EXPECT_EQ(event_message("update-progress", Json("\xff")),
            "{\"event\":\"update-progress\",\"payload\":\"\xEF\xBF\xBD\"}");
  // Replacement also reaches strings nested inside an event's payload object.
  EXPECT_EQ(event_message("boost-event", {{"game", "g\x80.exe"}}),
            "{\"event\":\"boost-event\",\"payload\":{\"game\":\"g\xEF\xBF\xBD.exe\"}}");
}

TEST(PageOrigin, OnlyTheVirtualHostIsThePage) {
  const std::pair<std::string_view, bool> cases[] = {
      {"https://velocis.localhost/", true},
      {"https://velocis.localhost/index.html#x", true},
      {"https://velocis.localhost", true},
      {"https://velocis.localhost.evil.example/", false},
      {"https://velocis.localhost:8443/", false},
      {"http://velocis.localhost/", false},
      {"https://evil.example/?https://velocis.localhost/", false},
      {"", false},
  };
  // Only the https scheme with exactly this host and the default port matches. A longer host, an
  // explicit port, http, the host inside a query, and the empty string all fail.
  for (const auto& [uri, ok] : cases) EXPECT_EQ(is_page_origin(uri), ok) << uri;
}

TEST(PageAssets, RequestsOfTheVirtualHostNameEmbeddedFiles) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"https://velocis.localhost/", "index.html"},
      {"https://velocis.localhost", "index.html"},
      {"https://velocis.localhost/?lang=ur#home", "index.html"},
      {"https://velocis.localhost/assets/index-1a2b.js", "assets/index-1a2b.js"},
      {"https://velocis.localhost/assets/x.woff2?v=2", "assets/x.woff2"},
      {"https://elsewhere.example/index.html", std::nullopt},
      {"https://velocis.localhost.evil.example/index.html", std::nullopt},
  };
  // The query and fragment are dropped and an empty path means `index.html`. Another host,
  // including one that only starts with this host's name, gives no file.
  for (const auto& [uri, path] : cases) EXPECT_EQ(page_path_of(uri), path) << uri;
  // `index.html` is served as UTF-8 HTML with a content policy that limits sources to the page's
  // own origin (plus inline styles and data: fonts and images), with nosniff and no-cache.
  EXPECT_EQ(page_response_headers("index.html"),
            "Content-Type: text/html; charset=utf-8\r\n"
            "Content-Security-Policy: default-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
            "img-src 'self' data:\r\nX-Content-Type-Options: nosniff\r\nCache-Control: no-cache");
}

// Only a push into an empty outbox wakes the window. `a` wakes it, `b` does not, the take empties
// the box, and so `c` wakes it a second time.
TEST(Outbox, WakesOnceUntilTaken) {
  int wakes = 0;
  Outbox outbox([&] { ++wakes; });
  outbox.push("a");
  outbox.push("b");
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(outbox.take(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(outbox.take().empty());
  outbox.push("c");
  EXPECT_EQ(wakes, 2);
}

// Records each operation and the thread it ran on. `on_op` lets a test look at the channel at the
// moment of an operation, and `restart_as_admin` counts its calls and returns `restart`.
class FakeWindow final : public WindowControl {
 public:
  void window_op(WindowOp op) override {
    ops.push_back(op);
    thread = std::this_thread::get_id();
    if (on_op) on_op();
  }
  bool maximized() override { return zoomed; }
  Result<bool> restart_as_admin() override {
    ++restarts;
    return restart;
  }
  bool zoomed = false;
  Result<bool> restart = true;
  int restarts = 0;
  std::vector<WindowOp> ops;
  std::thread::id thread;
  std::function<void()> on_op;
};

// A channel over a simulated PC, reading the outbox as the window's thread would.
class ChannelTest : public ::testing::Test {
 protected:
  // Events that the app emits go through `OutboxEvents` into the same outbox as the answers, so
  // tests read both from one place.
  void SetUp() override {
    events = std::make_shared<OutboxEvents>(outbox);
    auto updates = std::make_unique<fakes::FakeUpdates>();
    // The scripted update check and download progress are what the updater test expects back, word
    // for word.
    updates->latest = {{"version", "0.5.0"}, {"notes", ""}, {"pub_date", nullptr}};
    updates->progress = {{{"event", "Started"}, {"content_length", 10}},
                         {{"event", "Progress"}, {"chunk_length", 10}},
                         {{"event", "Finished"}}};
    // `sim.platform` is moved into the app state, so the simulated PC is set up once per test.
    auto made = setup(std::move(sim.platform), events, std::move(updates));
    ASSERT_TRUE(made) << made.error();
    state = std::move(*made);
    channel = std::make_unique<Channel>(*state, executor, window, outbox);
  }

  // Waits until `count` messages were posted, as the window does after each wake.
  std::vector<Json> messages(std::size_t count) {
    std::vector<Json> seen;
    std::unique_lock lock(mutex);
    // Waits at most 2000 times for 10 ms each (about 20 s). Because every round takes from the
    // outbox whether or not the wake arrived, a notification lost between a take and the next wait
    // costs only one 10 ms tick.
    for (int i = 0; i < 2000 && seen.size() < count; ++i) {
      woken.wait_for(lock, std::chrono::milliseconds(10));
      for (auto& text : outbox.take()) seen.push_back(parse_json(text).value());
    }
    return seen;
  }

  testing::SimFixture sim;
  std::mutex mutex;
  std::condition_variable woken;
  // The outbox's wake notifies the condition variable that `messages()` waits on.
  Outbox outbox{[this] { woken.notify_all(); }};
  std::shared_ptr<OutboxEvents> events;
  std::unique_ptr<AppState> state;
  WindowExecutor executor{2};
  FakeWindow window;
  std::unique_ptr<Channel> channel;
};

TEST_F(ChannelTest, MainCommandsAnswerOnTheWindowsThreadBeforeReceiveReturns) {
  // Main-thread commands run inside `receive`, so both answers are already in the outbox when it
  // returns. `max` fails because variant names match only with the exact case (`Max`).
  channel->receive(page, R"({"id": 1, "command": "preset_ids", "args": {"preset": "max"}})");
  channel->receive(page, R"({"id": 2, "command": "revert_all", "args": {}})");
  auto answered = outbox.take();
  ASSERT_EQ(answered.size(), 2u);
  EXPECT_EQ(
      parse_json(answered[0]).value(),
      Json::parse(
          R"({"id": 1, "err": "invalid args `preset` for command `preset_ids`: unknown variant `max`, expected one of `Lite`, `Balanced`, `Max`"})"));
  // `revert_all` on a freshly set-up PC answers null.
  EXPECT_EQ(answered[1], R"({"id":2,"ok":null})");
}

TEST_F(ChannelTest, BackgroundCommandsAnswerLaterThroughTheOutbox) {
  channel->receive(page, R"({"id": 11, "command": "running_apps", "args": {}})");
  channel->receive(page, R"({"id": 12, "command": "cleanup_scan", "args": {"category": "Nope"}})");
  // Background answers can arrive in either order, so they are matched by id below.
  auto seen = messages(2);
  ASSERT_EQ(seen.size(), 2u);
  std::map<std::uint64_t, Json> by_id;
  for (auto& m : seen) by_id[m["id"].get<std::uint64_t>()] = m;
  ASSERT_TRUE(by_id[11].contains("ok")) << by_id[11];
  EXPECT_TRUE(by_id[11]["ok"].is_array());
  // An args error in a background command is also answered through the outbox, not from inside
  // `receive`.
  EXPECT_THAT(by_id[12]["err"].get<std::string>(),
              ::testing::StartsWith("invalid args `category` for command `cleanup_scan`: unknown variant `Nope`"));
}

TEST_F(ChannelTest, UnknownCommandsAndMalformedMessagesAreAnswered) {
  channel->receive(page, R"({"id": 3, "command": "format_disk", "args": {}})");
  channel->receive(page, R"({"id": 4, "command": "window.fly"})");
  channel->receive(page, "not json");
  auto answered = outbox.take();
  ASSERT_EQ(answered.size(), 3u);
  // A name starting with `window.` is checked against the window operations and gets its own error
  // text. A message that is not JSON has no id, so it is answered with null.
  EXPECT_EQ(answered[0], R"({"id":3,"err":"unknown command `format_disk`"})");
  EXPECT_EQ(answered[1], R"({"id":4,"err":"unknown window operation `window.fly`"})");
  EXPECT_THAT(answered[2], ::testing::StartsWith(R"({"id":null,"err":"The page sent a message that is not JSON: )"));
}

TEST_F(ChannelTest, WindowOperationsReachTheWindowInOrder) {
  const std::string_view names[] = {"window.minimize", "window.toggle_maximize", "window.start_drag", "window.close"};
  for (std::size_t id = 0; id < std::size(names); ++id)
    channel->receive(page, to_compact(Json{{"id", id}, {"command", names[id]}}));
  EXPECT_EQ(window.ops,
            (std::vector{WindowOp::Minimize, WindowOp::ToggleMaximize, WindowOp::StartDrag, WindowOp::Close}));
  // The window is driven on the thread that called `receive`, and each operation is answered.
  EXPECT_EQ(window.thread, std::this_thread::get_id());
  EXPECT_EQ(outbox.take().size(), 4u);
}

// Started again elevated (the window then closes), declined at Windows' prompt (it stays), or
// failed with the system's text; whatever args the page sends, none reach the window.
TEST_F(ChannelTest, RestartAsAdministratorAnswersStartedDeclinedOrTheFailure) {
  const struct {
    Result<bool> window_says;
    std::string answer;
  } cases[] = {
      {true, R"({"id":1,"ok":{"restarted":true}})"},
      {false, R"({"id":1,"ok":{"restarted":false}})"},
      {fail("The system cannot find the file specified. (os error 2)"),
       R"x({"id":1,"err":"The system cannot find the file specified. (os error 2)"})x"},
  };
  for (const auto& c : cases) {
    // Each case sets what the fake window's restart returns, and the recorded operations start
    // empty.
    window.restart = c.window_says;
    window.ops.clear();
    std::vector<bool> answered_at_op;
    // At each window operation this records whether every call has been answered. At `Close` the
    // answer must already be out.
    window.on_op = [&] { answered_at_op.push_back(channel->load().called == channel->load().answered); };
    // The page's `file` argument never reaches the window, whose restart takes no arguments.
    channel->receive(page, R"({"id": 1, "command": "window.restart_as_admin", "args": {"file": "C:\\evil.exe"}})");
    EXPECT_EQ(outbox.take(), std::vector<std::string>{c.answer});
    // Started, it closes as its close button does, once the answer is out; otherwise it stays.
    bool started = c.window_says && *c.window_says;
    EXPECT_EQ(window.ops, started ? std::vector{WindowOp::Close} : std::vector<WindowOp>{}) << c.answer;
    if (started) {
      EXPECT_EQ(answered_at_op, std::vector{true});
    }
  }
  // Restart is tried once per case, including the case that fails.
  EXPECT_EQ(window.restarts, 3);
}

// What the elevated copy is given: the user's own arguments, the program's name split off as
// Windows splits it (a quoted name to its closing quote, whitespace or not).
TEST(RestartArguments, AreTheCommandLineAfterTheProgramName) {
  const struct {
    std::wstring_view command_line, arguments;
  } cases[] = {
      {L"velocis.exe", L""},
      {L"C:\\Velocis\\velocis.exe --lang ur", L"--lang ur"},
      {L"\"C:\\Program Files\\Velocis\\velocis.exe\" --lang ur  \"a b\"", L"--lang ur  \"a b\""},
      {L"\"C:\\Program Files\\Velocis\\velocis.exe\"", L""},
      {L"\"C:\\Program Files\\Velocis\\velocis.exe\"x y", L"y"},  // the name goes on to the blank
      {L"velocis.exe\t \t-x", L"-x"},
      {L"  ", L""},
      {L"\"unclosed quote --x", L""},
  };
  // In `x y` the name runs past its closing quote to the blank, so only `y` is left. An unclosed
  // quote takes the whole line as the name, and a line of blanks leaves nothing.
  for (const auto& c : cases)
    EXPECT_EQ(restart_arguments(c.command_line), c.arguments) << std::wstring(c.command_line).size();
}

TEST_F(ChannelTest, TheWindowSaysWhetherItIsMaximised) {
  // `window.state` works with args left out or given empty, and reports the maximised state at the
  // moment of the call.
  channel->receive(page, R"({"id": 1, "command": "window.state"})");
  window.zoomed = true;
  channel->receive(page, R"({"id": 2, "command": "window.state", "args": {}})");
  EXPECT_EQ(outbox.take(),
            (std::vector<std::string>{R"({"id":1,"ok":{"maximized":false}})", R"({"id":2,"ok":{"maximized":true}})"}));
  EXPECT_TRUE(window.ops.empty());  // asking changes nothing
  // The same payload is used for the `window-state` event that is pushed to the page.
  EXPECT_EQ(event_message(window_state_event, window_state(true)),
            R"({"event":"window-state","payload":{"maximized":true}})");
}

// Neither foreign origin gets an answer (not even an error) or reaches the window. The second one
// only starts with the page's host name.
TEST_F(ChannelTest, OtherOriginsAreIgnored) {
  channel->receive("https://evil.example/", R"({"id": 1, "command": "window.close"})");
  channel->receive("https://velocis.localhost.evil.example/", R"({"id": 2, "command": "revert_all"})");
  EXPECT_TRUE(window.ops.empty());
  EXPECT_TRUE(outbox.take().empty());
}

// The updater's commands are ordinary ones; the download reports are events. The program ends
// (update_installed) only once the page has the install's answer.
TEST_F(ChannelTest, TheUpdaterReportsItsDownloadAsEventsAndEndsTheProgramAfterAnswering) {
  // Inline, so that the outbox holds everything a call sent when the call returns.
  fakes::InlineExecutor inline_executor;
  std::vector<std::vector<std::string>> installed;  // what the page had been sent at each end
  // The last argument runs when an install would end the program. It takes the outbox at that
  // moment, so `installed` holds what the page had been sent before the end.
  Channel updating(*state, inline_executor, window, outbox, [&] { installed.push_back(outbox.take()); });
  updating.receive(page, R"({"id": 21, "command": "update_check"})");
  EXPECT_EQ(outbox.take(),
            std::vector<std::string>{R"({"id":21,"ok":{"version":"0.5.0","notes":"","pub_date":null}})"});
  // A check alone never ends the program.
  EXPECT_TRUE(installed.empty());
  updating.receive(page, R"({"id": 22, "command": "update_install"})");
  // One end, reached after the three progress events and the install's answer had all been sent.
  EXPECT_EQ(installed, (std::vector<std::vector<std::string>>{{
                           R"({"event":"update-progress","payload":{"event":"Started","content_length":10}})",
                           R"({"event":"update-progress","payload":{"event":"Progress","chunk_length":10}})",
                           R"({"event":"update-progress","payload":{"event":"Finished"}})",
                           R"({"id":22,"ok":null})",
                       }}));
}

TEST_F(ChannelTest, EventsReachThePageAsEventMessages) {
  // `state->events` is the `OutboxEvents` made in SetUp, so an emitted event goes straight into
  // the outbox as an event message.
  state->events->emit("boost-event", {{"type", "Started"}, {"game", "cs2.exe"}, {"closed", 3}});
  EXPECT_EQ(outbox.take(), (std::vector<std::string>{
                               R"({"event":"boost-event","payload":{"type":"Started","game":"cs2.exe","closed":3}})"}));
}

// Background work waits until the test runs it, as a slow command would.
class HeldExecutor final : public Executor {
 public:
  // Main work runs at once, while background work waits in `held` until the test calls it.
  void on_main(std::function<void()> work) override { work(); }
  void on_background(std::function<void()> work) override { held.push_back(std::move(work)); }
  std::vector<std::function<void()>> held;
};

// Calls count when the page's message is received, and answers count when sent. A message that is
// not JSON counts as both.
TEST_F(ChannelTest, CountsCallsAndAnswersSoTheWindowKnowsWhenThePageIsQuiet) {
  HeldExecutor held;
  Channel counted(*state, held, window, outbox);
  EXPECT_EQ(counted.load(), (ChannelLoad{0, 0}));
  counted.receive(page, R"({"id": 1, "command": "running_apps", "args": {}})");  // background
  // The background call has been counted, but its answer is held.
  EXPECT_EQ(counted.load(), (ChannelLoad{1, 0}));
  counted.receive(page, R"({"id": 2, "command": "is_admin"})");  // main: answered at once
  counted.receive(page, R"({"id": 3, "command": "window.state"})");
  counted.receive(page, "not json");
  // Three main-thread messages, each answered at once: 1 + 3 calls, 0 + 3 answers.
  EXPECT_EQ(counted.load(), (ChannelLoad{4, 3}));
  counted.receive("https://elsewhere.example/", R"({"id": 4, "command": "is_admin"})");  // not the page's
  // A message from another origin is counted as neither a call nor an answer.
  EXPECT_EQ(counted.load(), (ChannelLoad{4, 3}));
  ASSERT_EQ(held.held.size(), 1u);
  held.held.front()();
  // Running the held work sends the last answer, so every call has been answered.
  EXPECT_EQ(counted.load(), (ChannelLoad{4, 4}));
}

}  // namespace
}  // namespace velocis
