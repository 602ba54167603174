// The updater's commands through the window's channel: page messages in, answers and
// "update-progress" events out, a loopback update server and a recording installer launch
// underneath.
#include <condition_variable>
#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/setup.h"
#include "platform/http_client.h"
#include "shell/updater/service.h"
#include "shell/updater/version.h"
#include "shell/webview2/channel.h"
#include "tests/support/fakes/http.h"
#include "tests/support/fakes/launcher.h"
#include "tests/support/update_fixtures.h"

namespace velocis {
namespace {

using testing::base64;
using ::testing::HasSubstr;
using testing::LoopbackServer;
using testing::signer;

// The origin every page message claims; `send` passes it to `receive` alongside the text.
constexpr std::string_view page = "https://velocis.localhost/index.html";

using fakes::FakeHttp;
using fakes::RecordingLauncher;

// Builds the manifest served as /latest.json, with a single windows-x86_64 entry. Its `url` and
// `signature` decide which package is fetched and whether the signature check passes.
std::string manifest(const std::string& version, const std::string& url, const std::string& signature) {
  return to_compact(Json{{"version", version},
                         {"notes", "Faster scans"},
                         {"pub_date", "2026-12-01T10:00:00Z"},
                         {"platforms", {{"windows-x86_64", {{"url", url}, {"signature", signature}}}}}});
}

// Sets up app state on the simulated PC, with events going to `outbox`, and serves the 300 KiB
// package. Each test calls `start` before any `send`, because `channel` is null until then.
class WindowUpdater : public ::testing::Test {
 protected:
  void SetUp() override {
    // Events go to the shared outbox, so `until_answered` sees answers and "update-progress"
    // events in the one order they were pushed.
    auto made = setup(std::move(sim.platform), std::make_shared<OutboxEvents>(outbox));
    ASSERT_TRUE(made) << made.error();
    state = std::move(*made);
    // The simulated launcher is kept alive here while a recording one replaces it, so an install
    // is recorded instead of run.
    sim_launcher = std::move(state->platform.launcher);
    auto recording = std::make_unique<RecordingLauncher>();
    // This raw pointer stays valid only while `state` still owns the recording launcher.
    launcher = recording.get();
    state->platform.launcher = std::move(recording);
    package.resize(300 * 1024);  // several reads' worth
    // Multiplying the index by 31 gives bytes that vary along the package, so a misplaced or
    // dropped chunk would change the saved file compared later.
    for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>(i * 31);
    server.put(package_path, package);
  }

  // The updater over `config` (the loopback server's when left out) and its channel.
  void start(std::optional<UpdaterConfig> config = std::nullopt, std::unique_ptr<HttpClient> through = nullptr) {
    // The default config uses the loopback manifest URL and the signer's public key, with the
    // third field set to true.
    if (!config) config = UpdaterConfig{server.url("/latest.json"), signer().public_key(), true};
    // Each call replaces the update service and rebuilds the channel, so a test may call `start`
    // again to switch configuration, as the up-to-date test does.
    state->updates = make_update_service(*config);
    // The HTTP client is swapped only when one is given; otherwise the platform's own client
    // reaches the loopback server.
    if (through) state->platform.http = std::move(through);
    // The callback runs under `mutex`, drains the outbox, and sets `answered_first` if the answer
    // to id 2 is already in `history`. It counts each call in `installed_calls` and wakes any
    // waiter.
    channel = std::make_unique<Channel>(*state, executor, window, outbox, [this] {
      std::lock_guard lock(mutex);
      drain();
      for (const auto& m : history) answered_first |= m.contains("ok") && m.value("id", Json()) == 2;
      ++installed_calls;
      woken.notify_all();
    });
  }

  // This returns once `receive` does; work may go on on the executor's threads, so results are
  // collected through `until_answered`.
  void send(std::string_view text) { channel->receive(page, text); }
  int installs() {
    std::lock_guard lock(mutex);
    return installed_calls;
  }

  // Parsed messages go to both lists: `seen` is emptied at each answer, while `history` keeps the
  // whole test's messages for the install callback.
  void drain() {  // with `mutex` held
    for (auto& text : outbox.take()) {
      seen.push_back(parse_json(text).value());
      history.push_back(seen.back());
    }
  }

