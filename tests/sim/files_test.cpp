// The simulated drive's listings: the walk of cleanup and detection trusts their attributes.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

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
  for (const auto& c : {Case{"a.tmp", false, false, 123}, Case{"sub", true, false, 0}, Case{"link", true, true, 0},
                        Case{"file-link", false, true, 0}}) {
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

// The listing of kinds makes no status call for a file: a file whose status cannot be read
// is still listed, as a file, where the full listing marks it unreadable.
TEST_F(SimListing, ListingKindsAsksNoFileForItsStatus) {
  fs::create_directories(host() / "sub");
  fs::create_directories(sim.host("C:\\Elsewhere"));
  write("a.tmp", 123, 1'000'000);
  write("odd.exe", 5, 1'000'000);
  fs::create_directory_symlink(sim.host("C:\\Elsewhere"), host() / "link");
  fs::create_symlink(host() / "a.tmp", host() / "file-link");
  ASSERT_TRUE(
      sim.platform.control->act("fail", {{"operation", "file.attributes"}, {"target", "\\odd.exe"}, {"code", 5}}));

  auto full = sim.platform.files->list(folder);
  auto kinds = sim.platform.files->list_kinds(folder);
  ASSERT_TRUE(full && kinds);
  ASSERT_EQ(kinds->size(), full->size());
  for (const auto& entry : *full) {
    SCOPED_TRACE(entry.name);
    auto it = std::find_if(kinds->begin(), kinds->end(), [&](const DirEntry& e) { return e.name == entry.name; });
    ASSERT_NE(it, kinds->end());
    EXPECT_FALSE(it->unreadable);
    EXPECT_EQ(entry.unreadable, entry.name == "odd.exe");
    if (entry.unreadable) continue;
    EXPECT_EQ(it->attributes.directory, entry.attributes.directory);
    EXPECT_EQ(it->attributes.reparse_point, entry.attributes.reparse_point);
  }
  EXPECT_EQ(sim.platform.files->list_kinds("C:\\Missing").error().code, 2u);
}

// Walks call the seam from several threads: a passing fault hits exactly as many calls as it
// says, whichever threads made them, and every other listing is whole.
TEST_F(SimListing, ServesSeveralThreadsAtOnce) {
  fs::create_directories(host());
  for (int i = 0; i < 20; ++i) write("f" + std::to_string(i) + ".tmp", 1, 2'000'000);
  ASSERT_TRUE(
      sim.platform.control->act("fail", {{"operation", "file.list"}, {"target", folder}, {"code", 5}, {"times", 30}}));
  std::atomic<int> failed = 0, whole = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        auto listed = (i + t) % 2 == 0 ? sim.platform.files->list(folder) : sim.platform.files->list_kinds(folder);
        if (!listed)
          ++failed;
        else if (listed->size() == 20 && sim.platform.files->attributes(folder + "\\f1.tmp"))
          ++whole;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failed, 30);
  EXPECT_EQ(whole, 100 - 30);
}

// What a folder's facts say on the simulated PC: its real path (links resolved), whether its
// drive is fixed, and whose it is, as the world set them.
TEST(SimFolderFacts, FollowTheWorldsOwnersDrivesAndLinks) {
  testing::SimFixture sim;
  auto& control = *sim.platform.control;
  fs::create_directories(sim.host("C:\\Users\\Player\\Mine\\Below"));
  fs::create_directories(sim.host("C:\\Users\\Admin\\Theirs"));
  fs::create_directories(sim.host("Z:\\Share"));
  fs::create_directory_symlink(sim.host("C:\\Users\\Admin\\Theirs"), sim.host("C:\\Users\\Player\\Link"));
  ASSERT_TRUE(control.act("set_owner", {{"path", "C:\\Users\\Player\\Mine\\Below"}, {"account", "Administrators"}}));
  ASSERT_TRUE(control.act("set_drive_type", {{"drive", "Z"}, {"type", "remote"}}));
  struct Case {
    std::string anchor, below, final_path;
    bool fixed, this_account;
  } cases[] = {
      {"C:\\Users\\Player", "Mine", "C:\\Users\\Player\\Mine", true, true},
      {"C:\\Users\\Player\\Mine", "Below", "C:\\Users\\Player\\Mine\\Below", true, false},
      {"C:\\Users\\Admin", "Theirs", "C:\\Users\\Admin\\Theirs", true, false},
      {"Z:\\Share", "", "Z:\\Share", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.final_path);
    auto opened = sim.platform.files->open_folder(c.anchor, c.below);
    ASSERT_TRUE(opened);
    auto facts = (*opened)->facts().value();
    EXPECT_EQ(facts.final_path, c.final_path);
    EXPECT_EQ(facts.fixed_drive, c.fixed);
    EXPECT_EQ(facts.owned_by_this_account, c.this_account);
    EXPECT_EQ(facts.owned_by_desktop_user, c.this_account);  // nobody else is at the desktop
  }
  // Another account at the desktop owns their own profile's folders, not Velocis' account.
  ASSERT_TRUE(control.act("set_desktop_user", {{"account", "Admin"}}));
  auto theirs = sim.platform.files->open_folder("C:\\Users\\Admin", "Theirs").value()->facts().value();
  EXPECT_TRUE(theirs.owned_by_desktop_user);
  EXPECT_FALSE(theirs.owned_by_this_account);
  // A link is never opened through, so its facts are never asked.
  EXPECT_EQ(sim.platform.files->open_folder("C:\\Users\\Player", "Link").error().code, win_error::stopped_on_symlink);
}

}  // namespace
}  // namespace velocis
