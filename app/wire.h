#pragma once

// The page's wire besides the command table (app/commands.h): the events pushed to the page,
// the operations it may ask of its window, and the envelope every answer travels in. Both
// shells write them from here; the page's declarations are checked against velocis-dev
// --contract.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json.h"

namespace velocis {

// What the page is sent, for its contract test: `sample` makes one value of its shape (a record
// with default values; for a list, a list of one; a scalar), from which the contract takes the
// record's keys; `optional` names the keys written only when present.
struct Shape {
  Json (*sample)() = [] { return Json(); };
  std::span<const std::string_view> optional = {};
};

inline constexpr std::string_view boost_event = "boost-event";
// Each of an update's download reports.
inline constexpr std::string_view update_progress_event = "update-progress";
// The window is maximised or restored: {"maximized": …}.
inline constexpr std::string_view window_state_event = "window-state";
// The window was asked to close and waits for work that must not be cut short.
inline constexpr std::string_view closing_event = "closing";

// {"maximized": …}: the window's answer to "window.state" and the payload of window_state_event,
// pushed whenever it is maximised or restored (by the page, Win+↑ or a snap).
Json window_state(bool maximized);
// closing_event's payload: {"waiting_for": "restore_point"}.
Json closing_payload();

struct Event {
  std::string_view name;
  Shape payload;
};
// Every event, with its payload's shape.
std::span<const Event> all_events();

// What the page asks of its window, each by its name after "window.".
enum class WindowOp { State, Minimize, ToggleMaximize, Close, StartDrag, RestartAsAdmin };
struct WindowOpName {
  std::string_view name;
  WindowOp op;
};
inline constexpr std::string_view window_op_prefix = "window.";
inline constexpr WindowOpName window_ops[] = {
    {"state", WindowOp::State}, {"minimize", WindowOp::Minimize},    {"toggle_maximize", WindowOp::ToggleMaximize},
    {"close", WindowOp::Close}, {"start_drag", WindowOp::StartDrag}, {"restart_as_admin", WindowOp::RestartAsAdmin},
};
std::optional<WindowOp> find_window_op(std::string_view name);
// "unknown window operation `window.<name>`".
std::string unknown_window_op(std::string_view name);

// {"ok": answer} or {"err": text}, after the call's {"id": …} when the shell's calls carry one.
Json answer_envelope(Result<Json> result, std::optional<Json> id = std::nullopt);
// A message as sent. Texts from outside (a manifest, a tool's output, a file name, a command
// name the page sent) may hold bytes that are not UTF-8: they go as U+FFFD instead of failing
// to be written.
std::string wire_text(const Json& message);

}  // namespace velocis
