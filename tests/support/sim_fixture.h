#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace velocis::testing {

// A fresh folder below the system's temp folder, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A simulated PC from the default profile in its own temp folder. Its drive holds the small
// trees of the profile ("base", "processes") and, named in `trees`, the larger ones a test looks
// at: "cleanup", "games", "startup" (platform/sim/profile/drive-<tree>.json).
struct SimFixture {
  TempDir dir;
  Platform platform;
  explicit SimFixture(std::initializer_list<std::string_view> trees = {});
  // The host file that stands for a Windows path on the sim drive.
  std::filesystem::path host(std::string_view windows_path) const;
};

}  // namespace velocis::testing