  // Every message until the answer of `id` (its "ok" or "err"), in order.
  std::vector<Json> until_answered(std::uint64_t id) {
    std::unique_lock lock(mutex);
    // 3000 waits of at most 10 ms bound the wait at about 30 s. The outbox's callback notifies
    // `woken`, so a wait ends early when a message arrives.
    for (int i = 0; i < 3000; ++i) {
      drain();
      for (const auto& m : seen)
        if (m.value("id", Json()) == id && (m.contains("ok") || m.contains("err"))) return std::exchange(seen, {});
      woken.wait_for(lock, std::chrono::milliseconds(10));
    }
    // On timeout the test is marked failed but goes on, with whatever arrived returned.
    ADD_FAILURE() << "no answer for " << id;
    return std::exchange(seen, {});
  }

  // A window control whose operations do nothing, so the channel can be built without a real
  // window.
  class NoWindow final : public WindowControl {
    void window_op(WindowOp) override {}
    bool maximized() override { return false; }
    Result<bool> restart_as_admin() override { return false; }
  };

  testing::SimFixture sim;
  std::mutex mutex;
  std::condition_variable woken;
  // Each new message wakes `woken`, which both `until_answered` and the final wait in the install
  // test sleep on.
  Outbox outbox{[this] { woken.notify_all(); }};
  std::unique_ptr<ProcessLauncher> sim_launcher;  // outlives the state, whose runner uses it
  std::unique_ptr<AppState> state;
  WindowExecutor executor{2};  // a refusal is not queued behind the install it refuses
  NoWindow window;
  LoopbackServer server;
  // This build runs; the newer release's package waits on the server.
  const std::string running{current_version};
  const std::string newer = testing::newer_version();
  // The package's name carries the newer version, so the saved path below carries it too.
  const std::string package_path = "/velocis-" + newer + ".msi";
  std::string package;
  RecordingLauncher* launcher = nullptr;
  std::vector<Json> seen, history;
  bool answered_first = false;
  int installed_calls = 0;
  std::unique_ptr<Channel> channel;
};

TEST_F(WindowUpdater, ChecksThenInstallsReportingProgressAsEvents) {
  // The signature is made over these exact package bytes, so verification succeeds and the install
  // goes ahead.
  server.put("/latest.json", manifest(newer, server.url(package_path), base64(signer().sign(package))));
  start();
  send(R"({"id": 1, "command": "update_check", "args": {}})");
  EXPECT_EQ(until_answered(1),
            std::vector<Json>{Json::parse(R"({"id": 1, "ok": {"version": ")" + newer +
                                          R"(", "notes": "Faster scans", "pub_date": "2026-12-01T10:00:00Z"}})")});

  send(R"({"id": 2, "command": "update_install", "args": {}})");
  auto messages = until_answered(2);
  // The minimum is Started, at least one Progress, Finished and the answer, in that order.
  ASSERT_GE(messages.size(), 4u);
  EXPECT_EQ(messages.front(),
            Json::parse(R"({"event": "update-progress", "payload": {"event": "Started", "content_length": )" +
                        std::to_string(package.size()) + "}}"));
  EXPECT_EQ(messages[messages.size() - 2],
            Json::parse(R"({"event": "update-progress", "payload": {"event": "Finished"}})"));
  EXPECT_EQ(messages.back(), Json::parse(R"({"id": 2, "ok": null})"));
  std::uint64_t sum = 0;
  // Indexes 1 through size-3 must all be Progress events. Their `chunk_length` values must add up
  // to the package size, 300 * 1024 = 307200 bytes.
  for (std::size_t i = 1; i + 2 < messages.size(); ++i) {
    ASSERT_EQ(messages[i]["event"], "update-progress") << messages[i];
    ASSERT_EQ(messages[i]["payload"]["event"], "Progress") << messages[i];
    sum += messages[i]["payload"]["chunk_length"].get<std::uint64_t>();
  }
  EXPECT_EQ(sum, package.size());

