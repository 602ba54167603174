#include "shell/http/dev_host.h"

#include <cstdlib>
#include <functional>
#include <list>
#include <optional>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "app/commands.h"
#include "app/wire.h"
#include "shell/updater/updater.h"
#include "base/text.h"
#include "shell/assets/page.h"

namespace velocis {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

std::string random_token() {
  std::random_device device;
  static const char digits[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 32; ++i) token += digits[device() & 15];
  return token;
}

Result<std::string> launch_token(const char* given) {
  if (given == nullptr || *given == '\0') return random_token();
  std::string token(given);
  if (token.size() < min_token_length)
    return fail("VELOCIS_TOKEN must have at least " + std::to_string(min_token_length) + " characters");
  return token;
}

// On the simulated PC a loopback update server may stand in, for tests and demos; the real PC
// uses only what the build was configured with.
UpdaterConfig dev_updater_config(const Platform& platform) {
  auto config = deployed_updater_config();
  if (!platform.control) return config;
  if (const char* endpoint = std::getenv("VELOCIS_UPDATE_ENDPOINT"); endpoint && *endpoint) config.endpoint = endpoint;
  if (const char* key = std::getenv("VELOCIS_UPDATE_PUBLIC_KEY"); key && *key) config.public_key = key;
  config.allow_loopback_http = true;
  return config;
}

bool tokens_equal(std::string_view a, std::string_view b) {
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i] ^ b[i % (b.empty() ? 1 : b.size())]);
  return diff == 0 && !b.empty();
}

namespace {

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

Response text_response(const Request& req, http::status status, std::string body, std::string_view type) {
  Response res(status, req.version());
  res.set(http::field::content_type, type);
  res.set(http::field::cache_control, "no-store");
  res.set("X-Content-Type-Options", "nosniff");
  res.keep_alive(req.keep_alive());
  res.body() = std::move(body);
  res.prepare_payload();
  return res;
}

std::string query_value(std::string_view target, std::string_view key) {
  auto q = target.find('?');
  if (q == std::string_view::npos) return {};
  auto query = target.substr(q + 1);
  while (!query.empty()) {
    auto amp = query.find('&');
    auto pair = query.substr(0, amp);
    auto eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == key) return std::string(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    query = query.substr(amp + 1);
  }
  return {};
}

// One connection, served on a thread of its own. Its blocking steps are asynchronous ones run
// to completion on the connection's own io_context, because only those can have a deadline
// (beast's tcp_stream closes the socket when one passes); a socket option would not serve,
// since asio waits again after a timed-out receive.
struct Connection {
  asio::io_context io;
  beast::tcp_stream stream{io};

  // Starts one operation with `done` as its handler and waits for it, at most `limit`.
  template <class Start>
  beast::error_code await(std::chrono::milliseconds limit, Start start) {
    beast::error_code result;
    stream.expires_after(limit);
    start([&result](beast::error_code ec, std::size_t) { result = ec; });
    io.restart();
    io.run();
    return result;
  }

  // From another thread: ends whatever the connection waits for.
  void shut_down() {
    asio::post(io, [this] {
      beast::error_code ec;
      stream.socket().shutdown(tcp::socket::shutdown_both, ec);
      stream.cancel();
    });
  }
};

// Commands run on the thread of the connection that asked, which waits for the answer anyway:
// handing each to a queue and back cost two thread wake-ups, most of a round trip and all of
// its tail on a busy machine. Main commands still run one at a time, as on the window's
// interface thread; Background ones side by side, one per connection.
class ConnectionExecutor final : public Executor {
 public:
  void on_main(std::function<void()> work) override {
    std::lock_guard lock(main_);
    work();
  }
  void on_background(std::function<void()> work) override { work(); }

 private:
  std::mutex main_;
};

// A restarted host takes its port again at once, although the connections of a tab that was
// open still wait out their close (TIME_WAIT, a minute or more). Linux allows that with
// SO_REUSEADDR, which still refuses a port another socket listens on. On Windows SO_REUSEADDR
// would let any program bind the port over ours and take the page's requests: there the port
// is held with SO_EXCLUSIVEADDRUSE (Microsoft warns it may then not rebind while connections
// a previous host accepted are still closing).
struct RebindAtOnce {
  int on = 1;
  template <class Protocol>
  int level(const Protocol&) const {
    return SOL_SOCKET;
  }
  template <class Protocol>
  int name(const Protocol&) const {
#ifdef _WIN32
    return SO_EXCLUSIVEADDRUSE;
#else
    return SO_REUSEADDR;
#endif
  }
  template <class Protocol>
  const void* data(const Protocol&) const {
    return &on;
  }
  template <class Protocol>
  std::size_t size(const Protocol&) const {
    return sizeof on;
  }
};

}  // namespace

