// Command round trip (is_admin) against a static-asset round trip on the same dev host, in
// the same run; then process start to the ready line. Prints p50/p99 and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "app/setup.h"
#include "shell/http/dev_host.h"

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * (v.size() - 1))];
}

std::vector<double> round_trips(std::uint16_t port, http::verb verb, const char* target, int count) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  boost::beast::flat_buffer buffer;
  std::vector<double> micros;
  for (int i = 0; i < count; ++i) {
    http::request<http::string_body> req(verb, target, 11);
    req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    req.set("X-Velocis-Token", "bench");
    req.keep_alive(true);
    if (verb == http::verb::post) {
      req.set(http::field::content_type, "application/json");
      req.body() = "{}";
    }
    req.prepare_payload();
    auto start = Clock::now();
    http::write(socket, req);
    http::response<http::string_body> res;
    http::read(socket, buffer, res);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  return micros;
}

double start_to_ready_ms(const std::string& dev_host, const std::filesystem::path& sim_dir) {
  int out[2];
  if (pipe(out) != 0) return -1;
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    setenv("VELOCIS_PORT", "0", 1);
    setenv("VELOCIS_SIM_DIR", sim_dir.c_str(), 1);
    execl(dev_host.c_str(), dev_host.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  char buffer[256];
  bool ready = false;
  for (std::string seen; !ready;) {
    auto n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
    ready = seen.find('\n') != std::string::npos;
  }
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(out[0]);
  return ready ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velocis;
  auto dir = std::filesystem::temp_directory_path() / ("velocis-bench-" + std::to_string(::getpid()));
  auto platform = open_platform({(dir / "pc").string()});
  if (!platform) return std::fprintf(stderr, "%s\n", platform.error().c_str()), 1;
  auto events = std::make_shared<EventHub>();
  auto state = setup(std::move(*platform), events);
  if (!state) return std::fprintf(stderr, "%s\n", state.error().c_str()), 1;
  DevHost host(**state, events, "bench");
  auto port = host.listen(0).value();
  std::thread server([&] { host.run(); });

  constexpr int count = 3000;
  round_trips(port, http::verb::get, "/index.html", 200);  // warm up
  auto asset = round_trips(port, http::verb::get, "/index.html", count);
  auto command = round_trips(port, http::verb::post, "/invoke/is_admin", count);
  std::printf("static asset   p50 %8.1f us  p99 %8.1f us\n", percentile(asset, 0.5), percentile(asset, 0.99));
  std::printf("is_admin       p50 %8.1f us  p99 %8.1f us\n", percentile(command, 0.5), percentile(command, 0.99));
  std::printf("ratio command/asset  p50 %.2fx  p99 %.2fx  (goal <= 1.5x)\n",
              percentile(command, 0.5) / percentile(asset, 0.5), percentile(command, 0.99) / percentile(asset, 0.99));
  host.stop();
  server.join();

  if (argc > 1) {  // path of velocis-dev: process start to ready line
    std::vector<double> starts;
    for (int i = 0; i < 20; ++i) {
      auto ms = start_to_ready_ms(argv[1], dir / ("start-" + std::to_string(i)));
      if (ms >= 0) starts.push_back(ms);
    }
    if (!starts.empty()) std::printf("start to ready line  median %.1f ms over %zu runs\n", percentile(starts, 0.5), starts.size());
  }
  std::filesystem::remove_all(dir);
  return 0;
}
