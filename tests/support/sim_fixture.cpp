#include "tests/support/sim_fixture.h"

#include <cstdlib>
#include <random>
#include <stdexcept>
#include <vector>

#ifndef _WIN32
#include <unistd.h>

#include "platform/sim/pc.h"
#endif

namespace velocis::testing {

namespace {

// Tests make and remove thousands of small trees. On a disk shared with other work each of
// their metadata calls may wait on the journal (a fresh simulated PC took up to half a second
// so), in memory none does. VELOCIS_TEST_TMP names another place.
std::filesystem::path temp_base() {
  if (const char* chosen = std::getenv("VELOCIS_TEST_TMP"); chosen != nullptr && *chosen != 0) return chosen;
#ifndef _WIN32
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
#endif
  return std::filesystem::temp_directory_path();
}

}  // namespace

TempDir::TempDir() {
  std::random_device device;
  auto base = temp_base();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("velocis-test-" + std::to_string(device()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temp folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

SimFixture::SimFixture(std::initializer_list<std::string_view> trees) {
#ifndef _WIN32
  // Writing every tree took most of a fresh PC's start (some 3 MB of files).
  std::vector<std::string_view> parts{"base", "processes"};
  parts.insert(parts.end(), trees.begin(), trees.end());
  if (auto filled = sim::fill_drive_parts(dir.path() / "pc", parts); !filled) throw std::runtime_error(filled.error());
#else
  (void)trees;  // the real platform has no simulated drive
#endif
  auto opened = open_platform({(dir.path() / "pc").string()});
  if (!opened) throw std::runtime_error(opened.error());
  platform = std::move(*opened);
}

std::filesystem::path SimFixture::host(std::string_view windows_path) const {
  // C:\a\b -> <dir>/pc/drive/C/a/b (exact case: tests create what they look for)
  std::filesystem::path out = dir.path() / "pc" / "drive" / std::string(1, windows_path[0]);
  std::string rest(windows_path.substr(3));
  for (auto& c : rest)
    if (c == '\\') c = '/';
  return rest.empty() ? out : out / rest;
}

}  // namespace velocis::testing
