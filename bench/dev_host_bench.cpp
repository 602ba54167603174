// The dev host's request path, against a static-asset fetch on the same host in the same run:
// a Main command (is_admin) and a Background one (running_apps), each round trip's p50 and p99
// as a ratio to the asset's, in rounds that alternate the three so a slow spell of the
// machine falls on all alike. Then, given the path of velocis-dev: process start to the ready
// line, and its resident memory after the first 100 and after 10,000 mixed commands.
//   dev_host_bench [velocis-dev]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "app/commands.h"
#include "app/setup.h"
#include "bench/bench_table.h"
#include "shell/http/dev_host.h"

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using Clock = std::chrono::steady_clock;

// Takes the samples by value, so sorting leaves the caller's vector in its order. The index is
// p*(n-1) rounded down: for 5,000 samples p 0.99 picks sorted index 4949 and p 0.5 picks 2499. An
// empty set gives 0.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// One kept-alive connection, as the page holds one.
class Client {
 public:
  // Each Client has its own io_context and connects synchronously in the constructor, so a refused
  // port throws here rather than on the first call.
  Client(std::uint16_t port, std::string token) : socket_(io_), port_(port), token_(std::move(token)) {
    socket_.connect({asio::ip::make_address("127.0.0.1"), port});
    // Disables Nagle's algorithm so small requests are sent at once and not held back waiting for
    // more bytes.
    socket_.set_option(asio::ip::tcp::no_delay(true));
  }

  // Microseconds of one request and its answer; `ok` says whether the answer was {"ok":...}.
  double call(http::verb verb, const std::string& target, const std::string& body, bool* ok = nullptr) {
    http::request<http::string_body> req(verb, target, 11);
    req.set(http::field::host, "127.0.0.1:" + std::to_string(port_));
    req.set("X-Velocis-Token", token_);
    req.keep_alive(true);
    if (verb == http::verb::post) {
      req.set(http::field::content_type, "application/json");
      req.body() = body;
    }
    req.prepare_payload();
    // The clock covers both the write and the full read of the answer, so each sample is one whole
    // round trip on the kept-alive socket.
    auto start = Clock::now();
    http::write(socket_, req);
    http::response<http::string_body> res;
    http::read(socket_, buffer_, res);
    auto micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    // ok is only set when the caller passes a pointer; a 200 status whose body does not begin with
    // {"ok": still counts as not ok.
    if (ok) *ok = res.result() == http::status::ok && res.body().starts_with("{\"ok\":");
    return micros;
  }

 private:
  asio::io_context io_;
  asio::ip::tcp::socket socket_;
  boost::beast::flat_buffer buffer_;
  std::uint16_t port_;
  std::string token_;
};

// Runs the work where it is handed over: a command's own cost, without the host or a queue.
struct InlineExecutor final : velocis::Executor {
  // Both queues run the work on the calling thread before returning, so the dispatch timing below
  // has no thread hand-off in it.
  void on_main(std::function<void()> work) override { work(); }
  void on_background(std::function<void()> work) override { work(); }
};