  std::string saved = "C:\\ProgramData\\Velocis\\Updates\\velocis-update-" + newer + ".msi";
  EXPECT_EQ(state->platform.files->read_file(saved).value(), package);
  EXPECT_EQ(
      launcher->started,
      (std::vector<std::pair<std::string, std::string>>{{"msiexec.exe", "msiexec.exe /i " + saved + " /passive"}}));
  // The program ends only once the page has its answer.
  std::unique_lock lock(mutex);
  // Waits up to 10 s for the channel's callback, rechecking `installed_calls` at every wake-up.
  woken.wait_for(lock, std::chrono::seconds(10), [&] { return installed_calls > 0; });
  EXPECT_EQ(installed_calls, 1);
  // This is true only if the answer to id 2 was already in `history` when the callback ran.
  EXPECT_TRUE(answered_first);
}

TEST_F(WindowUpdater, ARefusedPackageIsAnErrorAndMayBeTriedAgain) {
  // The signature covers other bytes, so the downloaded package fails verification.
  server.put("/latest.json", manifest(newer, server.url(package_path), base64(signer().sign("another package"))));
  start();
  // The same error for both ids shows that a refused install leaves nothing behind that would
  // block the next attempt.
  for (std::uint64_t id : {3, 4}) {
    send(to_compact(Json{{"id", id}, {"command", "update_install"}}));
    auto messages = until_answered(id);
    EXPECT_EQ(
        messages.back(),
        (Json{{"id", id}, {"err", "the update package does not match its signature; refusing to install the update"}}));
  }
  EXPECT_TRUE(launcher->started.empty());
  EXPECT_EQ(installs(), 0);
}

TEST_F(WindowUpdater, UpToDateAndUnconfiguredBuildsAnswerAsSuch) {
  // The manifest's version equals the running one, so the check answers null and the install is
  // refused.
  server.put("/latest.json", manifest(running, server.url(package_path), "sig"));
  start();
  send(R"({"id": 5, "command": "update_check"})");
  EXPECT_EQ(until_answered(5).back(), Json::parse(R"({"id": 5, "ok": null})"));
  send(R"({"id": 6, "command": "update_install"})");
  EXPECT_EQ(until_answered(6).back(),
            (Json{{"id", 6}, {"err", "Velocis " + running + " is up to date; there is no update to install"}}));

  // A default-constructed config; both commands then answer with a single error message and emit
  // no events.
  start(UpdaterConfig{});  // what a build without deployment values holds
  const std::string unconfigured = "updates are not configured in this build (no update endpoint or public key)";
  send(R"({"id": 7, "command": "update_check"})");
  EXPECT_EQ(until_answered(7), (std::vector<Json>{{{"id", 7}, {"err", unconfigured}}}));
  send(R"({"id": 8, "command": "update_install"})");
  EXPECT_EQ(until_answered(8), (std::vector<Json>{{{"id", 8}, {"err", unconfigured}}}));
  EXPECT_TRUE(launcher->started.empty());
}

TEST_F(WindowUpdater, ASecondInstallWhileOneRunsIsRefusedAndTheWindowsThreadIsNeverHeld) {
  auto network = std::make_unique<FakeHttp>();
  FakeHttp& held = *network;
  // While held, the fake network keeps each request waiting until `release`.
  held.hold();
  start(std::nullopt, std::move(network));
  // Both calls return at once although the network holds the first.
  send(R"({"id": 9, "command": "update_install"})");
  // Waiting until the first request reaches the network ensures the second install overlaps the
  // first.
  held.wait_for_request();
  send(R"({"id": 10, "command": "update_install"})");
  // The answer to id 10 arrives while id 9 is still blocked, because the executor has a second
  // thread.
  EXPECT_EQ(until_answered(10), (std::vector<Json>{{{"id", 10}, {"err", "an update is already being installed"}}}));
  held.release();
  // Once released, the held request ends in an error whose text the first install's answer
  // carries, and nothing is installed.
  EXPECT_THAT(until_answered(9).back()["err"].get<std::string>(), HasSubstr("the network went away"));
  EXPECT_EQ(installs(), 0);
}

}  // namespace
}  // namespace velocis
