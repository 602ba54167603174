/*
 * Checks a release manifest and installs its package. check_for_update fetches the manifest from
 * an allowed address (at most 1 MiB), compares versions and picks the entry for update_target.
 * download_and_install rechecks the address, version, signature and trusted comment before
 * downloading (at most 512 MiB). It then verifies the package with minisign, saves it through
 * update_files and starts the installer detached. check_for_page and install_latest each begin
 * with a fresh check. deployed_updater_config takes the generated build values and never allows
 * loopback http.
 */
#include "shell/updater/updater.h"

#include "base/paths.h"
#include "base/text.h"
#include "engine/runner.h"
#include "shell/updater/text_parts.h"
#include "updater_config.h"  // generated from the build's deployment values

namespace velocis {

namespace {

using updater_text::trim;

// 1 MiB for the manifest text and 512 MiB for the package; both are held whole in memory.
constexpr std::uint64_t manifest_limit = 1 << 20;
constexpr std::uint64_t package_limit = 512ull << 20;

// Production accepts https only; tests and the sim may use plain http to a loopback host.
Result<HttpUrl> allowed_url(const UpdaterConfig& config, std::string_view url, std::string_view what) {
  auto parsed = parse_http_url(url);
  if (!parsed) return fail("the " + std::string(what) + " address is not valid: " + parsed.error());
  if (parsed->scheme == "https") return parsed;
  if (config.allow_loopback_http && is_loopback_host(parsed->host)) return parsed;
  return fail("the " + std::string(what) + " address must use https: " + std::string(url));
}

// The last segment of the address's path: the name the package was published under.
std::string package_file_name(const HttpUrl& url) {
  // The query is cut off, then the text after the last slash is taken. With no slash, rfind gives
  // npos and npos+1 wraps to 0, so the whole path becomes the name. Example: "/r/v-1.2.0.msi?x=1"
  // gives "v-1.2.0.msi".
  auto path = std::string_view(url.target).substr(0, url.target.find('?'));
  return std::string(path.substr(path.rfind('/') + 1));
}

// Matching ignores case, but the answer is in lower case, so "SETUP.EXE" saves as ".exe". Any
// other ending gives empty, which download_and_install refuses.
std::string package_extension(const HttpUrl& url) {
  auto path = std::string_view(url.target).substr(0, url.target.find('?'));
  if (ends_with_ascii_icase(path, ".msi")) return ".msi";
  if (ends_with_ascii_icase(path, ".exe")) return ".exe";
  return {};
}

}  // namespace

UpdaterConfig deployed_updater_config() { return {VELOCIS_UPDATE_ENDPOINT, VELOCIS_UPDATE_PUBLIC_KEY, false}; }

// Each chunk is checked before it is appended, so the body never exceeds limit. The head is
// ignored. The chunk callback's error or the client's own error comes back through TRY.
Result<std::string> http_get_text(HttpClient& client, std::string_view url, std::uint64_t limit) {
  std::string body;
  TRY(client.get(
      url, [](const HttpHead&) {},
      [&](std::string_view chunk) -> Result<void> {
        if (body.size() + chunk.size() > limit) return fail("the answer of " + std::string(url) + " is too large");
        body += chunk;
        return {};
      }));
  return body;
}

// ---- the updater ----------------------------------------------------------------------------

Json to_json(const UpdateInfo& update) {
  return Json{{"version", update.version}, {"notes", update.notes}, {"pub_date", update.pub_date}};
}

Json to_json(const UpdateProgress& progress) {
  switch (progress.kind) {
    case UpdateProgress::Kind::Started:
      // content_length is null in the JSON when the head carried none.
      return Json{{"event", "Started"},
                  {"content_length", progress.content_length ? Json(*progress.content_length) : Json(nullptr)}};
    // Finished breaks out to the answer after the switch, which also serves any value outside the
    // three cases.
    case UpdateProgress::Kind::Progress: return Json{{"event", "Progress"}, {"chunk_length", progress.chunk_length}};
    case UpdateProgress::Kind::Finished: break;
  }
  return Json{{"event", "Finished"}};
}

Result<std::optional<UpdateInfo>> check_for_update(const Updater& updater) {
  const auto& config = updater.config;
  // An empty endpoint or key is refused before any network use.
  if (config.endpoint.empty() || config.public_key.empty())
    return fail("updates are not configured in this build (no update endpoint or public key)");
  TRY(allowed_url(config, config.endpoint, "update manifest"));
  auto text = http_get_text(updater.http, config.endpoint, manifest_limit);
  if (!text) return fail("cannot fetch the update manifest: " + text.error());
  auto manifest = TRY(parse_update_manifest(*text));
  auto offered = TRY(parse_version(manifest.version));
  auto mine = TRY(parse_version(updater.running_version));
  // An offered version equal to or below the running one means up to date, which is answered as no
  // update, not as an error. Example: 1.2.0 offered while 1.2.0 runs gives nullopt.
  if (compare_versions(offered, mine) <= 0) return std::nullopt;
  // The first entry named update_target wins, and its address must pass the same https rule before
  // it is offered.
  for (auto& [target, package] : manifest.platforms) {
    if (target != update_target) continue;
    TRY(allowed_url(config, package.url, "update package"));
    return UpdateInfo{manifest.version, manifest.notes, manifest.pub_date, package.url, package.signature};
  }
  return fail("the update manifest has no package for " + std::string(update_target));
}

// Example: version 1.3.0 and file "v.msi" give "velocis 1.3.0 v.msi", the exact text the
// signature's trusted comment must hold.
std::string update_trusted_comment(std::string_view version, std::string_view file_name) {
  return "velocis " + std::string(version) + " " + std::string(file_name);
}

// Answers the program to start and its whole command line: msiexec.exe with /i <path> /passive for
// .msi, or the package itself with /S for .exe. Matching ignores case.
Result<std::pair<std::string, std::string>> installer_command(std::string_view package_path) {
  std::string path(package_path);
  if (ends_with_ascii_icase(path, ".msi"))
    return std::pair{std::string("msiexec.exe"),
                     build_command_line("msiexec.exe", std::vector<std::string>{"/i", path, "/passive"})};
  if (ends_with_ascii_icase(path, ".exe"))
    return std::pair{path, build_command_line(path, std::vector<std::string>{"/S"})};
  return fail("the update package must be an .msi or .exe installer");
}

Result<void> download_and_install(const Updater& updater, const UpdateInfo& update, const ProgressCallback& progress) {
  const auto& config = updater.config;
  // The address is checked here too, so the rule holds for any UpdateInfo passed in, not just
  // those from check_for_update.
  auto url = TRY(allowed_url(config, update.url, "update package"));
  auto extension = package_extension(url);
  if (extension.empty()) return fail("the update package must be an .msi or .exe installer");
  // It names the saved file: digits, letters, dots, dashes. An older or the same version is a
  // rollback to a release whose faults are known.
  auto offered = TRY(parse_version(update.version));
  if (compare_versions(offered, TRY(parse_version(updater.running_version))) <= 0)
    return fail("the update's version " + update.version + " is not above the running version " +
                updater.running_version + "; refusing to install it");
  // Everything that can refuse the update is checked before a byte is downloaded or run.
  auto key = TRY(parse_minisign_key(config.public_key));
  // A blank signature gets its own reason before any decoding.
  if (trim(update.signature).empty()) return fail("the update has no signature; refusing to install it");
  // The manifest carries base64 of the whole .minisig file text, which is decoded here and then
  // parsed.
  auto signature_text = decode_base64(trim(update.signature));
  if (!signature_text) return fail("the update signature is not base64 text");
  auto signature = TRY(parse_minisign_signature(*signature_text));
  // The trusted comment (checked with the package below) names the release; a package signed
  // for another version or file, such as an older release, still validly signed, is not this
  // update.
  auto signed_for = update_trusted_comment(update.version, package_file_name(url));
  if (signature.trusted_comment != signed_for)
    return fail("the update signature is for \"" + decode_utf8_lossy(signature.trusted_comment) + "\", not for \"" +
                signed_for + "\"; refusing to install the update");

  std::string package;
  std::optional<std::uint64_t> expected;
  // expected keeps the head's Content-Length for the completeness check below; progress is
  // reported from the client's callbacks.
  auto got = updater.http.get(
      update.url,
      [&](const HttpHead& head) {
        expected = head.content_length;
        if (progress) progress({UpdateProgress::Kind::Started, head.content_length, 0});
      },
      [&](std::string_view chunk) -> Result<void> {
        // The size limit is checked before appending, so at most 512 MiB is ever held.
        if (package.size() + chunk.size() > package_limit) return fail("the update package is too large");
        package += chunk;
        if (progress) progress({UpdateProgress::Kind::Progress, std::nullopt, chunk.size()});
        return {};
      });
  if (!got) return fail("cannot download the update: " + got.error());
  // With a Content-Length, a body of any other size is refused; without one, any body within the
  // limit passes. Example: a Content-Length of 1000 with 900 bytes received fails.
  if (expected && package.size() != *expected) return fail("cannot download the update: the download ended early");
  if (progress) progress({UpdateProgress::Kind::Finished, std::nullopt, 0});

  // Nothing is written to disk until the whole package has passed both signature checks.
  auto verified = verify_minisign(key, signature, package);
  if (!verified) return fail(verified.error() + "; refusing to install the update");

  // Not the temp folder: any program of the user may write there, and the installer runs
  // elevated from whatever the path holds when msiexec opens it.
  auto folder = updater.update_files.update_folder();
  if (!folder) return fail("cannot prepare the folder for the update: " + folder.error());
  // Example: version 1.3.0 with ".msi" saves as "velocis-update-1.3.0.msi" in the update folder.
  // The version has already passed parse_version.
  std::string path = join_path(*folder, "velocis-update-" + update.version + extension);
  // The path ends in the extension chosen above, so installer_command picks the matching installer
  // form.
  auto [program, command_line] = TRY(installer_command(path));
  // Held, unchangeable, from its creation until the installer has started.
  auto held = updater.update_files.create_update_file(path, package);
  if (!held) return fail("cannot save the update to " + path + ": " + os_error_text(held.error()));
  // Returns once the installer has started, without waiting for it to finish.
  if (auto started = updater.launcher.start_detached(program, command_line); !started)
    return fail("cannot start the installer: " + os_error_text(started.error()));
  return {};
}

// Answers null when up to date; otherwise the version, notes and date.
Result<Json> check_for_page(const Updater& updater) {
  auto update = TRY(check_for_update(updater));
  return update ? to_json(*update) : Json(nullptr);
}

Result<void> install_latest(const Updater& updater, const ProgressCallback& progress) {
  auto update = TRY(check_for_update(updater));
  // Being up to date is an error here, since there is nothing to install.
  if (!update) return fail("Velocis " + updater.running_version + " is up to date; there is no update to install");
  return download_and_install(updater, *update, progress);
}

}  // namespace velocis
