#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "app/wire.h"
#include "app/events.h"
#include "shell/webview2/workers.h"

namespace velocis {

// The window's message channel, without the web view: the page posts {id, command, args};
// the window answers {id, ok} or {id, err} and pushes events as {event, payload} (an update's
// download reports among them, as "update-progress"). Everything here is portable so that it is tested
// natively; the Win32 glue only moves texts in and out.

// The virtual host the page is served from. Messages from any other origin are ignored.
inline constexpr std::string_view page_origin = "https://velocis.localhost";
bool is_page_origin(std::string_view source_uri);

struct PageCall {
  Json id;  // an unsigned integer chosen by the page
  std::string command;
  Json args;  // always an object
};

// A message that cannot be carried out; `id` is null when none could be read.
struct BadMessage {
  Json id;
  std::string error;
};

std::expected<PageCall, BadMessage> decode_page_message(std::string_view json_text);
std::string answer_message(const Json& id, const Result<Json>& result);
std::string event_message(std::string_view event, const Json& payload);

// Messages on their way to the page, from any thread. The window's thread takes them; `wake`
// is called when the queue stops being empty (the window posts itself a message).
class Outbox {
 public:
  explicit Outbox(std::function<void()> wake) : wake_(std::move(wake)) {}
  void push(std::string message);
  std::vector<std::string> take();

 private:
  std::mutex mutex_;
  std::vector<std::string> pending_;
  std::function<void()> wake_;
};

// "boost-event" and any other event, into the outbox.
class OutboxEvents final : public EventSink {
 public:
  explicit OutboxEvents(Outbox& outbox) : outbox_(outbox) {}
  void emit(std::string_view event, const Json& payload) override { outbox_.push(event_message(event, payload)); }

 private:
  Outbox& outbox_;
};

// Main commands run at once: the channel receives on the window's thread. Background ones go
// to the pool.
class WindowExecutor final : public Executor {
 public:
  explicit WindowExecutor(unsigned background_threads = 8) : background_(background_threads) {}
  void on_main(std::function<void()> work) override { work(); }
  void on_background(std::function<void()> work) override { background_.post(std::move(work)); }

 private:
  WorkQueue background_;
};

// What the page's title bar asks of the window; called on the window's thread.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual void window_op(WindowOp op) = 0;
  virtual bool maximized() = 0;
  // Starts this program again elevated, with the arguments it was started with: true once
  // started (the channel then closes the window as its close button does), false when the user
  // declined Windows' prompt; an error with the system's text otherwise.
  virtual Result<bool> restart_as_admin() = 0;
};

// The arguments of a command line without the program's name, which ends at the first blank
// outside quotes (as the C runtime reads it), and the blanks after it.
std::wstring restart_arguments(std::wstring_view command_line);

// How many of the page's calls the channel took and answered so far: the window suspends a
// minimised page only once none is pending and none came for a while.
struct ChannelLoad {
  std::uint64_t called = 0, answered = 0;
  bool operator==(const ChannelLoad&) const = default;
};

// Routes one page message: "window.*" to the window ("window.state" answers window_state,
// "window.restart_as_admin" {"restarted": bool}, and the args are never read), every
// other name to the command table. Answers go through the outbox, whichever thread ends
// the call. `update_installed` runs once a successful call of a command whose row ends the
// program (update_install) has been answered: it ends the program so that the installer can
// replace it.
class Channel {
 public:
  Channel(AppState& state, Executor& executor, WindowControl& window, Outbox& outbox,
          std::function<void()> update_installed = {})
      : state_(state),
        executor_(executor),
        window_(window),
        outbox_(outbox),
        update_installed_(std::move(update_installed)) {}

  // On the window's thread, with the sender's address and the message as JSON text.
  void receive(std::string_view source_uri, std::string_view json_text);
  ChannelLoad load() const { return {called_.load(), answered_.load()}; }

 private:
  // Counted first: once the answer is out, whoever waited for it may destroy the channel.
  void answer(const Json& id, const Result<Json>& result) {
    ++answered_;
    outbox_.push(answer_message(id, result));
  }

  AppState& state_;
  Executor& executor_;
  WindowControl& window_;
  Outbox& outbox_;
  std::function<void()> update_installed_;
  std::atomic<std::uint64_t> called_{0}, answered_{0};
};

}  // namespace velocis

namespace velocis {

// The embedded file a request of the page's virtual host names ("index.html" for the root),
// or nullopt for any other address.
std::optional<std::string> page_path_of(std::string_view uri);
// Response headers for one page file, CRLF-separated: its type and the content security policy.
std::string page_response_headers(std::string_view path);

}  // namespace velocis
