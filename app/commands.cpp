#include "app/commands.h"

#include <exception>
#include <vector>

namespace velocis {

std::span<const Command> all_commands() {
  static const std::vector<Command> table = [] {
    std::vector<Command> all;
    for (auto part : {core_commands(), tweak_commands(), boost_commands(), system_commands(), update_commands()})
      all.insert(all.end(), part.begin(), part.end());
    return all;
  }();
  return table;
}

const Command* find_command(std::string_view name) {
  for (const auto& command : all_commands())
    if (command.name == name) return &command;
  return nullptr;
}

Result<Json> run_command(const Command& command, AppState& state, const Json& args) {
  try {
    return command.handler(state, args);
  } catch (const std::exception& e) {
    return fail("command " + std::string(command.name) + " failed: " + e.what());
  } catch (...) {
    return fail("command " + std::string(command.name) + " failed");
  }
}

void dispatch(AppState& state, Executor& executor, std::string_view name, Json args, Reply reply) {
  const Command* command = find_command(name);
  if (command == nullptr) {
    reply(fail("unknown command `" + std::string(name) + "`"));
    return;
  }
  auto work = [command, &state, args = std::move(args), reply = std::move(reply)] {
    reply(run_command(*command, state, args));
  };
  if (command->runs == Runs::Main)
    executor.on_main(std::move(work));
  else
    executor.on_background(std::move(work));
}

}  // namespace velocis
