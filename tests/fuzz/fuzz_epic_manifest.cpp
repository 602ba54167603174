// Epic manifests: one manifest file, every install folder present. Never crashes; a game found
// names an executable file (lower case, no folder) and its fields come from the manifest.
#include "engine/games.h"
#include "base/text.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/fakes/files.h"
#include "tests/support/fakes/system.h"

namespace {
// The only folder that lists anything. Any other folder fails with path-not-found, so the scan
// sees exactly one manifest.
const std::string manifests = "C:\\ProgramData\\Epic\\EpicGamesLauncher\\Data\\Manifests";

class OneManifest : public velocis::fakes::FakeFiles {
 public:
  // Every path gets the same attributes, so any install folder the manifest names is present, and
  // only the fuzzed text decides what is found.
  velocis::OsResult<velocis::FileAttributes> attributes(std::string_view) override {
    return velocis::FileAttributes{true, false, 0, 0};
  }
  velocis::OsResult<std::vector<velocis::DirEntry>> list(std::string_view folder) override {
    if (!velocis::ascii_iequals(folder, manifests)) return velocis::os_fail(velocis::win_error::path_not_found);
    // One entry, the file that the fuzz target writes below.
    return std::vector<velocis::DirEntry>{{"ABCDEF.item", {false, false, 1, 0}}};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  OneManifest files;
  files.write_file(manifests + "\\ABCDEF.item", fuzz_text(data, size));
  velocis::fakes::FakeEnvironment env;
  env.variables = {{"ProgramData", "C:\\ProgramData"}};
  auto games = velocis::epic_games(files, env);
  // A single manifest yields at most one game.
  FUZZ_CHECK(games.size() <= 1);
  for (const auto& game : games) {
    FUZZ_CHECK(game.launcher == "Epic");
    FUZZ_CHECK(!game.exe.empty());
    FUZZ_CHECK(game.exe == velocis::ascii_lower(game.exe));
    FUZZ_CHECK(game.exe.find_first_of("\\/") == std::string::npos);
    // The input is parsed again so that the game's name and folder can be checked against the
    // manifest's own `DisplayName` and `InstallLocation`.
    auto json = velocis::parse_json(fuzz_text(data, size));
    FUZZ_CHECK(json.has_value());
    FUZZ_CHECK((*json)["DisplayName"] == game.name);
    FUZZ_CHECK((*json)["InstallLocation"] == game.install_dir);
  }
  return 0;
}
