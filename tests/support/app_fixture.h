#pragma once

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string_view>

#include <gtest/gtest.h>

#include "app/commands.h"
#include "app/setup.h"
#include "tests/support/fakes/events.h"
#include "tests/support/sim_fixture.h"

namespace velocis::testing {

// A command through the table as the page sends it, answered before this returns.
Result<Json> call_command(AppState& state, std::string_view command, Json args = Json::object());

// A launch of the program over the simulated PC kept in sim_dir.
Result<std::unique_ptr<AppState>> launch(const std::filesystem::path& sim_dir,
                                         std::shared_ptr<EventSink> events = std::make_shared<fakes::NoEvents>(),
                                         std::unique_ptr<UpdateService> updates = nullptr);

// The program launched over a simulated PC of its own (the drive trees named as SimFixture's),
// called through the command table as the page calls it.
class AppOnSim : public ::testing::Test {
 protected:
  explicit AppOnSim(std::initializer_list<std::string_view> trees = {}) : pc(trees) {}
  void SetUp() override { start(); }

  // A launch of the program over the same PC, the previous one closed first.
  void start();
  Result<Json> call(std::string_view command, Json args = Json::object());
  // A control action of the simulated PC; a refused one fails the test.
  Json world(std::string_view action, Json args = Json::object());

  SimFixture pc;
  std::shared_ptr<EventSink> events = std::make_shared<fakes::NoEvents>();
  std::unique_ptr<AppState> state;
};

}  // namespace velocis::testing
