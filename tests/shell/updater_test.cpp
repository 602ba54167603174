/*
 * Tests the updater from minisign key and signature parsing through version ordering and manifest
 * parsing to check_for_update and download_and_install. The install tests run against a fake HTTP
 * client, a recording launcher and one shared simulated PC, and one test runs against a real
 * loopback server. Most tests are tables: each row holds an input and the error prefix it should
 * give, where an empty error means success. UpdaterWorld wires one Updater per case to fresh fakes
 * and deletes the saved package first, so cases can reuse the single SimFixture. Install cases
 * first call check_for_update to get the UpdateInfo they pass on, except the version-refusal case,
 * which builds it directly.
 */
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/commands.h"
#include "engine/runner.h"
#include "shell/updater/updater.h"
#include "tests/support/fakes/http.h"
#include "tests/support/fakes/launcher.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/update_fixtures.h"

namespace velocis {
namespace {

using testing::base64;
using testing::LoopbackServer;
using testing::signer;

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

// Splits on newlines, swaps the zero-based line at index, and rejoins with a newline after every
// line, so the result always ends in one. For example, "a\nb\nc" with index 1 and "X" gives
// "a\nX\nc\n". lines.at throws std::out_of_range when index is past the last line.
std::string replace_line(std::string text, int index, const std::string& line) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  // getline drops each newline, so a trailing newline adds no empty last line.
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  lines.at(index) = line;
  std::string out;
  for (auto& l : lines) out += l + "\n";
  return out;
}

// The same signature bytes under another algorithm name.
std::string relabel(const std::string& signature_file, const std::string& algorithm) {
  auto line = signature_file.substr(signature_file.find('\n') + 1);
  line = line.substr(0, line.find('\n'));
  // Keeps the decoded bytes after the first two, which the relabelled-prehashed case treats as the
  // algorithm label, prefixes the new label, and re-encodes the result. value() throws if the line
  // is not base64.
  return replace_line(signature_file, 1, base64(algorithm + decode_base64(line).value().substr(2)));
}

// The bytes that are signed and served in most cases. Tests flip single bits in copies of it, and
// Started's content_length is checked against its size.
const std::string package = "MSI package bytes \x01\x02\x03 of version 0.5.0" + std::string(300, 'x');

// ---- signatures -----------------------------------------------------------------------------

struct SignatureCase {
  // Used only to label failure messages.
  std::string name;
  std::string data;       // what was downloaded
  std::string signature;  // the .minisig text
  std::string error;      // empty: accepted
};

// Every row must parse, then is verified with the one public key. StartsWith lets the real message
// run on past the expected text. The untrusted-comment row passes because that line is not covered
// by any signature, while the trusted-comment row fails.
TEST(VerifyMinisign, AcceptsOnlyTheFileOurKeySignedWithItsTrustedComment) {
  auto& s = signer();
  auto prehashed = s.sign(package);
  // The third argument true produces the signature the cases call legacy; the relabelled row shows
  // that changing only its label does not let it pass.
  auto legacy = s.sign(package, "good", true);
  auto tampered = package;
  // Flips the low bit of byte 5, so the data differs from what was signed by a single bit.
  tampered[5] ^= 1;
  const SignatureCase cases[] = {
      {"prehashed ED", package, prehashed, ""},
      {"legacy Ed", package, legacy, ""},
      {"untrusted comment changed", package, replace_line(prehashed, 0, "untrusted comment: anything at all"), ""},
      {"tampered file", tampered, prehashed, "the update package does not match its signature"},
      {"tampered file, legacy", tampered, legacy, "the update package does not match its signature"},
      {"another key", package, s.sign(package, "other"), "the update was signed with another key"},
      {"trusted comment changed", package, replace_line(prehashed, 2, "trusted comment: velocis 9.9.9"),
       "the update signature's trusted comment was altered"},
      {"legacy signature relabelled prehashed", package, relabel(legacy, "ED"),
       "the update package does not match its signature"},
  };
  // Stops the test if the key cannot be parsed, since every row dereferences it.
  auto key = parse_minisign_key(s.public_key());
  ASSERT_TRUE(key) << key.error();
  for (const auto& c : cases) {
    auto signature = parse_minisign_signature(c.signature);
    // Even the altered rows must parse, because their damage is meant to be caught at
    // verification.
    ASSERT_TRUE(signature) << c.name << ": " << signature.error();
    auto verified = verify_minisign(*key, *signature, c.data);
    if (c.error.empty())
      EXPECT_TRUE(verified) << c.name << ": " << verified.error();
    else {
      // ASSERT stops the row here, so error() is never read from a successful result.
      ASSERT_FALSE(verified) << c.name;
      EXPECT_THAT(verified.error(), StartsWith(c.error)) << c.name;
    }
  }
}

// The mismatch message names the signing key's id first and the expected id second, both in
// key_id_text form.
TEST(VerifyMinisign, NamesBothKeyIdsWhenAnotherKeySigned) {
  auto& s = signer();
  auto key = parse_minisign_key(s.public_key()).value();
  auto other = parse_minisign_key(s.public_key("other")).value();
  auto signature = parse_minisign_signature(s.sign(package, "other")).value();
  EXPECT_EQ(verify_minisign(key, signature, package).error(), "the update was signed with another key (key id " +
                                                                  key_id_text(other.key_id) + ", expected " +
                                                                  key_id_text(key.key_id) + ")");
  // The id as minisign prints it in the key file's comment.
  EXPECT_THAT(decode_base64(s.public_key()).value(), HasSubstr("public key " + key_id_text(key.key_id)));
}

TEST(ParseMinisign, RefusesDamagedKeysAndSignatureFiles) {
  auto& s = signer();
  // public_key() returns the key file as base64, so it is decoded to reach its lines.
  auto file = decode_base64(s.public_key()).value();
  // key_line is the key file's second line, without the comment line above it.
  auto key_line = file.substr(file.find('\n') + 1, 56);
  EXPECT_TRUE(parse_minisign_key(key_line)) << "the bare key line is accepted too";
  // The bad keys are: empty text, text that is not base64, a whole file whose key line is too
  // short, the key line with its first four characters cut, and a base64 record with an unaccepted
  // two-byte label. All of them give one shared message.
  for (std::string bad : {std::string(""), std::string("not base64!"), base64("untrusted comment: x\nAAAA\n"),
                          key_line.substr(4), base64("Ex" + std::string(40, 'k'))})
    EXPECT_EQ(parse_minisign_key(bad).error(), "the update public key is not a minisign public key") << bad;

  auto good = s.sign(package);
  const std::pair<std::string, std::string> damaged[] = {
      {"", "the update signature is incomplete"},
      {good.substr(0, good.rfind("trusted comment")), "the update signature is incomplete"},
      {replace_line(good, 0, "no comment"), "the update signature has no untrusted comment line"},
      {replace_line(good, 2, "comment: x"), "the update signature has no trusted comment line"},
      {replace_line(good, 1, "AAAA"), "the update signature is not a minisign signature"},
      {replace_line(good, 1, base64("Xx" + std::string(72, 's'))), "the update signature uses an unknown algorithm"},
      {replace_line(good, 3, "short=="), "the update signature's global signature is not valid"},
  };
  for (const auto& [text, error] : damaged) EXPECT_EQ(parse_minisign_signature(text).error(), error) << text;
}

// ---- versions and the manifest --------------------------------------------------------------

TEST(CompareVersions, FollowsSemanticVersioningPrecedence) {
  // Each is below the next.
  const char* ordered[] = {"0.3.9",      "0.4.0-alpha",  "0.4.0-alpha.1", "0.4.0-alpha.beta",
                           "0.4.0-beta", "0.4.0-beta.2", "0.4.0-beta.11", "0.4.0-rc.1",
                           "0.4.0",      "0.4.1",        "0.10.0",        "1.0.0"};
  // Checks each adjacent pair in both directions. Examples: beta.2 is below beta.11, so numeric
  // identifiers compare as numbers; alpha.1 is below alpha.beta; 0.10.0 is above 0.4.1; and any
  // prerelease is below its plain release.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    auto a = parse_version(ordered[i]).value(), b = parse_version(ordered[i + 1]).value();
    EXPECT_LT(compare_versions(a, b), 0) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(compare_versions(b, a), 0) << ordered[i + 1] << " > " << ordered[i];
  }
  // Build metadata after + does not affect precedence.
  EXPECT_EQ(compare_versions(parse_version("0.4.0+build.7").value(), parse_version("0.4.0").value()), 0);
  // The refused inputs have too few or too many parts, a prefix, leading zeros in a part or
  // identifier, an empty prerelease or build, a non-numeric part, or a leading minus. Each gives
  // the same message quoting the input.
  for (const char* bad : {"", "0.4", "0.4.0.1", "v0.4.0", "00.4.0", "0.4.0-", "0.4.0-01", "0.4.0+", "0.4.x", "-1.0.0"})
    EXPECT_EQ(parse_version(bad).error(), "not a version (major.minor.patch): \"" + std::string(bad) + "\"");
}

