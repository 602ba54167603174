#include "shell/updater/updater.h"

#include <algorithm>
#include <charconv>
#include <mutex>

#include <gcrypt.h>

#include "base/paths.h"
#include "engine/runner.h"
#include "base/text.h"
#include "updater_config.h"  // generated from the build's deployment values
#include "velocis_version.h"

namespace velocis {

const std::string_view current_version = VELOCIS_VERSION;

namespace {

constexpr std::uint64_t manifest_limit = 1 << 20;
constexpr std::uint64_t package_limit = 512ull << 20;

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

bool parse_number(std::string_view text, std::uint64_t& out) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool all_digits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return !text.empty();
}

bool identifier_chars(std::string_view text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
  return !text.empty();
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// libgcrypt wants one initialisation per process before its first use.
void init_gcrypt() {
  static std::once_flag once;
  std::call_once(once, [] {
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);  // only public keys here
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
}

bool ed25519_verify(const std::array<std::uint8_t, 32>& key, const std::array<std::uint8_t, 64>& signature,
                    std::string_view message) {
  init_gcrypt();
  gcry_sexp_t key_sexp = nullptr, sig_sexp = nullptr, data_sexp = nullptr;
  bool ok =
      gcry_sexp_build(&key_sexp, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))", 32, key.data()) == 0 &&
      gcry_sexp_build(&sig_sexp, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32, signature.data(), 32,
                      signature.data() + 32) == 0 &&
      gcry_sexp_build(&data_sexp, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                      static_cast<int>(message.size()), message.data()) == 0 &&
      gcry_pk_verify(sig_sexp, data_sexp, key_sexp) == 0;
  gcry_sexp_release(key_sexp);
  gcry_sexp_release(sig_sexp);
  gcry_sexp_release(data_sexp);
  return ok;
}

std::string blake2b_512(std::string_view data) {
  init_gcrypt();
  std::string digest(64, '\0');
  gcry_md_hash_buffer(GCRY_MD_BLAKE2B_512, digest.data(), data.data(), data.size());
  return digest;
}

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
  auto path = std::string_view(url.target).substr(0, url.target.find('?'));
  return std::string(path.substr(path.rfind('/') + 1));
}

std::string package_extension(const HttpUrl& url) {
  auto path = std::string_view(url.target).substr(0, url.target.find('?'));
  if (ends_with_ascii_icase(path, ".msi")) return ".msi";
  if (ends_with_ascii_icase(path, ".exe")) return ".exe";
  return {};
}

}  // namespace

UpdaterConfig deployed_updater_config() {
  return {VELOCIS_UPDATE_ENDPOINT, VELOCIS_UPDATE_PUBLIC_KEY, false};
}

// ---- versions -------------------------------------------------------------------------------

Result<Version> parse_version(std::string_view text) {
  auto bad = [&] { return fail("not a version (major.minor.patch): \"" + std::string(text) + "\""); };
  auto rest = text.substr(0, text.find('+'));
  if (auto build = text.find('+'); build != std::string_view::npos) {
    for (auto part : split(text.substr(build + 1), '.'))
      if (!identifier_chars(part)) return bad();
  }
  Version version;
  auto dash = rest.find('-');
  auto core = split(rest.substr(0, dash), '.');
  if (core.size() != 3 || !parse_number(core[0], version.major) || !parse_number(core[1], version.minor) ||
      !parse_number(core[2], version.patch))
    return bad();
  if (dash != std::string_view::npos) {
    for (auto part : split(rest.substr(dash + 1), '.')) {
      if (!identifier_chars(part) || (all_digits(part) && part.size() > 1 && part[0] == '0')) return bad();
      version.pre_release.emplace_back(part);
    }
  }
  return version;
}

int compare_versions(const Version& a, const Version& b) {
  auto three_way = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
  if (int c = three_way(a.major, b.major)) return c;
  if (int c = three_way(a.minor, b.minor)) return c;
  if (int c = three_way(a.patch, b.patch)) return c;
  if (a.pre_release.empty() || b.pre_release.empty())
    return three_way(a.pre_release.empty(), b.pre_release.empty());
  for (std::size_t i = 0; i < a.pre_release.size() && i < b.pre_release.size(); ++i) {
    const auto &x = a.pre_release[i], &y = b.pre_release[i];
    bool xn = all_digits(x), yn = all_digits(y);
    int c = 0;
    if (xn && yn) c = x.size() != y.size() ? three_way(x.size(), y.size()) : three_way(x.compare(y), 0);
    else if (xn != yn) c = xn ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
    else c = three_way(x.compare(y), 0);
    if (c) return c;
  }
  return three_way(a.pre_release.size(), b.pre_release.size());
}

// ---- manifest -------------------------------------------------------------------------------

