/*
 * Tests how load_snapshot_store reads the snapshots file from an in-memory FakeFiles, with no
 * registry or runner. A missing, blank or empty-list file loads as zero entries, and unknown keys
 * and a missing applied_at are accepted. A malformed file or entry fails the whole load with a
 * message naming the path, the entry's position and the field, and the file on disk stays as it
 * was.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/snapshots.h"
#include "tests/support/fakes/files.h"

namespace velocis {
namespace {

// The path where the store keeps its file on the fake drive.
constexpr std::string_view snapshots_path = R"(C:\Users\Player\AppData\Roaming\com.velocis.optimizer\snapshots.json)";

class Snapshots : public ::testing::Test {
 protected:
  FileSystem& files() { return memory; }
  // Returns the file's text, or nullopt when it cannot be read, so the result compares directly
  // with LoadCase::text.
  std::optional<std::string> on_disk() {
    auto text = files().read_file(snapshots_path);
    if (!text) return std::nullopt;
    return *text;
  }
  // The store reads only the file; the tweaks' registry and runner do not take part.
  Result<SnapshotStore> load() { return load_snapshot_store(files(), std::string(snapshots_path), nullptr, nullptr); }

  fakes::FakeFiles memory;
};

// entries holds either the expected count or the expected error. An empty error text marks the
// truncated case, whose message is spelled out in the loop.
struct LoadCase {
  std::string label;
  std::optional<std::string> text;
  Result<std::size_t> entries;
};

TEST_F(Snapshots, LoadingTheFileFollowsTheStrictPolicy) {
  const std::string damaged = std::string(snapshots_path) + " is damaged: ";
  const LoadCase cases[] = {
      {"missing", std::nullopt, 0},
      {"blank", "\n\n\n", 0},
      {"empty list", "[]", 0},
      {"an entry without applied_at and with an unknown key",
       R"([{"tweak_id":"x","prior":{"PowerPlan":{"previous_guid":"a","created_guid":null}},"extra":1}])", 1},
      {"truncated", "[\n  {\n    \"tweak_id\": \"game_mo", fail("")},
      {"not a list", R"({"tweak_id":"x"})", fail(damaged + "invalid type: map, expected a sequence")},
      {"a bad value",
       R"([{"tweak_id":"x","prior":{"Registry":[{"hive":"Hkcu","path":"p","name":"n","value":{"Dword":-1}}]}}])",
       fail(damaged + "entry 1 of 1: field `prior`: field `value`: invalid value: integer `-1`, expected u32")},
      {"an entry without its id", R"([{"tweak_id":"x","prior":{"PowerPlan":{"previous_guid":"a"}}},{"prior":{}}])",
       fail(damaged + "entry 2 of 2: missing field `tweak_id`")},
  };
  for (const auto& c : cases) {
    // For the missing case the file is deleted; the result is ignored because there may be no file
    // yet.
    if (c.text)
      ASSERT_TRUE(files().write_file(snapshots_path, *c.text));
    else
      (void)files().delete_file(snapshots_path);
    auto loaded = load();
    if (c.entries) {
      ASSERT_TRUE(loaded) << c.label << ": " << loaded.error();
      EXPECT_EQ(loaded->snapshots.size(), *c.entries) << c.label;
      // Only the single-entry case omits applied_at, and it loads as nullopt.
      if (*c.entries == 1) {
        EXPECT_EQ(loaded->snapshots[0].applied_at, std::nullopt);
      }
    } else {
      ASSERT_FALSE(loaded) << c.label;
      if (!c.entries.error().empty())
        EXPECT_EQ(loaded.error(), c.entries.error()) << c.label;
      else
        EXPECT_EQ(loaded.error(),
                  damaged + "not valid JSON at line 3, column 25: the text ends before the value is complete")
            << c.label;
      EXPECT_EQ(on_disk(), c.text) << c.label;  // never replaced
    }
  }
}

}  // namespace
}  // namespace velocis