// platforms is read into an ordered list of name and entry pairs. An error names the path of the
// bad field, with nested names in backticks, and StartsWith allows the parser to add its own
// detail after it.
TEST(ParseUpdateManifest, ReadsTheRecordAndNamesTheBadField) {
  auto manifest =
      parse_update_manifest(R"({"version": "0.5.0", "notes": "Faster boost", "pub_date": "2026-12-01T10:00:00Z",
      "platforms": {"windows-x86_64": {"url": "https://u.example/v.msi", "signature": "c2ln"}}})");
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->version, "0.5.0");
  EXPECT_EQ(manifest->notes, "Faster boost");
  EXPECT_EQ(manifest->pub_date, "2026-12-01T10:00:00Z");
  ASSERT_EQ(manifest->platforms.size(), 1u);
  EXPECT_EQ(manifest->platforms[0].first, "windows-x86_64");
  EXPECT_EQ(manifest->platforms[0].second.url, "https://u.example/v.msi");

  const std::pair<const char*, const char*> bad[] = {
      {"", "invalid update manifest: "},
      {"[1]", "invalid update manifest: invalid type: sequence"},
      {R"({"platforms": {}})", "invalid update manifest: missing field `version`"},
      {R"({"version": 5, "platforms": {}})", "invalid update manifest: field `version`: invalid type"},
      {R"({"version": "latest", "platforms": {}})", "invalid update manifest: field `version`: not a version"},
      {R"({"version": "0.5.0"})", "invalid update manifest: missing field `platforms`"},
      {R"({"version": "0.5.0", "platforms": []})", "invalid update manifest: field `platforms`: invalid type"},
      {R"({"version": "0.5.0", "platforms": {"windows-x86_64": {"signature": "x"}}})",
       "invalid update manifest: field `platforms`: `windows-x86_64`: missing field `url`"},
  };
  for (const auto& [text, error] : bad) {
    auto parsed = parse_update_manifest(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_THAT(parsed.error(), StartsWith(error)) << text;
  }
}