Result<UpdateManifest> parse_update_manifest(std::string_view text) {
  auto parsed = [&]() -> Result<UpdateManifest> {
    auto json = TRY(parse_json(text));
    if (!json.is_object()) return fail(type_mismatch(json, "an object"));
    UpdateManifest manifest;
    manifest.version = TRY(read_field(json, "version", read_string));
    if (auto valid = parse_version(manifest.version); !valid) return fail("field `version`: " + valid.error());
    manifest.notes = TRY(read_optional_field(json, "notes", read_string)).value_or("");
    manifest.pub_date = TRY(read_optional_field(json, "pub_date", read_string)).value_or("");
    const Json* platforms = TRY(field(json, "platforms"));
    if (!platforms->is_object()) return fail("field `platforms`: " + type_mismatch(*platforms, "an object"));
    for (const auto& [name, entry] : platforms->items()) {
      auto package = [&]() -> Result<PlatformPackage> {
        if (!entry.is_object()) return fail(type_mismatch(entry, "an object"));
        return PlatformPackage{TRY(read_field(entry, "url", read_string)),
                               TRY(read_optional_field(entry, "signature", read_string)).value_or("")};
      }();
      if (!package) return fail("field `platforms`: `" + name + "`: " + package.error());
      manifest.platforms.emplace_back(name, std::move(*package));
    }
    return manifest;
  }();
  if (!parsed) return fail("invalid update manifest: " + parsed.error());
  return parsed;
}

// ---- base64 and minisign --------------------------------------------------------------------

Result<std::string> decode_base64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (text.size() % 4 != 0) return fail("not base64 text");
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int pad = 0;
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      char c = text[i + j];
      int v = value(c);
      if (c == '=' && i + 4 == text.size() && j >= 2 && (j == 3 || text[i + 3] == '=')) {
        ++pad;
        v = 0;
      } else if (v < 0 || pad > 0) {
        return fail("not base64 text");
      }
      group = group << 6 | static_cast<std::uint32_t>(v);
    }
    out += static_cast<char>(group >> 16);
    if (pad < 2) out += static_cast<char>(group >> 8 & 0xff);
    if (pad < 1) out += static_cast<char>(group & 0xff);
  }
  return out;
}

std::string key_id_text(const std::array<std::uint8_t, 8>& key_id) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = key_id.size(); i-- > 0;) {  // a little-endian number, as minisign shows it
    text += digits[key_id[i] >> 4];
    text += digits[key_id[i] & 15];
  }
  // minisign prints the number without leading zeros.
  text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
  return text;
}

Result<MinisignKey> parse_minisign_key(std::string_view base64_text) {
  auto bad = fail("the update public key is not a minisign public key");
  auto decoded = decode_base64(trim(base64_text));
  if (!decoded) return bad;
  // Either the key line itself, or the whole key file with its comment line.
  if (!(decoded->size() == 42 && decoded->starts_with("Ed"))) {
    auto lines = split(*decoded, '\n');
    if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:")) return bad;
    decoded = decode_base64(trim(lines[1]));
    if (!decoded || decoded->size() != 42 || !decoded->starts_with("Ed")) return bad;
  }
  MinisignKey key;
  std::copy_n(decoded->data() + 2, 8, reinterpret_cast<char*>(key.key_id.data()));
  std::copy_n(decoded->data() + 10, 32, reinterpret_cast<char*>(key.key.data()));
  return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view file_text) {
  auto lines = split(file_text, '\n');
  for (auto& line : lines)
    if (line.ends_with('\r')) line.remove_suffix(1);
  if (lines.size() < 4) return fail("the update signature is incomplete");
  if (!lines[0].starts_with("untrusted comment: ")) return fail("the update signature has no untrusted comment line");
  constexpr std::string_view trusted_prefix = "trusted comment: ";
  if (!lines[2].starts_with(trusted_prefix)) return fail("the update signature has no trusted comment line");
  auto signature = decode_base64(lines[1]);
  if (!signature || signature->size() != 74) return fail("the update signature is not a minisign signature");
  MinisignSignature out;
  if (signature->starts_with("ED")) out.prehashed = true;
  else if (!signature->starts_with("Ed")) return fail("the update signature uses an unknown algorithm");
  std::copy_n(signature->data() + 2, 8, reinterpret_cast<char*>(out.key_id.data()));
  std::copy_n(signature->data() + 10, 64, reinterpret_cast<char*>(out.signature.data()));
  out.trusted_comment = lines[2].substr(trusted_prefix.size());
  auto global = decode_base64(lines[3]);
  if (!global || global->size() != 64) return fail("the update signature's global signature is not valid");
  std::copy_n(global->data(), 64, reinterpret_cast<char*>(out.global_signature.data()));
  return out;
}

Result<void> verify_minisign(const MinisignKey& key, const MinisignSignature& signature, std::string_view data) {
  if (signature.key_id != key.key_id)
    return fail("the update was signed with another key (key id " + key_id_text(signature.key_id) + ", expected " +
                key_id_text(key.key_id) + ")");
  std::string digest;
  if (signature.prehashed) digest = blake2b_512(data);
  if (!ed25519_verify(key.key, signature.signature, signature.prehashed ? std::string_view(digest) : data))
    return fail("the update package does not match its signature");
  std::string global(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  global += signature.trusted_comment;
  if (!ed25519_verify(key.key, signature.global_signature, global))
    return fail("the update signature's trusted comment was altered");
  return {};
}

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
      return Json{{"event", "Started"},
                  {"content_length", progress.content_length ? Json(*progress.content_length) : Json(nullptr)}};
    case UpdateProgress::Kind::Progress:
      return Json{{"event", "Progress"}, {"chunk_length", progress.chunk_length}};
    case UpdateProgress::Kind::Finished:
      break;
  }
  return Json{{"event", "Finished"}};
}

