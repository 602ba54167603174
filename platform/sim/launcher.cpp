#include "engine/runner.h"
#include "platform/sim/sim.h"
#include "platform/sim/tools.h"

namespace velocis::sim {

namespace {

// Runs the simulated Windows tools; every other program is not found, as on a PC without it.
class SimLauncher final : public ProcessLauncher {
 public:
  explicit SimLauncher(std::shared_ptr<SimPc> pc) : pc_(std::move(pc)) {}

  OsResult<RawRun> run_hidden(std::string_view program, std::string_view command_line) override {
    if (auto code = pc_->fault("launch.run", program)) return os_fail(*code);
    auto tool = find_tool(program);
    if (tool == nullptr) return os_fail(win_error::file_not_found);
    auto args = split_command_line(command_line);
    args.erase(args.begin());
    return tool(*pc_, args);
  }

  OsResult<void> start_detached(std::string_view program, std::string_view command_line) override {
    auto run = run_hidden(program, command_line);
    if (!run) return std::unexpected(run.error());
    return {};
  }

 private:
  std::shared_ptr<SimPc> pc_;
};

}  // namespace

std::unique_ptr<ProcessLauncher> make_launcher(std::shared_ptr<SimPc> pc) {
  return std::make_unique<SimLauncher>(std::move(pc));
}

}  // namespace velocis::sim
