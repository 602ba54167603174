// The updater's commands on the dev host: token-checked like every /invoke, progress as
// "update-progress" events, the verified package handed to the simulated PC's msiexec.exe, the
// loopback update server named by the environment as the dev host reads it.
#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/setup.h"
#include "shell/http/dev_host.h"
#include "shell/updater/service.h"
#include "shell/updater/version.h"
#include "tests/support/dev_host_fixture.h"
#include "tests/support/update_fixtures.h"

namespace velocis {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class DevHostUpdater : public testing::DevHostFixture {
 protected:
  void SetUp() override {
    // The endpoint names the loopback server's /latest.json, which only publish fills; before that
    // the server answers 404, as the first check below expects. Both variables are set before the
    // platform and updater are built, so the configuration built here can see them.
    setenv("VELOCIS_UPDATE_ENDPOINT", server.url("/latest.json").c_str(), 1);
    setenv("VELOCIS_UPDATE_PUBLIC_KEY", testing::signer().public_key().c_str(), 1);
    auto platform = open_platform({(dir.path() / "pc").string()}).value();
    auto updates = make_update_service(dev_updater_config(platform));
    // The fixture's state is replaced by one built with this real update service, and serving
    // starts only after that, so every request reaches this updater.
    state = std::move(setup(std::move(platform), events, std::move(updates)).value());
    serve();
  }
  // The variables are removed again so later tests do not inherit this server's address and key.
  void TearDown() override {
    unsetenv("VELOCIS_UPDATE_ENDPOINT");
    unsetenv("VELOCIS_UPDATE_PUBLIC_KEY");
    DevHostFixture::TearDown();
  }

  // Release `version` as velocis-<version>.msi holding `package`, with a signature of
  // `signed_bytes` made for that release.
  void publish(const std::string& version, const std::string& package, const std::string& signed_bytes) {
    // The version is in the file name, so each published release has its own path on the server.
    std::string file = "/velocis-" + version + ".msi";
    server.put(file, package);
    Json manifest{{"version", version},
                  {"notes", "Faster boost"},
                  {"pub_date", "2026-12-01T10:00:00Z"},
                  {"platforms",
                   {{"windows-x86_64",
                     {{"url", server.url(file)},
                      {"signature", testing::base64(testing::signer().sign(signed_bytes, "good", false,
                                                                           testing::release_comment(version)))}}}}}};
    server.put("/latest.json", to_compact(manifest));
  }

  testing::LoopbackServer server;
  const std::string running{current_version};
  const std::string newer = testing::newer_version();
};

TEST_F(DevHostUpdater, ChecksAndInstallsWithProgressEvents) {
  EXPECT_EQ(post("/invoke/update_check", "{}", {}, false).status, 401u);
  EXPECT_EQ(post("/invoke/update_install", "{}", {}, false).status, 401u);
  EXPECT_THAT(post("/invoke/update_check").body,
              StartsWith(R"({"err":"cannot fetch the update manifest: the server answered HTTP 404)"));

  // Publishing the running version makes the check answer null and the install refuse.
  publish(running, "same", "same");
  EXPECT_EQ(post("/invoke/update_check").body, R"({"ok":null})");
  EXPECT_EQ(post("/invoke/update_install").body,
            R"({"err":"Velocis )" + running + R"( is up to date; there is no update to install"})");

  // 150 KiB, so the progress chunks must add up to 153600 bytes, the same as the Started event's
  // content_length.
  std::string package(150 * 1024, 'm');
  publish(newer, package, package);
  EXPECT_EQ(post("/invoke/update_check").body,
            R"({"ok":{"version":")" + newer + R"(","notes":"Faster boost","pub_date":"2026-12-01T10:00:00Z"}})");
  auto subscriber = events->subscribe();
  EXPECT_EQ(post("/invoke/update_install").body, R"({"ok":null})");

  std::optional<std::uint64_t> total;
  std::uint64_t sum = 0;
  bool finished = false;
  // A zero wait takes only frames already queued. The install call has already answered, so all of
  // its progress frames are expected to be there by now.
  while (auto frame = EventHub::next(*subscriber, std::chrono::milliseconds(0))) {
    ASSERT_THAT(*frame, StartsWith("event: update-progress\ndata: "));
    // The offset of 6 skips the "data: " prefix to reach the JSON payload.
    auto payload = parse_json(frame->substr(frame->find("data: ") + 6)).value();
    if (payload["event"] == "Started") total = payload["content_length"].get<std::uint64_t>();
    if (payload["event"] == "Progress") sum += payload["chunk_length"].get<std::uint64_t>();
    if (payload["event"] == "Finished") finished = true;
  }
  events->unsubscribe(subscriber);
  EXPECT_EQ(total, package.size());
  EXPECT_EQ(sum, package.size());
  EXPECT_TRUE(finished);

  // The simulated PC records each msiexec.exe call under the updates section; exactly one call
  // with /i, the downloaded file and /passive is expected.
  auto updates = state->platform.control->act("get_section", Json{{"section", "updates"}}).value();
  ASSERT_EQ(updates["installs"].size(), 1u) << to_compact(updates);
  auto call = updates["installs"][0];
  EXPECT_EQ(call[0], "/i");
  EXPECT_THAT(call[1].get<std::string>(), HasSubstr("velocis-update-" + newer + ".msi"));
  EXPECT_EQ(call[2], "/passive");
}

// The served bytes differ from the signed ones, so the install is refused and the simulated PC
// records no installs at all.
TEST_F(DevHostUpdater, RefusesAPackageThatIsNotTheSignedOne) {
  publish(newer, "what the server sends", "what was signed");
  EXPECT_EQ(post("/invoke/update_install").body,
            R"({"err":"the update package does not match its signature; refusing to install the update"})");
  auto updates = state->platform.control->act("get_section", Json{{"section", "updates"}}).value();
  EXPECT_FALSE(updates.contains("installs")) << to_compact(updates);
}

}  // namespace
}  // namespace velocis