// ---- check and install over fakes -----------------------------------------------------------

using fakes::FakeHttp;
using fakes::RecordingLauncher;
using fakes::WatchedUpdateFiles;

// Only the windows-x86_64 entry carries the given url and signature; the linux entry's empty
// signature shows the updater picks the Windows entry.
std::string manifest_json(const std::string& version, const std::string& url, const std::string& signature) {
  Json manifest{{"version", version},
                {"notes", "notes of " + version},
                {"pub_date", "2026-12-01T10:00:00Z"},
                {"platforms",
                 {{"linux-x86_64", {{"url", "https://u.example/x.tar.gz"}, {"signature", ""}}},
                  {"windows-x86_64", {{"url", url}, {"signature", signature}}}}}};
  return to_compact(manifest);
}

// The updater here runs as 0.4.0 whatever this build's version, so that the cases read as
// written; the newer release is 0.5.0, signed for its package velocis-0.5.0.msi.
constexpr std::string_view running = "0.4.0";
// The trusted comment that sign_newer writes. The install cases expect the signature's comment to
// equal this text exactly, naming both the version and the package file.
constexpr const char* newer_release = "velocis 0.5.0 velocis-0.5.0.msi";
std::string sign_newer(std::string_view data, const char* key = "good") {
  return signer().sign(data, key, false, newer_release);
}

// Where the simulated PC's updates wait for their installer.
constexpr std::string_view saved_package = "C:\\ProgramData\\Velocis\\Updates\\velocis-update-0.5.0.msi";

