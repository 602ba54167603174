// The simulated drive's listings: the walk of cleanup and detection trusts their attributes.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "tests/support/sim_fixture.h"

namespace velocis {
namespace {

namespace fs = std::filesystem;

class SimListing : public ::testing::Test {
 protected:
  testing::SimFixture sim;
  const std::string folder = "C:\\Users\\Player\\Listing";

  fs::path host() const { return sim.host(folder); }

  void write(const std::string& name, std::size_t bytes, std::int64_t mtime) {
    auto path = host() / name;
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }

  static std::map<std::string, FileAttributes> by_name(const std::vector<DirEntry>& entries) {
    std::map<std::string, FileAttributes> names;
    for (const auto& entry : entries) names[entry.name] = entry.attributes;
    return names;
  }
};

TEST_F(SimListing, GivesEachEntrysOwnAttributes) {
  fs::create_directories(host() / "sub");
  fs::create_directories(sim.host("C:\\Elsewhere"));
  write("a.tmp", 123, 1'000'000);
  fs::create_directory_symlink(sim.host("C:\\Elsewhere"), host() / "link");
  fs::create_symlink(host() / "a.tmp", host() / "file-link");

  auto listed = sim.platform.files->list(folder);
  ASSERT_TRUE(listed) << listed.error().code;
  auto names = by_name(*listed);
  ASSERT_EQ(names.size(), 4u);  // no "." or ".."

  struct Case {
    const char* name;
    bool directory, reparse_point;
    std::uint64_t size;
  };
  // A link to a folder is reported as Windows reports a junction: a reparse point that is a
  // directory too. Read by path, an entry has the same attributes.
  for (const auto& c : {Case{"a.tmp", false, false, 123}, Case{"sub", true, false, 0},
                        Case{"link", true, true, 0}, Case{"file-link", false, true, 0}}) {
    SCOPED_TRACE(c.name);
    const auto& a = names.at(c.name);
    EXPECT_EQ(a.directory, c.directory);
    EXPECT_EQ(a.reparse_point, c.reparse_point);
    EXPECT_EQ(a.size, c.size);
    auto by_path = sim.platform.files->attributes(folder + "\\" + c.name).value();
    EXPECT_EQ(by_path.directory, c.directory);
    EXPECT_EQ(by_path.reparse_point, c.reparse_point);
  }
  EXPECT_EQ(names.at("a.tmp").last_write, 1'000'000);
}

TEST_F(SimListing, AnOpenFolderListsWhollyEveryTime) {
  // Enough long names to take several reads of the folder.
  fs::create_directories(host());
  for (int i = 0; i < 3000; ++i) write("file-with-a-rather-long-name-" + std::to_string(i) + ".tmp", 1, 2'000'000);

  auto opened = sim.platform.files->open_folder("C:\\Users\\Player", "Listing");
  ASSERT_TRUE(opened) << opened.error().code;
  auto first = (*opened)->list();
  auto second = (*opened)->list();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size(), 3000u);
  EXPECT_EQ(by_name(*first).size(), 3000u);
  ASSERT_EQ(second->size(), first->size());
  for (std::size_t i = 0; i < first->size(); ++i) EXPECT_EQ((*second)[i].name, (*first)[i].name);
}

}  // namespace
}  // namespace velocis
