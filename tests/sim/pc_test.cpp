/*
 * Checks which trees the simulated PC's drive holds. A `SimFixture` gets the larger trees only
 * when it names them, while the system and user folders are always present. `SimPc::open` on an
 * empty directory fills every tree, and a second fill of a filled directory returns false.
 * `kTrees` gives one marker file per larger tree, used as proof that the tree was laid down.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/sim/pc.h"
#include "tests/support/sim_fixture.h"

namespace velocis {
namespace {

namespace fs = std::filesystem;

// One file of each larger tree of the default profile.
struct Tree {
  const char* name;
  const char* file;
};
constexpr Tree kTrees[] = {
    {"cleanup", "C:\\Windows\\MEMORY.DMP"},
    {"games", "C:\\Riot Games\\VALORANT\\live\\VALORANT.exe"},
    {"startup", "C:\\Windows\\System32\\rundll32.exe"},
};

TEST(SimPcDrive, AFixtureHoldsTheTreesItAsksForAndNoOther) {
  testing::SimFixture lean;
  testing::SimFixture games{"games"};
  for (const auto& tree : kTrees) {
    EXPECT_FALSE(fs::exists(lean.host(tree.file))) << tree.name;
    EXPECT_EQ(fs::exists(games.host(tree.file)), std::string_view(tree.name) == "games") << tree.name;
  }
  // The small trees are always there (the system's and the user's folders).
  EXPECT_TRUE(fs::is_directory(lean.host("C:\\Users\\Player\\AppData\\Local\\Temp")));
}

TEST(SimPcDrive, OpeningAFreshPcFillsEveryTreeAndAFilledOneIsNotFilledAgain) {
  testing::TempDir dir;
  auto pc = sim::SimPc::open(dir.path());
  ASSERT_TRUE(pc) << pc.error();
  for (const auto& tree : kTrees) {
    // Adding 3 skips the "C:\" prefix, and backslashes become slashes; "C:\Windows\MEMORY.DMP"
    // becomes "Windows/MEMORY.DMP" under `drive_root()` / "C".
    std::string path = tree.file + 3;
    for (auto& c : path)
      if (c == '\\') c = '/';
    EXPECT_TRUE(fs::exists((*pc)->drive_root() / "C" / path)) << tree.name;
  }
  const std::string_view parts[] = {"base"};
  // A false result here means the already filled drive was not filled again.
  EXPECT_FALSE(sim::fill_drive_parts(dir.path(), parts));
}

}  // namespace
}  // namespace velocis
