#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "app/commands.h"
#include "app/setup.h"

namespace velocis::testing {

struct NoEvents final : EventSink {
  void emit(std::string_view, const Json&) override {}
};

// Runs every command on the calling thread, so a test reads the answer right after the call.
struct InlineExecutor final : Executor {
  void on_main(std::function<void()> work) override { work(); }
  void on_background(std::function<void()> work) override { work(); }
};

// A command through the table as the page sends it, answered before this returns.
Result<Json> call_command(AppState& state, std::string_view command, Json args = Json::object());

// A launch of the program over the simulated PC kept in sim_dir.
Result<std::unique_ptr<AppState>> launch(const std::filesystem::path& sim_dir,
                                         std::shared_ptr<EventSink> events = std::make_shared<NoEvents>(),
                                         std::unique_ptr<UpdateService> updates = nullptr);

}  // namespace velocis::testing