struct DevHost::Impl {
  AppState& state;
  std::shared_ptr<EventHub> events;
  std::string token;
  std::string host_header;  // "127.0.0.1:PORT"
  std::chrono::milliseconds io_timeout;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  ConnectionExecutor executor;
  std::atomic<bool> stopping{false};
  std::mutex connections_mutex;
  std::set<Connection*> connections;  // open ones, shut down by stop()
  // The thread of every connection, joined once it is done (when the next one is accepted) and
  // all of them by ~DevHost: a command still running (an FPS test takes minutes) keeps the host
  // and the state it answers through until it ends.
  struct Served {
    std::thread thread;
    bool done = false;
  };
  std::list<Served> served;

  std::size_t max_connections;
  std::atomic<std::size_t> open_connections{0};  // counted when accepted, until served

  Impl(AppState& s, std::shared_ptr<EventHub> e, std::string t, std::chrono::milliseconds timeout, std::size_t cap)
      : state(s), events(std::move(e)), token(std::move(t)), io_timeout(timeout), max_connections(cap) {}

  // The header always; the query only for the event stream, which EventSource cannot give
  // headers (a token in an address ends up in logs and histories).
  bool authorised(const Request& req, bool query_allowed) {
    std::string given(req["X-Velocis-Token"]);
    if (given.empty() && query_allowed) given = query_value(req.target(), "token");
    return tokens_equal(given, token);
  }

  // No Origin (not a browser's cross-site call) or this host's own.
  bool own_origin(const Request& req) {
    auto origin = req[http::field::origin];
    return origin.empty() || origin == "http://" + host_header;
  }

  static bool is_json(const Request& req) {
    std::string_view type = req[http::field::content_type];
    type = type.substr(0, type.find(';'));
    while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
    return ascii_iequals(type, "application/json");
  }

  Response serve_page(const Request& req) {
    std::string_view target = req.target();
    auto path = target.substr(0, target.find('?'));
    if (path == "/") path = "/index.html";
    const EmbeddedFile* file = path.size() > 1 ? find_page_file(path.substr(1)) : nullptr;
    if (file == nullptr) return text_response(req, http::status::not_found, "not found", "text/plain");
    Response res(http::status::ok, req.version());
    res.set(http::field::content_type, content_type_of(file->path));
    res.set("Content-Security-Policy", content_security_policy);
    res.set("X-Content-Type-Options", "nosniff");
    // The build names every file under assets/ by its content: a name never changes meaning,
    // so a page opened again takes them from its cache; index.html is asked for each time.
    res.set(http::field::cache_control, path.starts_with("/assets/") ? "max-age=31536000, immutable" : "no-cache");
    res.keep_alive(req.keep_alive());
    if (req.method() != http::verb::head)
      res.body().assign(reinterpret_cast<const char*>(file->bytes.data()), file->bytes.size());
    res.prepare_payload();
    return res;
  }

  Response invoke(const Request& req, std::string_view command) {
    Json args = Json::object();
    if (!req.body().empty()) {
      auto parsed = parse_json(req.body());
      if (!parsed) return answer(req, fail("invalid arguments: " + parsed.error()));
      args = std::move(*parsed);
    }
    std::optional<Result<Json>> done;
    dispatch(state, executor, command, std::move(args), [&done](Result<Json> result) { done = std::move(result); });
    if (!done) return answer(req, fail("command " + std::string(command) + " gave no answer"));
    return answer(req, std::move(*done));
  }

  Response control(const Request& req, std::string_view action) {
    if (!state.platform.control) return text_response(req, http::status::not_found, "not found", "text/plain");
    Json args = Json::object();
    if (!req.body().empty()) {
      auto parsed = parse_json(req.body());
      if (!parsed) return answer(req, fail(parsed.error()));
      args = std::move(*parsed);
    }
    return answer(req, state.platform.control->act(action, args));
  }

