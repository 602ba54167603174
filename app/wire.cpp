/*
 * Builds the page's wire values: a sample payload for each pushed event, for the contract test,
 * and the lookup of window operations by name. It also wraps each answer in its envelope and turns
 * any message into the text that is sent.
 */
#include "app/wire.h"

#include "base/text.h"
#include "engine/boost.h"

namespace velocis {

Json window_state(bool maximized) { return Json{{"maximized", maximized}}; }

Json closing_payload() { return Json{{"waiting_for", "restore_point"}}; }

namespace {

constexpr std::string_view boost_event_optional[] = {"closed", "reopened", "not_reopened"};
// As the updater writes its reports (its test compares).
constexpr std::string_view progress_optional[] = {"content_length", "chunk_length"};

// The update sample is the Finished report, which carries neither optional key. The window-state
// and closing samples come from the same builders as the real payloads.
const Event events[] = {
    {boost_event, {[] { return to_json(BoostEvent{}); }, boost_event_optional}},
    {update_progress_event, {[] { return Json{{"event", "Finished"}}; }, progress_optional}},
    {window_state_event, {[] { return window_state(false); }}},
    {closing_event, {closing_payload}},
};

}  // namespace

std::span<const Event> all_events() { return events; }

// The name comes without the prefix: "toggle_maximize" gives ToggleMaximize, while "window.close"
// gives nullopt.
std::optional<WindowOp> find_window_op(std::string_view name) {
  for (const auto& op : window_ops)
    if (op.name == name) return op.op;
  return std::nullopt;
}

std::string unknown_window_op(std::string_view name) {
  return "unknown window operation `" + std::string(window_op_prefix) + std::string(name) + "`";
}

Json answer_envelope(Result<Json> result, std::optional<Json> id) {
  Json message = Json::object();
  if (id) message["id"] = std::move(*id);
  if (result)
    message["ok"] = std::move(*result);
  else
    message["err"] = decode_utf8_lossy(result.error());
  return message;
}

// Compact, with no indentation; non-ASCII stays raw UTF-8, and the replace handler writes invalid
// bytes as U+FFFD instead of throwing.
std::string wire_text(const Json& message) { return message.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace velocis