Result<std::optional<UpdateInfo>> check_for_update(const Updater& updater, std::string_view installed) {
  const auto& config = updater.config;
  if (config.endpoint.empty() || config.public_key.empty())
    return fail("updates are not configured in this build (no update endpoint or public key)");
  TRY(allowed_url(config, config.endpoint, "update manifest"));
  auto text = http_get_text(updater.http, config.endpoint, manifest_limit);
  if (!text) return fail("cannot fetch the update manifest: " + text.error());
  auto manifest = TRY(parse_update_manifest(*text));
  auto offered = TRY(parse_version(manifest.version));
  auto mine = TRY(parse_version(installed));
  if (compare_versions(offered, mine) <= 0) return std::nullopt;
  for (auto& [target, package] : manifest.platforms) {
    if (target != update_target) continue;
    TRY(allowed_url(config, package.url, "update package"));
    return UpdateInfo{manifest.version, manifest.notes, manifest.pub_date, package.url, package.signature};
  }
  return fail("the update manifest has no package for " + std::string(update_target));
}

std::string update_trusted_comment(std::string_view version, std::string_view file_name) {
  return "velocis " + std::string(version) + " " + std::string(file_name);
}

Result<std::pair<std::string, std::string>> installer_command(std::string_view package_path) {
  std::string path(package_path);
  if (ends_with_ascii_icase(path, ".msi"))
    return std::pair{std::string("msiexec.exe"), build_command_line("msiexec.exe", std::vector<std::string>{"/i", path, "/passive"})};
  if (ends_with_ascii_icase(path, ".exe"))
    return std::pair{path, build_command_line(path, std::vector<std::string>{"/S"})};
  return fail("the update package must be an .msi or .exe installer");
}

Result<void> download_and_install(const Updater& updater, const UpdateInfo& update, const ProgressCallback& progress) {
  const auto& config = updater.config;
  auto url = TRY(allowed_url(config, update.url, "update package"));
  auto extension = package_extension(url);
  if (extension.empty()) return fail("the update package must be an .msi or .exe installer");
  // It names the saved file: digits, letters, dots, dashes. An older or the same version is a
  // rollback to a release whose faults are known.
  auto offered = TRY(parse_version(update.version));
  if (compare_versions(offered, TRY(parse_version(current_version))) <= 0)
    return fail("the update's version " + update.version + " is not above the running version " +
                std::string(current_version) + "; refusing to install it");
  // Everything that can refuse the update is checked before a byte is downloaded or run.
  auto key = TRY(parse_minisign_key(config.public_key));
  if (trim(update.signature).empty()) return fail("the update has no signature; refusing to install it");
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
  auto got = updater.http.get(
      update.url,
      [&](const HttpHead& head) {
        expected = head.content_length;
        if (progress) progress({UpdateProgress::Kind::Started, head.content_length, 0});
      },
      [&](std::string_view chunk) -> Result<void> {
        if (package.size() + chunk.size() > package_limit) return fail("the update package is too large");
        package += chunk;
        if (progress) progress({UpdateProgress::Kind::Progress, std::nullopt, chunk.size()});
        return {};
      });
  if (!got) return fail("cannot download the update: " + got.error());
  if (expected && package.size() != *expected) return fail("cannot download the update: the download ended early");
  if (progress) progress({UpdateProgress::Kind::Finished, std::nullopt, 0});

  auto verified = verify_minisign(key, signature, package);
  if (!verified) return fail(verified.error() + "; refusing to install the update");

  // Not the temp folder: any program of the user may write there, and the installer runs
  // elevated from whatever the path holds when msiexec opens it.
  auto folder = updater.launcher.update_folder();
  if (!folder) return fail("cannot prepare the folder for the update: " + folder.error());
  std::string path = join_path(*folder, "velocis-update-" + update.version + extension);
  auto [program, command_line] = TRY(installer_command(path));
  // Held, unchangeable, from its creation until the installer has started.
  auto held = updater.launcher.create_update_file(path, package);
  if (!held) return fail("cannot save the update to " + path + ": " + os_error_text(held.error()));
  if (auto started = updater.launcher.start_detached(program, command_line); !started)
    return fail("cannot start the installer: " + os_error_text(started.error()));
  return {};
}

Result<Json> check_for_page(const Updater& updater) {
  auto update = TRY(check_for_update(updater));
  return update ? to_json(*update) : Json(nullptr);
}

Result<void> install_latest(const Updater& updater, const ProgressCallback& progress) {
  auto update = TRY(check_for_update(updater));
  if (!update) return fail("Velocis " + std::string(current_version) + " is up to date; there is no update to install");
  return download_and_install(updater, *update, progress);
}

}  // namespace velocis
