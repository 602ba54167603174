#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "app/wire.h"
#include "base/json.h"

namespace velocis {

// Main commands run one at a time on the interface thread; Background ones on the worker pool.
enum class Runs { Main, Background };

// Whether a command must be given an argument. An optional one absent or null is none: older
// pages do not send it.
enum class Presence { Required, Optional };

// One argument a command takes, as the page's contract test sees it: its key, its JSON type
// ("string", "bool", "u32", "u64", "list of …", or the name of an enumeration or record) and
// whether it must be there.
struct Argument {
  std::string_view key;
  std::string_view type;
  Presence presence = Presence::Required;
};

struct Command;
class Args;

using Handler = Result<Json> (*)(AppState& state, const Args& args);

struct Command {
  std::string_view name;
  Runs runs;
  Handler handler;
  std::span<const Argument> args = {};
  Shape answer = {};
  // A successful answer means this program must end (the window channel closes it).
  bool ends_program = false;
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

// A command's arguments, read by key as its table declares them: "command <command> missing
// required key <key>" when a required one is absent, "invalid args `<key>` for command
// `<command>`: <reason>" when one does not decode or is past a cap. Reading a key that the
// table does not declare so is a mistake in the handler: it throws, and the call fails.
class Args {
 public:
  Args(const Command& command, const Json& args) : command_(command), args_(args) {}

  template <class Reader>
  auto get(std::string_view key, Reader reader) const -> decltype(reader(std::declval<const Json&>())) {
    const Json* value = TRY(member(key, Presence::Required));
    auto read = reader(*value);
    if (!read) return fail(invalid(key, read.error()));
    return read;
  }

  template <class Reader>
  auto optional(std::string_view key, Reader reader) const
      -> Result<std::optional<typename decltype(reader(std::declval<const Json&>()))::value_type>> {
    const Json* value = TRY(member(key, Presence::Optional));
    if (value == nullptr) return std::nullopt;
    auto read = reader(*value);
    if (!read) return fail(invalid(key, read.error()));
    return std::move(*read);
  }

 private:
  // The member within caps; null for an optional one absent or null.
  Result<const Json*> member(std::string_view key, Presence presence) const;
  std::string invalid(std::string_view key, const std::string& reason) const;

  const Command& command_;
  const Json& args_;
};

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