  // POST /window/<op>. The page's window here is a browser tab the host cannot move or
  // resize: it is never maximised, and a toggle tells the page so, as the real window would.
  Response window_op(const Request& req, std::string_view name) {
    const Json not_maximized = window_state(false);
    auto op = find_window_op(name);
    if (!op) return answer(req, fail(unknown_window_op(name)));
    switch (*op) {
      case WindowOp::State: return answer(req, not_maximized);
      case WindowOp::ToggleMaximize: events->emit(window_state_event, not_maximized); break;
      case WindowOp::Minimize:
      case WindowOp::Close:
      case WindowOp::StartDrag: break;
      case WindowOp::RestartAsAdmin: return answer(req, fail("the development host cannot restart as administrator"));
    }
    return answer(req, Json(nullptr));
  }

  // Taken by value and moved into the body: an answer (a list of names, a scan) is not copied.
  Response answer(const Request& req, Result<Json> result) {
    return text_response(req, http::status::ok, wire_text(answer_envelope(std::move(result))), "application/json");
  }

  // Streams events until the page goes away or the host stops. Nothing is read: the page
  // sends nothing more on this connection, and a keep-alive write finds a page that left.
  void stream_events(Connection& conn, const Request& req) {
    http::response<http::empty_body> head(http::status::ok, req.version());
    head.set(http::field::content_type, "text/event-stream");
    head.set(http::field::cache_control, "no-store");
    head.keep_alive(false);
    http::response_serializer<http::empty_body> serializer(head);
    // Subscribed before the page hears that the stream is open, so no event falls between.
    auto subscriber = events->subscribe();
    auto ec = conn.await(io_timeout, [&](auto done) { http::async_write_header(conn.stream, serializer, done); });
    if (!ec)
      ec = conn.await(io_timeout, [&](auto done) {
        asio::async_write(conn.stream, asio::buffer(std::string_view(": connected\n\n")), done);
      });
    while (!ec && !stopping) {
      auto frame = EventHub::next(*subscriber, event_keep_alive);
      if (subscriber->closed) break;
      std::string text = frame ? std::move(*frame) : std::string(": keep-alive\n\n");
      ec = conn.await(io_timeout, [&](auto done) { asio::async_write(conn.stream, asio::buffer(text), done); });
    }
    events->unsubscribe(subscriber);
  }

  beast::error_code write(Connection& conn, const Response& res) {
    return conn.await(io_timeout, [&](auto done) { http::async_write(conn.stream, res, done); });
  }

  void serve(Connection& conn) {
    {
      std::lock_guard lock(connections_mutex);
      if (stopping) return;
      connections.insert(&conn);
    }
    beast::flat_buffer buffer;
    beast::error_code ec;
    while (!stopping) {
      http::request_parser<http::string_body> parser;
      parser.body_limit(4 * 1024 * 1024);
      ec = conn.await(io_timeout, [&](auto done) { http::async_read(conn.stream, buffer, parser, done); });
      if (ec == http::error::body_limit) {
        auto res = text_response(parser.get(), http::status::payload_too_large, "request body too large", "text/plain");
        res.keep_alive(false);
        write(conn, res);
        break;
      }
      if (ec) break;
      Request req = parser.release();
      std::string_view target = req.target();
      std::string_view path = target.substr(0, target.find('?'));

      if (req[http::field::host] != host_header) {
        write(conn, text_response(req, http::status::misdirected_request, "wrong host", "text/plain"));
        break;
      }
      if (!own_origin(req)) {
        write(conn, text_response(req, http::status::forbidden, "foreign origin", "text/plain"));
        break;
      }
      bool is_get = req.method() == http::verb::get || req.method() == http::verb::head;
      if (path == "/events" && is_get) {
        if (!authorised(req, true)) {
          write(conn, text_response(req, http::status::unauthorized, "token required", "text/plain"));
          break;
        }
        stream_events(conn, req);
        break;
      }
      Response res;
      if (path.starts_with("/invoke/") || path.starts_with("/sim/") || path.starts_with("/window/")) {
        if (req.method() != http::verb::post)
          res = text_response(req, http::status::method_not_allowed, "use POST", "text/plain");
        else if (!authorised(req, false))
          res = text_response(req, http::status::unauthorized, "token required", "text/plain");
        else if (!is_json(req))
          res = text_response(req, http::status::unsupported_media_type, "Content-Type must be application/json",
                              "text/plain");
        else if (path.starts_with("/invoke/"))
          res = invoke(req, path.substr(8));
        else if (path.starts_with("/window/"))
          res = window_op(req, path.substr(8));
        else
          res = control(req, path.substr(5));
      } else if (path == "/favicon.ico" && is_get) {
        // Browsers ask for it on every page; the tab shows its default icon.
        res = text_response(req, http::status::no_content, "", "text/plain");
      } else if (is_get) {
        res = serve_page(req);
      } else {
        res = text_response(req, http::status::method_not_allowed, "not allowed", "text/plain");
      }
      ec = write(conn, res);
      if (ec || !res.keep_alive()) break;
    }
  }

