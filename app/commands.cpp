/*
 * Builds one command table from each area's parts, finds commands by name, checks argument sizes
 * before any decoding, and runs handlers with their exceptions turned into failures. dispatch
 * finds a command, then queues a closure on the main or background executor, and that closure runs
 * the handler and passes its result to the reply.
 */
#include "app/commands.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <vector>

namespace velocis {

std::span<const Command> all_commands() {
  // A function-local static is initialised once, on the first call, even when callers arrive
  // together. The parts are joined in this fixed order, so a name that appears twice resolves to
  // its first entry.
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

namespace {

// Characters as Windows counts them: one UTF-16 unit per code point, two above U+FFFF.
std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  // A byte that is not a continuation byte (10xxxxxx) starts a code point and counts 1. A lead
  // byte of 0xF0 or above starts a four-byte sequence and adds a second unit. For example, "é" (C3
  // A9) counts 1, and a character above U+FFFF counts 1+1+0+0+0 = 2.
  for (unsigned char byte : text) units += ((byte & 0xC0) != 0x80) + (byte >= 0xF0);
  return units;
}

Result<void> text_within_cap(std::string_view text) {
  if (text.size() <= max_argument_text) return {};  // never more units than bytes
  auto length = utf16_length(text);
  if (length <= max_argument_text) return {};
  return fail("a text of " + std::to_string(length) + " characters; at most " + std::to_string(max_argument_text) +
              " are taken");
}

}  // namespace

Result<void> within_argument_caps(const Json& value) {
  if (value.is_string()) return text_within_cap(value.get_ref<const std::string&>());
  if (!value.is_array() && !value.is_object()) return {};
  // Objects are measured by member count. The count is checked before descending, so an oversized
  // list fails before any of its elements is visited.
  if (value.size() > max_argument_list)
    return fail((value.is_array() ? "a list of " : "an object of ") + std::to_string(value.size()) +
                (value.is_array() ? " entries" : " members") + "; at most " + std::to_string(max_argument_list) +
                " are taken");
  if (value.is_object())
    for (const auto& [key, member] : value.items()) TRY(text_within_cap(key));
  // Iterating an object yields its values, so members are checked recursively as well as keys.
  for (const auto& element : value) TRY(within_argument_caps(element));
  return {};
}

Result<const Json*> Args::member(std::string_view key, Presence presence) const {
  auto declared = std::ranges::find(command_.args, key, &Argument::key);
  // A logic_error reaches run_command, which turns it into a failed call rather than a crash.
  if (declared == command_.args.end() || declared->presence != presence)
    throw std::logic_error("its handler reads `" + std::string(key) + "` as " +
                           (presence == Presence::Required ? "required" : "optional") +
                           ", which its argument table does not declare");
  // Args that are not an object make every key absent. An optional key given as null is then
  // treated like an absent one.
  auto it = args_.is_object() ? args_.find(key) : args_.end();
  bool absent = !args_.is_object() || it == args_.end();
  if (presence == Presence::Optional && (absent || it->is_null())) return nullptr;
  if (absent) return fail("command " + std::string(command_.name) + " missing required key " + std::string(key));
  // Caps are checked only on the member that is read, after the presence check.
  if (auto capped = within_argument_caps(*it); !capped) return fail(invalid(key, capped.error()));
  return &*it;
}

std::string Args::invalid(std::string_view key, const std::string& reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command_.name) + "`: " + reason;
}

Result<Json> run_command(const Command& command, AppState& state, const Json& args) {
  try {
    return command.handler(state, Args(command, args));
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
  // The command points into the static table, so it stays valid. However, state is captured by
  // reference, so the AppState must outlive any queued work.
  auto work = [command, &state, args = std::move(args), reply = std::move(reply)] {
    reply(run_command(*command, state, args));
  };
  if (command->runs == Runs::Main)
    executor.on_main(std::move(work));
  else
    executor.on_background(std::move(work));
}

}  // namespace velocis