// One simulated PC for these cases (making one per case is slow); each case starts without a
// saved package.
testing::SimFixture& shared_sim() {
  // A function-local static, built on the first call and reused by every UpdaterWorld for the rest
  // of the run.
  static testing::SimFixture sim;
  return sim;
}

// Members are initialised in declaration order. sim must come before the members that use it, and
// update_files before launcher, which keeps its address.
struct UpdaterWorld {
  // The constructor body runs after all members are built and removes a package left by an earlier
  // case. The result is discarded because a missing file is the usual state.
  UpdaterWorld() { (void)sim.platform.files->delete_file(std::string(saved_package)); }
  testing::SimFixture& sim = shared_sim();
  FakeHttp http;
  WatchedUpdateFiles update_files{*sim.platform.update_files};
  RecordingLauncher launcher{&update_files};
  // The third config field is allow_loopback_http, left off here. The last argument is the running
  // version, 0.4.0.
  Updater updater{{"https://u.example/latest.json", signer().public_key(), false},
                  http,
                  *sim.platform.files,
                  *sim.platform.environment,
                  launcher,
                  update_files,
                  std::string(running)};

  // FakeHttp answers from bodies by URL, and any URL not in the map gets the 404 seen in the
  // unreachable-server test.
  void serve(const std::string& version, const std::string& url, const std::string& signature) {
    http.bodies[updater.config.endpoint] = manifest_json(version, url, signature);
    http.bodies[url] = package;
  }
};

// The result distinguishes failure from "nothing newer": the outer Result holds an optional
// update. With the running version 0.4.0, 0.4.0-rc.2 is older because it is a prerelease, and
// 0.4.1-beta.1 is newer.
TEST(CheckForUpdate, OffersOnlyANewerVersion) {
  const std::pair<const char*, bool> cases[] = {
      {"0.3.9", false}, {"0.4.0", false}, {"0.4.0-rc.2", false}, {"0.4.1-beta.1", true}, {"0.5.0", true}};
  for (const auto& [version, newer] : cases) {
    // A new world for each row, so bodies and the launcher start empty.
    UpdaterWorld world;
    world.serve(version, "https://u.example/velocis.msi", "sig");
    auto checked = check_for_update(world.updater);
    ASSERT_TRUE(checked) << version << ": " << checked.error();
    EXPECT_EQ(checked->has_value(), newer) << version;
    if (newer) {
      EXPECT_EQ((*checked)->version, version);
      EXPECT_EQ((*checked)->url, "https://u.example/velocis.msi");
      // The record sent to the page holds version, notes and pub_date only; url and signature stay
      // out of it. For 0.5.0 it is {"version":"0.5.0","notes":"notes of
      // 0.5.0","pub_date":"2026-12-01T10:00:00Z"}.
      EXPECT_EQ(to_compact(to_json(**checked)), R"({"version":")" + std::string(version) + R"(","notes":"notes of )" +
                                                    version + R"(","pub_date":"2026-12-01T10:00:00Z"})");
    }
  }
}

TEST(CheckForUpdate, RefusesPlainHttpOutsideLoopbackTestsAndMissingConfiguration) {
  struct Case {
    std::string endpoint, package_url;
    bool loopback_flag;
    std::string error;  // empty: the check succeeds
  };
  const Case cases[] = {
      {"http://u.example/latest.json", "https://u.example/v.msi", false,
       "the update manifest address must use https: http://u.example/latest.json"},
      {"http://127.0.0.1:8080/latest.json", "https://u.example/v.msi", false,
       "the update manifest address must use https: http://127.0.0.1:8080/latest.json"},
      {"http://127.0.0.1:8080/latest.json", "http://127.0.0.1:8080/v.msi", true, ""},
      {"http://localhost:8080/latest.json", "http://u.example/v.msi", true,
       "the update package address must use https: http://u.example/v.msi"},
      {"https://u.example/latest.json", "http://u.example/v.msi", false,
       "the update package address must use https: http://u.example/v.msi"},
      {"ftp://u.example/latest.json", "https://u.example/v.msi", false,
       "the update manifest address is not valid: unsupported scheme \"ftp\""},
      {"https://user@u.example/latest.json", "https://u.example/v.msi", false,
       "the update manifest address is not valid: user information is not allowed"},
      {"", "https://u.example/v.msi", false,
       "updates are not configured in this build (no update endpoint or public key)"},
  };
  for (const auto& c : cases) {
    UpdaterWorld world;
    // Set before serve, so that serve stores the manifest body under this row's endpoint.
    world.updater.config.endpoint = c.endpoint;
    world.updater.config.allow_loopback_http = c.loopback_flag;
    world.serve("0.5.0", c.package_url, "sig");
    auto checked = check_for_update(world.updater);
    if (c.error.empty())
      EXPECT_TRUE(checked && checked->has_value()) << c.endpoint;
    else
      EXPECT_EQ(checked.error(), c.error) << c.endpoint;
  }
  // A separate world with a valid endpoint, so the not-configured error can only come from the
  // missing key.
  UpdaterWorld no_key;
  no_key.updater.config.public_key.clear();
  EXPECT_THAT(check_for_update(no_key.updater).error(), HasSubstr("not configured"));
}