  // The last step of a connection's thread.
  void finished(Connection& conn, Served& thread) {
    std::lock_guard lock(connections_mutex);
    beast::error_code ec;
    conn.stream.socket().shutdown(tcp::socket::shutdown_both, ec);
    connections.erase(&conn);
    --open_connections;
    thread.done = true;
  }

  // Joins the threads that are done (each has only its return left).
  void join_done() {
    std::list<Served> done;
    {
      std::lock_guard lock(connections_mutex);
      for (auto it = served.begin(); it != served.end();) {
        auto next = std::next(it);
        if (it->done) done.splice(done.end(), served, it);
        it = next;
      }
    }
    for (auto& finished_thread : done) finished_thread.thread.join();
  }

  // Joins every connection's thread, each after its command has answered.
  void join_all() {
    std::list<Served> all;
    {
      std::lock_guard lock(connections_mutex);
      all.swap(served);
    }
    for (auto& thread : all) thread.thread.join();
  }

  // Past the cap: a short answer written without waiting for the peer, then closed.
  static void refuse_busy(tcp::socket& socket) {
    static constexpr std::string_view busy =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n"
        "Connection: close\r\nCache-Control: no-store\r\n\r\nbusy";
    beast::error_code ec;
    socket.non_blocking(true, ec);
    if (!ec) socket.write_some(asio::buffer(busy), ec);
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
  }
};

DevHost::DevHost(AppState& state, std::shared_ptr<EventHub> events, std::string token,
                 std::chrono::milliseconds io_timeout, std::size_t max_connections)
    : impl_(std::make_unique<Impl>(state, std::move(events), std::move(token), io_timeout, max_connections)) {}

DevHost::~DevHost() {
  stop();
  impl_->join_all();
}

Result<std::uint16_t> DevHost::listen(std::uint16_t port) {
  beast::error_code ec;
  tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
  impl_->acceptor.open(endpoint.protocol(), ec);
  if (!ec) impl_->acceptor.set_option(RebindAtOnce{}, ec);
  if (!ec) impl_->acceptor.bind(endpoint, ec);
  if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message());
  auto bound = impl_->acceptor.local_endpoint().port();
  impl_->host_header = "127.0.0.1:" + std::to_string(bound);
  return bound;
}

void DevHost::run() {
  auto* impl = impl_.get();
  while (!impl->stopping) {
    // Out of descriptors, threads or memory, the host answers what it still can and goes on.
    try {
      auto conn = std::make_unique<Connection>();
      beast::error_code ec;
      impl->acceptor.accept(conn->stream.socket(), ec);
      if (impl->stopping) break;
      if (ec) {
        // A failure that repeats at once (no descriptors left) must not spin the thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      if (impl->open_connections >= impl->max_connections) {
        Impl::refuse_busy(conn->stream.socket());
        continue;
      }
      impl->join_done();
      std::lock_guard lock(impl->connections_mutex);
      auto* slot = &impl->served.emplace_back();
      ++impl->open_connections;
      try {
        slot->thread = std::thread([impl, slot, conn = std::move(conn)] {
          try {
            impl->serve(*conn);
          } catch (const std::exception&) {
            // A failure of one connection ends that connection only.
          }
          impl->finished(*conn, *slot);
        });
      } catch (...) {
        impl->served.pop_back();
        --impl->open_connections;
        throw;
      }
    } catch (const std::exception&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

void DevHost::stop() {
  if (impl_->stopping.exchange(true)) return;
  impl_->events->close_all();
  beast::error_code ec;
  // A blocking accept wakes only for a connection: make one.
  if (impl_->acceptor.is_open()) {
    tcp::socket wake(impl_->io);
    wake.connect(impl_->acceptor.local_endpoint(ec), ec);
  }
  impl_->acceptor.close(ec);
  std::lock_guard lock(impl_->connections_mutex);
  for (auto* conn : impl_->connections) conn->shut_down();
}

}  // namespace velocis
