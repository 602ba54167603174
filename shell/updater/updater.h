#pragma once

// The update flow: check the manifest, then download, verify and start the installer. Its
// parts: version.h (versions), manifest.h (the manifest record), minisign.h (signatures).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "base/url.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/http_client.h"
#include "platform/launcher.h"
#include "platform/update_files.h"
#include "shell/updater/manifest.h"
#include "shell/updater/minisign.h"
#include "shell/updater/version.h"

namespace velocis {

// The manifest's platform key of this program.
inline constexpr std::string_view update_target = "windows-x86_64";

// Where updates come from and who signs them: deployment values, set when the program is built.
struct UpdaterConfig {
  std::string endpoint;    // https address of the update manifest
  std::string public_key;  // minisign public key: base64 of the key file (152 characters) or its key line
  // Tests and the simulated PC only: plain http to a loopback host is accepted.
  bool allow_loopback_http = false;
};

// The values this build was configured with (empty when the build names none).
UpdaterConfig deployed_updater_config();

// ---- the updater ----------------------------------------------------------------------------

// An update newer than this program, for this platform.
struct UpdateInfo {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::string url;
  std::string signature;
};
// {"version", "notes", "pub_date"}: what the page shows.
Json to_json(const UpdateInfo& update);

// Download reports: "Started" with the total size (null when unknown), one "Progress" per
// chunk with its length, "Finished" once the whole package is in.
struct UpdateProgress {
  enum class Kind { Started, Progress, Finished } kind;
  std::optional<std::uint64_t> content_length;  // Started
  std::uint64_t chunk_length = 0;               // Progress
};
// {"event": "Started", "content_length": 123} / {"event": "Progress", "chunk_length": 10} /
// {"event": "Finished"}
Json to_json(const UpdateProgress& progress);
using ProgressCallback = std::function<void(const UpdateProgress&)>;

// The seams the updater works through.
struct Updater {
  UpdaterConfig config;
  HttpClient& http;
  FileSystem& files;
  Environment& environment;
  ProcessLauncher& launcher;
  UpdateFiles& update_files;  // the folder the package waits in
  // What an update must be above: this build's version; tests may pin another.
  std::string running_version = std::string(current_version);
};

// The newer version of the manifest, or nullopt when the running version is up to date.
Result<std::optional<UpdateInfo>> check_for_update(const Updater& updater);

// The trusted comment a release's signature must carry: "velocis <version> <file name>", the
// file name being the last segment of the package's address ("velocis 0.5.0
// velocis-0.5.0.msi"): minisign -S -t "velocis 0.5.0 velocis-0.5.0.msi" -m velocis-0.5.0.msi.
std::string update_trusted_comment(std::string_view version, std::string_view file_name);

// Refuses a version not above the running version. Downloads the package, verifies its signature
// and its trusted comment before anything runs, saves it to the folder
// only administrators can change (UpdateFiles::update_folder, create_update_file: held open
// until the installer has started) and starts its installer in
// passive mode ("msiexec.exe /i <file> /passive" for .msi, "<file> /S" for an NSIS .exe). On success the caller ends the program so the installer can
// replace it.
Result<void> download_and_install(const Updater& updater, const UpdateInfo& update, const ProgressCallback& progress);

// The page's two calls, the same in every shell. check_for_page answers null (up to date) or
// {"version", "notes", "pub_date"}; install_latest checks again, then downloads, verifies and
// starts the installer, reporting progress (to_json(UpdateProgress) as "update-progress").
Result<Json> check_for_page(const Updater& updater);
Result<void> install_latest(const Updater& updater, const ProgressCallback& progress);

// The package installer's command line for a saved package.
Result<std::pair<std::string, std::string>> installer_command(std::string_view package_path);

}  // namespace velocis