// One world is reused and only the manifest body changes. Nothing served gives a wrapped 404, a
// manifest without a windows-x86_64 entry gives its own message, and malformed JSON is passed on
// with the parser's prefix.
TEST(CheckForUpdate, ReportsAnUnreachableServerAndAMissingPlatform) {
  UpdaterWorld world;
  EXPECT_EQ(check_for_update(world.updater).error(),
            "cannot fetch the update manifest: the server answered HTTP 404 for https://u.example/latest.json");
  world.http.bodies[world.updater.config.endpoint] =
      R"({"version": "0.5.0", "platforms": {"linux-x86_64": {"url": "https://u.example/x", "signature": ""}}})";
  EXPECT_EQ(check_for_update(world.updater).error(), "the update manifest has no package for windows-x86_64");
  world.http.bodies[world.updater.config.endpoint] = "{oops";
  EXPECT_THAT(check_for_update(world.updater).error(), StartsWith("invalid update manifest: "));
}

// The reports are one Started carrying the package size, Progress chunks that add up to that size,
// and one Finished. After that, the package is on disk in the ProgramData path and msiexec has
// been started once with /i and /passive.
TEST(DownloadAndInstall, VerifiesThenSavesAndStartsThePassiveInstaller) {
  UpdaterWorld world;
  std::string url = "https://u.example/velocis-0.5.0.msi";
  // The manifest's signature field holds the whole minisign file text, base64-encoded.
  world.serve("0.5.0", url, base64(sign_newer(package)));
  // The first value() unwraps the Result and the second the optional; either throws if there is no
  // update.
  auto update = check_for_update(world.updater).value().value();
  std::vector<UpdateProgress> reports;
  auto installed = download_and_install(world.updater, update, [&](const UpdateProgress& p) { reports.push_back(p); });
  ASSERT_TRUE(installed) << installed.error();

  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(reports.front().kind, UpdateProgress::Kind::Started);
  EXPECT_EQ(reports.front().content_length, package.size());
  EXPECT_EQ(reports.back().kind, UpdateProgress::Kind::Finished);
  std::uint64_t sum = 0;
  // Every report between the first and the last must be Progress.
  for (std::size_t i = 1; i + 1 < reports.size(); ++i) {
    EXPECT_EQ(reports[i].kind, UpdateProgress::Kind::Progress);
    sum += reports[i].chunk_length;
  }
  EXPECT_EQ(sum, package.size());

  // Saved where only administrators can write, not in the user's temp folder.
  std::string saved(saved_package);
  EXPECT_EQ(world.sim.platform.files->read_file(saved).value(), package);
  auto temp = world.sim.platform.environment->temp_folder().value();
  // attributes yields a false result for a path with no file, so nothing was left in the temp
  // folder.
  EXPECT_FALSE(world.sim.platform.files->attributes(temp + "\\velocis-update-0.5.0.msi"));
  // Compared with build_command_line's output, so the quoting of the saved path matches what the
  // updater builds.
  EXPECT_THAT(
      world.launcher.started,
      ElementsAre(std::pair<std::string, std::string>(
          "msiexec.exe", build_command_line("msiexec.exe", std::vector<std::string>{"/i", saved, "/passive"}))));
}

