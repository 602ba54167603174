// Runs every command on the calling thread, so a test reads the answer right after the call.
#pragma once

#include <functional>

#include "app/commands.h"

namespace velocis::fakes {

struct InlineExecutor final : Executor {
  void on_main(std::function<void()> work) override { work(); }
  void on_background(std::function<void()> work) override { work(); }
};

}  // namespace velocis::fakes
