// The updater's Windows half under Wine: WinHTTP against a loopback server (production allows
// only https, so the seam is tested directly over plain http), and libgcrypt's static mingw
// build verifying a real minisign signature.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/updater.h"
#include "platform/http_client.h"
#include "tests/support/update_fixtures.h"

namespace velocis {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::LoopbackServer;

TEST(WinHttpClient, StreamsABodyWithItsLengthFromLoopback) {
  LoopbackServer server;
  std::string body(200 * 1024, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 13);
  server.put("/velocis-0.5.0.msi", body);
  auto client = make_http_client();
  std::optional<HttpHead> head;
  std::string got;
  int chunks = 0;
  auto done = client->get(
      server.url("/velocis-0.5.0.msi"), [&](const HttpHead& h) { head = h; },
      [&](std::string_view chunk) -> Result<void> {
        got += chunk;
        ++chunks;
        return {};
      });
  if (!done && done.error().find("(os error 12029)") != std::string::npos)
    GTEST_SKIP() << "this Wine's WinHTTP cannot reach http://127.0.0.1: " << done.error();
  ASSERT_TRUE(done) << done.error();
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200u);
  EXPECT_EQ(head->content_length, body.size());
  EXPECT_EQ(got, body);
  EXPECT_GE(chunks, 1);
}

TEST(WinHttpClient, ReportsAMissingFileAndAnAbortedTransfer) {
  LoopbackServer server;
  server.put("/latest.json", std::string(100 * 1024, 'j'));
  auto client = make_http_client();
  auto ignore_head = [](const HttpHead&) {};
  EXPECT_EQ(client->get(server.url("/missing"), ignore_head, [](std::string_view) -> Result<void> { return {}; }).error(),
            "the server answered HTTP 404 for " + server.url("/missing"));
  auto stopped = client->get(server.url("/latest.json"), ignore_head,
                             [](std::string_view) -> Result<void> { return fail("too large"); });
  EXPECT_EQ(stopped.error(), "too large");
  // Nothing listens on port 1.
  auto refused = client->get("http://127.0.0.1:1/latest.json", ignore_head,
                             [](std::string_view) -> Result<void> { return {}; });
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error(), StartsWith("WinHttpSendRequest: "));
  EXPECT_THAT(refused.error(), HasSubstr("(os error 120"));
}

// A key pair and signature made once with minisign 0.11 (the secret key was thrown away).
constexpr std::string_view vector_key =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRkNENkI3Njk0OTU2Q0M1NApSV1JVekZaSmFiZlcvR1RMVGxhUjNyOHQvcVJG"
    "QUI4Tk1acUQ2N1hCVmlVaWZtMGNrQTI2VTBLVwo=";
constexpr std::string_view vector_signature =
    "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVSVXpGWkphYmZXL0RtTkZDbjVBRlJUa09xS01I"
    "NXI0Qk44bHZRRThRcFllWWcxcEpGNzBVKzlZQ2pFcmlHK0NYNjl4ZXU0YUtUQ0JQeVd0dHNFT0lTc05NY0tvOUhQOFFjPQp0cnVzdGVkIGNvbW1l"
    "bnQ6IHZlbG9jaXMgd2luZSB2ZWN0b3IKUmY2RStleW13eHN1TUY0Q2R3NjFlemZZc2VVV3RZaTRYZTVqRElTNTd5VGhUaGVBZU1Ud01DdE5MTk1a"
    "YWxiZ09sOHQrRUFBcVVaNFppVmRYT1VrRGc9PQo=";
constexpr std::string_view vector_package = "Velocis update package for the Wine test";

TEST(MinisignOnWindows, LibgcryptVerifiesAPrehashedSignatureAndRefusesATamperedFile) {
  auto key = parse_minisign_key(vector_key);
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(key_id_text(key->key_id), "FCD6B7694956CC54");
  auto signature = parse_minisign_signature(decode_base64(vector_signature).value());
  ASSERT_TRUE(signature) << signature.error();
  EXPECT_TRUE(signature->prehashed);
  EXPECT_EQ(signature->trusted_comment, "velocis wine vector");
  auto verified = verify_minisign(*key, *signature, vector_package);
  EXPECT_TRUE(verified) << verified.error();
  std::string tampered(vector_package);
  tampered[0] = 'v';
  EXPECT_EQ(verify_minisign(*key, *signature, tampered).error(), "the update package does not match its signature");
}

}  // namespace
}  // namespace velocis