// In every row nothing is launched or saved. downloaded says whether the package was fetched.
// Faults visible in the signature text alone are refused after the manifest request only: a
// missing signature, bad base64, an incomplete file, or a comment naming another release. A wrong
// key, a mismatched file and an altered comment are caught only after the package has been
// requested.
TEST(DownloadAndInstall, RefusesAnUnsignedOrBadlySignedPackageBeforeAnythingRuns) {
  auto tampered = package;
  // Flips the low bit of the last byte.
  tampered.back() ^= 1;
  struct Case {
    std::string name, signature, error;
    bool downloaded;
  };
  const Case cases[] = {
      {"missing", "", "the update has no signature; refusing to install it", false},
      {"not base64", "###", "the update signature is not base64 text", false},
      {"not a signature file", base64("hello"), "the update signature is incomplete", false},
      {"another key", base64(sign_newer(package, "other")), "the update was signed with another key", true},
      {"for another file", base64(sign_newer(tampered)),
       "the update package does not match its signature; refusing to install the update", true},
      // An older release, validly signed, offered as this one: its comment names it...
      {"signed for an older version", base64(signer().sign(package, "good", false, "velocis 0.3.0 velocis-0.3.0.msi")),
       "the update signature is for \"velocis 0.3.0 velocis-0.3.0.msi\", not for \"velocis 0.5.0 velocis-0.5.0.msi\"",
       false},
      {"signed for another file", base64(signer().sign(package, "good", false, "velocis 0.5.0 velocis-0.5.0.exe")),
       "the update signature is for \"velocis 0.5.0 velocis-0.5.0.exe\"", false},
      {"signed without a release", base64(signer().sign(package, "good", false, "velocis 0.5.0")),
       "the update signature is for \"velocis 0.5.0\"", false},
      // ...and a comment rewritten to name this one no longer matches its global signature.
      {"trusted comment changed",
       base64(replace_line(signer().sign(package, "good", false, "velocis 0.3.0 velocis-0.3.0.msi"), 2,
                           std::string("trusted comment: ") + newer_release)),
       "the update signature's trusted comment was altered; refusing to install the update", true},
  };
  for (const auto& c : cases) {
    UpdaterWorld world;
    std::string url = "https://u.example/velocis-0.5.0.msi";
    world.serve("0.5.0", url, c.signature);
    // check_for_update does not look at the signature, so every row still yields an update.
    auto update = check_for_update(world.updater).value().value();
    auto installed = download_and_install(world.updater, update, nullptr);
    ASSERT_FALSE(installed) << c.name;
    EXPECT_THAT(installed.error(), StartsWith(c.error)) << c.name;
    EXPECT_TRUE(world.launcher.started.empty()) << c.name;
    // asked holds one entry for the manifest, plus one more if the package was requested.
    EXPECT_EQ(world.http.asked.size(), c.downloaded ? 2u : 1u) << c.name;
    EXPECT_FALSE(world.sim.platform.files->attributes(saved_package)) << c.name;
  }
}

// A manifest that offers this version or an older one, passed to the install directly.
TEST(DownloadAndInstall, RefusesAVersionNotAboveTheRunningOne) {
  // The version is checked inside download_and_install itself, before any request, as the empty
  // asked list shows. Each signature is otherwise valid for the file it names.
  for (std::string version : {"0.4.0", "0.3.0", "0.4.0-rc.1"}) {
    UpdaterWorld world;
    std::string file = "velocis-" + version + ".msi";
    std::string url = "https://u.example/" + file;
    // The comment names this row's own version and file, so the signature checks alone would pass.
    auto signature = base64(signer().sign(package, "good", false, ("velocis " + version + " " + file).c_str()));
    world.serve(version, url, signature);
    // The two empty strings are the fields the page record shows between version and url.
    UpdateInfo update{version, "", "", url, signature};
    auto installed = download_and_install(world.updater, update, nullptr);
    ASSERT_FALSE(installed) << version;
    EXPECT_EQ(installed.error(),
              "the update's version " + version + " is not above the running version 0.4.0; refusing to install it");
    EXPECT_TRUE(world.launcher.started.empty());
    EXPECT_TRUE(world.http.asked.empty());
  }
}