double direct_micros(velocis::AppState& state, const char* command, int count) {
  InlineExecutor inline_executor;
  std::vector<double> micros;
  for (int i = 0; i < count; ++i) {
    auto start = Clock::now();
    // The callback drops the result; only the time of each dispatch is kept, and the median of
    // count runs is returned.
    velocis::dispatch(state, inline_executor, command, velocis::Json::object(), [](velocis::Result<velocis::Json>) {});
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  return percentile(micros, 0.5);
}

struct Child {
  // The defaults mean "not started": stop skips pid -1, port 0 tells memory_run the host never
  // announced a port, and ready_ms -1 means no ready line was read.
  pid_t pid = -1;
  int out = -1;
  std::uint16_t port = 0;
  double ready_ms = -1;
};

// velocis-dev on a free port with its own simulated PC; its ready line names the port.
Child start_dev_host(const std::string& dev_host, const std::filesystem::path& sim_dir, const char* token) {
  Child child;
  int out[2];
  // If the pipe cannot be made, the Child returns with its defaults.
  if (pipe(out) != 0) return child;
  // The clock starts before fork, so ready_ms includes fork, exec and the host's own startup up to
  // its first line.
  auto start = Clock::now();
  child.pid = fork();
  if (child.pid == 0) {
    // In the child, stdout becomes the pipe's write end, which is how the parent sees the ready
    // line.
    dup2(out[1], 1);
    close(out[0]);
    setenv("VELOCIS_PORT", "0", 1);
    setenv("VELOCIS_SIM_DIR", sim_dir.c_str(), 1);
    setenv("VELOCIS_TOKEN", token, 1);
    execl(dev_host.c_str(), dev_host.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails; the parent then reads end-of-file and returns with no port and
    // ready_ms -1.
    _exit(127);
  }
  // The parent closes its write end so that a child exiting before any line makes read return 0
  // instead of blocking forever.
  close(out[1]);
  child.out = out[0];
  char buffer[256];
  std::string seen;
  while (seen.find('\n') == std::string::npos) {
    auto n = read(child.out, buffer, sizeof buffer);
    if (n <= 0) return child;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  child.ready_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (auto at = seen.find("127.0.0.1:"); at != std::string::npos)
    child.port = static_cast<std::uint16_t>(std::atoi(seen.c_str() + at + 10));
  return child;
}

void stop(Child& child) {
  if (child.pid <= 0) return;
  // SIGTERM then waitpid reaps the child so no zombie is left; the pipe is closed after the wait.
  kill(child.pid, SIGTERM);
  waitpid(child.pid, nullptr, 0);
  if (child.out >= 0) close(child.out);
}

long resident_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
  return -1;
}

void memory_run(const std::string& dev_host, const std::filesystem::path& dir) {
  const char* token = "0123456789abcdef0123456789abcdef";
  auto child = start_dev_host(dev_host, dir / "memory", token);
  if (child.port == 0) {
    std::fprintf(stderr, "memory: velocis-dev did not start\n");
    stop(child);
    return;
  }
  // What the page asks for on its screens, reads and the writes that change nothing lasting.
  struct Call {
    const char* target;
    const char* body;
  };
  const Call mix[] = {{"/invoke/is_admin", "{}"},
                      {"/invoke/list_tweaks", "{}"},
                      {"/invoke/boost_get", "{}"},
                      {"/invoke/monitor_sample", "{}"},
                      {"/invoke/system_scan", "{}"},
                      {"/invoke/running_apps", "{}"},
                      {"/invoke/detect_games", "{}"},
                      {"/invoke/startup_list", "{}"},
                      {"/invoke/cleanup_scan", R"({"category":"UserTemp"})"},
                      {"/invoke/no_such_command", "{}"}};
  // Ten entries; since i starts at 1, the first call is list_tweaks and is_admin comes on every
  // tenth call.
  constexpr int mixed = sizeof mix / sizeof mix[0];
  Client client(child.port, token);
  long after_100 = 0, failed = 0;
  std::vector<long> samples;
  for (int i = 1; i <= 10000; ++i) {
    const auto& call = mix[i % mixed];
    bool ok = false;
    client.call(http::verb::post, call.target, call.body, &ok);
    // The unknown command is expected to fail, so only the other nine count toward failed.
    if (!ok && !std::string_view(call.target).ends_with("no_such_command")) ++failed;
    if (i == 100) after_100 = resident_kb(child.pid);
    // Gives ten samples, one after each 1,000th call, printed after the two main readings.
    if (i % 1000 == 0) samples.push_back(resident_kb(child.pid));
  }
  long after_all = resident_kb(child.pid);
  stop(child);
  std::printf("resident memory after 100 commands %ld kB, after 10,000 %ld kB; every 1,000:", after_100, after_all);
  for (auto kb : samples) std::printf(" %ld", kb);
  std::printf("\nanswers that were not {\"ok\":...} (the unknown command aside): %ld\n", failed);
  // The guard skips the ratio when the first reading is 0 or -1. A run going from 50,000 kB to
  // 60,000 kB gives 1.2, passed with the goal 1.2.
  if (after_100 > 0)
    velocis::benchmarks::table_line("dev host resident memory, 10,000 mixed commands", "after the first 100",
                                    static_cast<double>(after_all) / static_cast<double>(after_100), 1.2,
                                    std::to_string(after_all) + " kB vs " + std::to_string(after_100) + " kB");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velocis;
  // The process id keeps concurrent runs from sharing a simulated PC.
  auto dir = std::filesystem::temp_directory_path() / ("velocis-bench-" + std::to_string(::getpid()));
  auto platform = open_platform({(dir / "pc").string()});
  if (!platform) return std::fprintf(stderr, "%s\n", platform.error().c_str()), 1;
  auto events = std::make_shared<EventHub>();
  auto state = setup(std::move(*platform), events);
  if (!state) return std::fprintf(stderr, "%s\n", state.error().c_str()), 1;
  {
    DevHost host(**state, events, "bench");
    // Port 0 lets listen pick a free port; value() throws if listening fails.
    auto port = host.listen(0).value();
    std::thread server([&] { host.run(); });
    {
      Client client(port, "bench");
      const std::string asset_target = "/index.html";
      // Warm-up calls are not recorded.
      for (int i = 0; i < 300; ++i) {  // warm up all three
        client.call(http::verb::get, asset_target, "");
        client.call(http::verb::post, "/invoke/is_admin", "{}");
        client.call(http::verb::post, "/invoke/running_apps", "{}");
      }
      std::vector<double> asset, main_command, background_command;
      // 20 rounds of 250 give 5,000 samples per kind, taken in turn so each kind meets the same
      // moments of machine load.
      for (int round = 0; round < 20; ++round)
        for (int i = 0; i < 250; ++i) {
          asset.push_back(client.call(http::verb::get, asset_target, ""));
          main_command.push_back(client.call(http::verb::post, "/invoke/is_admin", "{}"));
          background_command.push_back(client.call(http::verb::post, "/invoke/running_apps", "{}"));
        }
      auto report = [&](const char* label, const char* command, const std::vector<double>& micros) {
        double p50 = percentile(micros, 0.5), p99 = percentile(micros, 0.99);
        // Both command kinds are divided by the same asset figures, so the ratios compare
        // directly.
        double a50 = percentile(asset, 0.5), a99 = percentile(asset, 0.99);
        char figures[160];
        std::snprintf(figures, sizeof figures,
                      "%.0f / %.0f us vs %.0f / %.0f us (p50 / p99); the command alone %.1f us", p50, p99, a50, a99,
                      direct_micros(**state, command, 2000));
        std::printf("%-26s p50 %8.1f us  p99 %8.1f us\n", label, p50, p99);
        benchmarks::table_line(std::string("round trip, ") + label + " p50", "static fetch p50", p50 / a50, 1.3,
                               figures);
        benchmarks::table_line(std::string("round trip, ") + label + " p99", "static fetch p99", p99 / a99, 1.3,
                               figures);
      };
      std::printf("static asset %s  p50 %8.1f us  p99 %8.1f us\n", asset_target.c_str(), percentile(asset, 0.5),
                  percentile(asset, 0.99));
      report("Main (is_admin)", "is_admin", main_command);
      report("Background (running_apps)", "running_apps", background_command);
    }
    // The inner block has already ended the client's connection before the host is stopped and its
    // thread joined.
    host.stop();
    server.join();
  }

  if (argc > 1) {
    std::vector<double> starts;
    for (int i = 0; i < 10; ++i) {
      // Each start gets its own simulated PC folder; a start without a ready line is left out of
      // the median.
      auto child = start_dev_host(argv[1], dir / ("start-" + std::to_string(i)), "0123456789abcdef0123456789abcdef");
      if (child.ready_ms >= 0) starts.push_back(child.ready_ms);
      stop(child);
    }
    if (!starts.empty())
      std::printf("start to ready line  median %.1f ms over %zu runs\n", percentile(starts, 0.5), starts.size());
    memory_run(argv[1], dir);
  }
  std::error_code ec;
  // The error_code form keeps a cleanup failure from throwing at exit.
  std::filesystem::remove_all(dir, ec);
  return 0;
}
