#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "engine/cleanup.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/fakes/system.h"

namespace velocis {
namespace {

namespace fs = std::filesystem;

constexpr int file_count = 32;
constexpr int runs = 1000;

std::string name_of(int i) { return "f" + std::to_string(i) + ".tmp"; }

// Creates the files that are missing, three days old, so that the cleanup takes them.
void fill(const fs::path& folder) {
  auto old = std::chrono::duration_cast<std::chrono::seconds>(
                 (std::chrono::system_clock::now() - std::chrono::hours(72)).time_since_epoch())
                 .count();
  struct timespec times[2] = {{old, 0}, {old, 0}};
  for (int i = 0; i < file_count; ++i) {
    auto path = folder / name_of(i);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) continue;  // still there
    (void)::write(fd, "junk", 4);
    futimens(fd, times);
    ::close(fd);
  }
}

int canary_files(const fs::path& canary) {
  int present = 0;
  for (int i = 0; i < file_count; ++i) present += fs::exists(fs::symlink_status(canary / name_of(i)));
  return present;
}

// Velocis runs elevated and cleans folders the user can write. While cleanup runs walk the
// temporary folder, another thread keeps swapping its subfolder for a link to a canary folder
// whose files have the same names: a deletion that went by path would pass the link.
TEST(CleanupRace, ASubfolderSwappedForALinkNeverLeadsADeletionElsewhere) {
  testing::SimFixture pc;
  // In the user's profile, as their own temporary folder is.
  const std::string race = "C:\\Users\\Player\\Race";
  const std::string temp = race + "\\Temp";
  const auto swapped = pc.host(temp + "\\swap");
  const auto aside = pc.host(race + "\\aside");  // the real folder while the link stands
  const auto canary = pc.host(race + "\\Canary");
  fs::create_directories(swapped);
  fs::create_directories(canary);
  fill(swapped);
  fill(canary);
  ASSERT_EQ(canary_files(canary), file_count);

  fakes::FakeEnvironment env;
  env.known[KnownFolder::LocalAppData] = race;  // its Temp is the temporary folder
  env.clock =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();

  std::atomic<bool> stop = false;
  std::thread swapper([&] {
    while (!stop) {
      if (::rename(swapped.c_str(), aside.c_str()) != 0) break;
      (void)::symlink(canary.c_str(), swapped.c_str());
      (void)::unlink(swapped.c_str());
      (void)::rename(aside.c_str(), swapped.c_str());
      fill(swapped);
    }
  });

  std::uint64_t deleted = 0;
  int run = 0;
  for (; run < runs && canary_files(canary) == file_count; ++run)
    deleted += clean_category(CleanupCategory::UserTemp, {}, Measure::AndDelete, *pc.platform.files, env).files;
  stop = true;
  swapper.join();

  EXPECT_EQ(canary_files(canary), file_count) << "after run " << run;
  // The walk did reach the real folder between swaps, so the race was run.
  EXPECT_GT(deleted, 0u);
}

}  // namespace
}  // namespace velocis
