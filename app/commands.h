#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "base/json.h"

namespace velocis {

// Main commands run one at a time on the interface thread; Background ones on the worker pool.
enum class Runs { Main, Background };

using Handler = Result<Json> (*)(AppState& state, const Json& args);

struct Command {
  std::string_view name;
  Runs runs;
  Handler handler;
};

// Every command, matched by exact name.
const Command* find_command(std::string_view name);
std::span<const Command> all_commands();

// Each area's commands, beside its glue (app/commands_*.cpp).
std::span<const Command> core_commands();
std::span<const Command> tweak_commands();
std::span<const Command> boost_commands();
std::span<const Command> system_commands();
std::span<const Command> update_commands();

// Caps on every argument, anywhere inside it, checked before it is decoded: the page's browser
// runs as the desktop user, so any program of theirs can send a call, and work per element or
// character must stay small. No real use comes near: the longest list is the catalogue's ids
// or a boost's programs, a program's command line ends at Windows' own limit of 32,767
// characters (UTF-16 units), and no name or path of the PC is longer.
inline constexpr std::size_t max_argument_list = 256;  // entries of a list, members of an object
inline constexpr std::size_t max_argument_text = 32'767;

// "a list of <n> entries; at most 256 are taken", "a text of <n> characters; at most 32767 are
// taken", for the first part of `value` past a cap.
Result<void> within_argument_caps(const Json& value);

// Decodes one argument: "command <command> missing required key <key>" when absent,
// "invalid args `<key>` for command `<command>`: <reason>" when it does not decode or is past
// a cap.
template <class Reader>
auto arg(const Json& args, std::string_view command, std::string_view key, Reader reader) -> decltype(reader(args)) {
  auto it = args.is_object() ? args.find(key) : args.end();
  if (!args.is_object() || it == args.end())
    return fail("command " + std::string(command) + " missing required key " + std::string(key));
  auto invalid = [&](const std::string& reason) {
    return fail("invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + reason);
  };
  if (auto capped = within_argument_caps(*it); !capped) return invalid(capped.error());
  auto value = reader(*it);
  if (!value) return invalid(value.error());
  return value;
}

// Runs one command's handler here and now; a handler that ends abnormally (throws) yields
// "command <name> failed: <what>" instead of ending the process.
Result<Json> run_command(const Command& command, AppState& state, const Json& args);

// Runs commands: the shell says where.
class Executor {
 public:
  virtual ~Executor() = default;
  virtual void on_main(std::function<void()> work) = 0;
  virtual void on_background(std::function<void()> work) = 0;
};

using Reply = std::function<void(Result<Json>)>;

// Finds the command, runs it where its table entry says, and replies once. A handler that
// ends abnormally (throws) replies with the failure's description.
void dispatch(AppState& state, Executor& executor, std::string_view name, Json args, Reply reply);

}  // namespace velocis