// The package file: an earlier one (planted, or left by a failed update) is replaced by a new
// file, never written through, and stays unchanged while the installer starts.
TEST(DownloadAndInstall, SavesANewFileInPlaceOfAnEarlierOne) {
  // A symbolic link planted at the package path must be replaced by a regular file holding the
  // package, the file it pointed to must stay untouched, and the package must be held while the
  // installer starts.
  UpdaterWorld world;
  std::string url = "https://u.example/velocis-0.5.0.msi";
  world.serve("0.5.0", url, base64(sign_newer(package)));
  // host maps the simulated path to its real location, so std::filesystem can plant the link
  // there.
  auto host = world.sim.host(saved_package);
  std::filesystem::create_directories(host.parent_path());
  auto elsewhere = host.parent_path() / "elsewhere.msi";
  std::ofstream(elsewhere) << "someone else's";
  std::filesystem::create_symlink(elsewhere, host);  // a link in the package's place
  auto update = check_for_update(world.updater).value().value();
  ASSERT_TRUE(download_and_install(world.updater, update, nullptr));
  EXPECT_FALSE(std::filesystem::is_symlink(host));
  EXPECT_EQ(world.sim.platform.files->read_file(std::string(saved_package)).value(), package);
  std::ifstream kept(elsewhere);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "someone else's");
  // held_while_starting has one entry per launch; a single true means one launch, with the file
  // held.
  EXPECT_EQ(world.launcher.held_while_starting, std::vector<bool>{true});
}

// An .msi runs through msiexec with /i and /passive, and a path with spaces is quoted. An .exe,
// matched here in upper case, runs itself with /S. Any other extension is refused.
TEST(InstallerCommand, RunsMsiAndNsisPackagesPassively) {
  using Command = std::pair<std::string, std::string>;
  EXPECT_EQ(installer_command(R"(C:\Users\Ana Maria\AppData\Local\Temp\velocis-update-0.5.0.msi)").value(),
            Command("msiexec.exe",
                    R"(msiexec.exe /i "C:\Users\Ana Maria\AppData\Local\Temp\velocis-update-0.5.0.msi" /passive)"));
  EXPECT_EQ(installer_command(R"(C:\Temp\velocis-update-0.5.0.EXE)").value(),
            Command(R"(C:\Temp\velocis-update-0.5.0.EXE)", R"(C:\Temp\velocis-update-0.5.0.EXE /S)"));
  EXPECT_EQ(installer_command(R"(C:\Temp\velocis.zip)").error(),
            "the update package must be an .msi or .exe installer");
}

// Each kind writes only its own fields. Started writes content_length as null when the length is
// unknown, Progress writes chunk_length, and Finished writes only the event.
TEST(UpdateProgress, TravelsToThePageAsJson) {
  using Kind = UpdateProgress::Kind;
  EXPECT_EQ(to_compact(to_json(UpdateProgress{Kind::Started, 1234, 0})),
            R"({"event":"Started","content_length":1234})");
  EXPECT_EQ(to_compact(to_json(UpdateProgress{Kind::Started, std::nullopt, 0})),
            R"({"event":"Started","content_length":null})");
  EXPECT_EQ(to_compact(to_json(UpdateProgress{Kind::Progress, std::nullopt, 100})),
            R"({"event":"Progress","chunk_length":100})");
  EXPECT_EQ(to_compact(to_json(UpdateProgress{Kind::Finished, std::nullopt, 0})), R"({"event":"Finished"})");
}

// ---- end to end over loopback HTTP ----------------------------------------------------------

