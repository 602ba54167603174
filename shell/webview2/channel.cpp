/*
 * Carries page messages between the web view and the program. It decodes them, sends "window.*"
 * calls to the window and every other command to the command table, and queues each answer or
 * event as text in an Outbox, which the window's thread drains. The file also maps the page host's
 * addresses to embedded files and the headers they are served with.
 */
#include "shell/webview2/channel.h"

#include "shell/assets/page.h"

namespace velocis {

// A prefix check alone would accept any host that merely begins with the page origin. The next
// character must therefore be a path separator or nothing.
bool is_page_origin(std::string_view source_uri) {
  if (!source_uri.starts_with(page_origin)) return false;
  auto rest = source_uri.substr(page_origin.size());
  // "https://velocis.localhost.evil.example/" must not pass for the page.
  return rest.empty() || rest.front() == '/';
}

std::expected<PageCall, BadMessage> decode_page_message(std::string_view json_text) {
  auto parsed = parse_json(json_text);
  if (!parsed)
    return std::unexpected(BadMessage{nullptr, "The page sent a message that is not JSON: " + parsed.error()});
  Json& message = *parsed;
  if (!message.is_object())
    return std::unexpected(BadMessage{nullptr, "The page sent a message that is not an object."});
  auto id = message.find("id");
  // An id is the first thing read. Every later failure carries it, so the page can pair the error
  // with its call. Earlier failures answer with a null id.
  if (id == message.end() || !id->is_number_unsigned())
    return std::unexpected(BadMessage{nullptr, "The page sent a message without a numeric id."});
  PageCall call{*id, {}, Json::object()};
  auto command = message.find("command");
  if (command == message.end() || !command->is_string() || command->get_ref<const std::string&>().empty())
    return std::unexpected(BadMessage{call.id, "The page sent message " + to_compact(call.id) + " without a command."});
  call.command = command->get<std::string>();
  auto args = message.find("args");
  // A missing or null "args" leaves the empty object set above. Commands can therefore always read
  // args as an object.
  if (args != message.end() && !args->is_null()) {
    if (!args->is_object())
      return std::unexpected(BadMessage{call.id, "The arguments of " + call.command + " must be a JSON object."});
    call.args = std::move(*args);
  }
  return call;
}

std::string answer_message(const Json& id, const Result<Json>& result) {
  return wire_text(answer_envelope(result, id));
}

std::string event_message(std::string_view event, const Json& payload) {
  Json message = Json::object();
  message["event"] = event;
  message["payload"] = payload;
  return wire_text(message);
}

void Outbox::push(std::string message) {
  bool was_empty;
  {
    std::lock_guard lock(mutex_);
    was_empty = pending_.empty();
    pending_.push_back(std::move(message));
  }
  // The wake is called only on the transition from empty to non-empty, and outside the lock.
  // take() drains the whole queue, so one wake covers every message pushed before the next take.
  if (was_empty && wake_) wake_();
}

std::vector<std::string> Outbox::take() {
  std::lock_guard lock(mutex_);
  // The queue is swapped out whole under the lock. The caller then handles the batch without
  // blocking pushers.
  return std::exchange(pending_, {});
}

std::wstring restart_arguments(std::wstring_view command_line) {
  auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
  std::size_t at = 0;
  // A quote toggles quoting, so a blank inside quotes does not end the name. For example,
  // "\"C:\\Program Files\\v.exe\"  --x" yields "--x".
  for (bool quoted = false; at < command_line.size() && (quoted || !blank(command_line[at])); ++at)
    if (command_line[at] == L'"') quoted = !quoted;
  while (at < command_line.size() && blank(command_line[at])) ++at;
  return std::wstring(command_line.substr(at));
}

void Channel::receive(std::string_view source_uri, std::string_view json_text) {
  // Only our own page may call commands; anything else loaded in the view gets no answer.
  if (!is_page_origin(source_uri)) return;
  // The call is counted before decoding. A malformed message from the page still gets an answer,
  // so called and answered stay paired.
  ++called_;
  auto call = decode_page_message(json_text);
  if (!call) {
    answer(call.error().id, fail(call.error().error));
    return;
  }
  const std::string& command = call->command;
  if (command.starts_with(window_op_prefix)) {
    auto name = std::string_view(command).substr(window_op_prefix.size());
    auto op = find_window_op(name);
    if (!op) {
      answer(call->id, fail(unknown_window_op(name)));
    } else if (*op == WindowOp::State) {
      answer(call->id, window_state(window_.maximized()));
    } else if (*op == WindowOp::RestartAsAdmin) {
      auto restarted = window_.restart_as_admin();
      // An error's text reaches the page. A declined prompt answers {"restarted": false} and
      // leaves the window open.
      answer(call->id, restarted ? Result<Json>(Json{{"restarted", *restarted}}) : fail(restarted.error()));
      // Closed only after the answer: the page hears it before the window goes.
      if (restarted && *restarted) window_.window_op(WindowOp::Close);
    } else {
      window_.window_op(*op);
      answer(call->id, Json(nullptr));
    }
    return;
  }
  const Command* row = find_command(command);
  dispatch(state_, executor_, command, std::move(call->args),
           [this, id = call->id, ends = row != nullptr && row->ends_program](Result<Json> result) {
             // Only a successful run of a program-ending command triggers update_installed_. It
             // runs after the answer is queued.
             bool ended = ends && result.has_value();
             answer(id, result);
             if (ended && update_installed_) update_installed_();
           });
}

}  // namespace velocis

namespace velocis {

std::optional<std::string> page_path_of(std::string_view uri) {
  if (!is_page_origin(uri)) return std::nullopt;
  auto path = uri.substr(page_origin.size());
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty() || path == "/") return "index.html";
  return std::string(path.substr(1));
}

std::string page_response_headers(std::string_view path) {
  // The header lines are joined by CRLF, with no CRLF after the last one.
  return "Content-Type: " + std::string(content_type_of(path)) +
         "\r\nContent-Security-Policy: " + std::string(content_security_policy) +
         "\r\nX-Content-Type-Options: nosniff\r\nCache-Control: no-cache";
}

}  // namespace velocis
