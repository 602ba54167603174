// A damaged FPS history, on the simulated PC: the next test keeps it aside and says where.
#include <gtest/gtest.h>

#include "tests/support/app_fixture.h"

namespace velocis {
namespace {

constexpr std::string_view history = R"(C:\Users\Player\AppData\Roaming\com.velocis.optimizer\fps-results.json)";

class DamagedHistory : public testing::AppOnSim {};

TEST_F(DamagedHistory, TheNextTestKeepsTheDamagedHistoryAndSaysWhere) {
  const std::string truncated = R"([{"id": 1700000000010, "game": "Game.exe", "label": "bef)";
  ASSERT_TRUE(state->platform.files->write_file(history, truncated));
  EXPECT_EQ(call("fps_history").value(), Json::array());

  world("process_start", {{"name", "valorant.exe"}, {"exe", R"(C:\Riot Games\VALORANT\live\VALORANT.exe)"}});
  auto record = call("fps_record", {{"game", "valorant.exe"}, {"seconds", 5u}, {"label", "before"}});
  ASSERT_TRUE(record) << record.error();
  ASSERT_TRUE(record->contains("damaged_kept_as")) << record->dump();
  auto kept = (*record)["damaged_kept_as"].get<std::string>();
  EXPECT_TRUE(kept.starts_with(std::string(history.substr(0, history.size() - 5)) + ".damaged-")) << kept;
  EXPECT_EQ(state->platform.files->read_file(kept).value(), truncated);

  // Said once: the history is whole again, and the next test replaces nothing.
  auto listed = call("fps_history").value();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_FALSE(listed[0].contains("damaged_kept_as"));
  auto next = call("fps_record", {{"game", "valorant.exe"}, {"seconds", 5u}, {"label", "after"}});
  ASSERT_TRUE(next) << next.error();
  EXPECT_FALSE(next->contains("damaged_kept_as"));
}

}  // namespace
}  // namespace velocis