TEST(UpdaterOverLoopback, ChecksDownloadsVerifiesAndStartsTheInstaller) {
  // 300 KiB of bytes i*7 kept to 8 bits; byte 37 is 259, which becomes 3. The size makes the
  // download arrive in more than one chunk, as chunks > 1 checks.
  std::string big(300 * 1024, '\0');  // several reads' worth
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  LoopbackServer server;
  server.put("/velocis-0.5.0.msi", big);
  // The manifest points at this server's package and carries a signature over big.
  server.put("/latest.json", manifest_json("0.5.0", server.url("/velocis-0.5.0.msi"), base64(sign_newer(big))));

  testing::SimFixture sim;
  auto client = make_http_client();
  RecordingLauncher launcher;
  // allow_loopback_http is on because the server speaks plain http on loopback; the client is the
  // real one from make_http_client.
  Updater updater{{server.url("/latest.json"), signer().public_key(), true},
                  *client,
                  *sim.platform.files,
                  *sim.platform.environment,
                  launcher,
                  *sim.platform.update_files,
                  std::string(running)};
  auto update = check_for_update(updater);
  ASSERT_TRUE(update) << update.error();
  ASSERT_TRUE(update->has_value());
  EXPECT_EQ((*update)->version, "0.5.0");

  std::optional<std::uint64_t> total;
  std::uint64_t sum = 0;
  int chunks = 0;
  auto installed = download_and_install(updater, **update, [&](const UpdateProgress& p) {
    if (p.kind == UpdateProgress::Kind::Started) total = p.content_length;
    if (p.kind == UpdateProgress::Kind::Progress) sum += p.chunk_length, ++chunks;
  });
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(total, big.size());
  EXPECT_EQ(sum, big.size());
  EXPECT_GT(chunks, 1);
  ASSERT_EQ(launcher.started.size(), 1u);
  EXPECT_EQ(launcher.started[0].first, "msiexec.exe");
  EXPECT_THAT(launcher.started[0].second, HasSubstr("velocis-update-0.5.0.msi /passive"));
  EXPECT_EQ(sim.platform.files->read_file(saved_package).value(), big);

  // The same server with a package that is not the signed one: nothing starts.
  auto tampered = big;
  // put replaces the served body, while the reused update still carries the signature over the
  // original bytes.
  tampered[1000] ^= 1;
  server.put("/velocis-0.5.0.msi", tampered);
  launcher.started.clear();
  EXPECT_THAT(download_and_install(updater, **update, nullptr).error(),
              HasSubstr("does not match its signature; refusing to install the update"));
  EXPECT_TRUE(launcher.started.empty());
}

// The client reaches only loopback hosts over http and refuses https. A 404 error quotes the full
// address.
TEST(LoopbackHttpClient, RefusesHttpsAndOtherHosts) {
  auto client = make_http_client();
  auto ignore_head = [](const HttpHead&) {};
  auto ignore_chunk = [](std::string_view) -> Result<void> { return {}; };
  EXPECT_EQ(client->get("http://example.com/latest.json", ignore_head, ignore_chunk).error(),
            "the simulated PC reaches loopback hosts only, not example.com");
  EXPECT_THAT(client->get("https://127.0.0.1/latest.json", ignore_head, ignore_chunk).error(),
              StartsWith("https is not available on the simulated PC"));
  LoopbackServer server;
  EXPECT_EQ(client->get(server.url("/missing"), ignore_head, ignore_chunk).error(),
            "the server answered HTTP 404 for " + server.url("/missing"));
}

// The commands link no updater, so the update rows and the progress event describe its records
// themselves, for the page's contract test: the descriptions must be what it writes.
TEST(UpdaterWire, TheContractDescribesTheRecordsTheUpdaterWrites) {
  // Adds the shape's optional names to the record's keys, so optional fields missing from a sample
  // still count.
  auto keys = [](const Json& record, std::span<const std::string_view> optional = {}) {
    std::set<std::string> all(optional.begin(), optional.end());
    for (const auto& [key, value] : record.items()) all.insert(key);
    return all;
  };
  // The update_check answer shape must list exactly the keys that to_json writes for UpdateInfo.
  const Shape& found = find_command("update_check")->answer;
  EXPECT_EQ(keys(found.sample(), found.optional), keys(to_json(UpdateInfo{})));
  const Shape& progress = std::ranges::find(all_events(), update_progress_event, &Event::name)->payload;
  std::set<std::string> written;
  // Each kind writes a different subset of keys, so their union is compared with the progress
  // event's shape.
  for (auto kind : {UpdateProgress::Kind::Started, UpdateProgress::Kind::Progress, UpdateProgress::Kind::Finished})
    written.merge(keys(to_json(UpdateProgress{kind, 1, 1})));
  EXPECT_EQ(keys(progress.sample(), progress.optional), written);
  // event must be in the sample itself, not only among the optional names.
  EXPECT_TRUE(keys(progress.sample()).contains("event"));
}

}  // namespace
}  // namespace velocis
