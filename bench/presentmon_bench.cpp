// The frame-log reader against a line-at-a-time std::getline + std::istringstream reader of
// the same rules, on the same generated PresentMon log in the same run, and `wc -l` on the
// same file as the floor of reading it at all. Also frame_stats on 300,000 frames and one
// watcher pass over 300 processes. VELOCIS_BENCH_FRAMES sets the log's game frames
// (default 100000; 300000 stands for 300 s at 1000 FPS).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>

#include <benchmark/benchmark.h>

#include "engine/boost.h"
#include "engine/fps.h"
#include "engine/presentmon.h"
#include "base/text.h"
#include "bench/bench_table.h"
#include "tests/support/fakes/files.h"
#include "tests/support/fakes/processes.h"

using namespace velocis;

namespace {

constexpr std::string_view game = "game.exe";

// The log as PresentMon writes it with --v1_metrics: a UTF-8 byte-order mark, CRLF, its
// columns and row formats; one line in ten from another process and a second, slower swap
// chain of the game.
const std::string& frame_log() {
  static const std::string log = [] {
    const char* wanted = std::getenv("VELOCIS_BENCH_FRAMES");
    std::size_t frames = wanted ? std::strtoull(wanted, nullptr, 10) : 100000;
    std::string out =
        "\xEF\xBB\xBF"
        "Application,ProcessID,SwapChainAddress,Runtime,SyncInterval,PresentFlags,Dropped,TimeInSeconds,"
        "msInPresentAPI,msBetweenPresents,AllowsTearing,PresentMode,msUntilRenderComplete,msUntilDisplayed,"
        "msBetweenDisplayChange,msFlipDelay\r\n";
    std::mt19937 random(3);
    std::uniform_real_distribution<double> jitter(0.6, 1.4);
    double at = 0;
    char line[512];
    auto row = [&](std::string_view app, unsigned pid, unsigned long long chain, const char* mode, double between) {
      int n = std::snprintf(line, sizeof line,
                            "%.*s,%u,0x%016llX,DXGI,0,0,0,%.14f,%.14f,%.14f,1,%s,%.14f,%.14f,%.14f,%.14f\r\n",
                            static_cast<int>(app.size()), app.data(), pid, chain, at, 0.2, between, mode, between * 0.6,
                            between * 1.4, between, 0.0);
      out.append(line, static_cast<std::size_t>(n));
    };
    for (std::size_t i = 0; i < frames; ++i) {
      double ms = 1.0 * jitter(random);
      at += ms / 1000;
      row(game, 4312, 0x000001F4A2C3B7E0, "Hardware: Independent Flip", ms);
      if (i % 10 == 0) row("dwm.exe", 1268, 0x0000020B11A04F60, "Composed: Flip", 16.667);
      if (i % 250 == 0) row(game, 4312, 0x000001F4A2D01230, "Composed: Flip", 250.0);
    }
    return out;
  }();
  return log;
}

// The baseline: one std::string per line and per field, a stream per line.
std::vector<float> read_line_by_line(const std::string& text, std::string_view process) {
  std::istringstream lines(text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text);
  std::string line;
  if (!std::getline(lines, line)) return {};
  auto split = [](const std::string& l) {
    std::vector<std::string> fields;
    std::istringstream in(l);
    std::string field;
    while (std::getline(in, field, ',')) fields.push_back(field);
    if (!l.empty() && l.back() == ',') fields.emplace_back();
    return fields;
  };
  auto trim = [](std::string s) { return std::string(trim_unicode_whitespace(s)); };
  if (!line.empty() && line.back() == '\r') line.pop_back();
  auto header = split(line);
  std::size_t app = SIZE_MAX, chain = SIZE_MAX, ms = SIZE_MAX;
  for (std::size_t i = 0; i < header.size(); ++i) {
    auto name = trim(header[i]);
    if (app == SIZE_MAX && ascii_iequals(name, "Application")) app = i;
    if (chain == SIZE_MAX && ascii_iequals(name, "SwapChainAddress")) chain = i;
    if (ms == SIZE_MAX && ascii_iequals(name, "MsBetweenPresents")) ms = i;
  }
  if (app == SIZE_MAX || chain == SIZE_MAX || ms == SIZE_MAX) return {};
  std::size_t last = std::max({app, chain, ms});
  std::map<std::string, std::vector<float>> chains;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto fields = split(line);
    if (fields.size() <= last || !ascii_iequals(trim(fields[app]), process)) continue;
    try {
      std::size_t used = 0;
      auto value = trim(fields[ms]);
      float t = std::stof(value, &used);
      if (used != value.size() || !(t > 0 && t < 1000)) continue;
      chains[fields[chain]].push_back(t);
    } catch (const std::exception&) {
    }
  }
  std::vector<float>* busiest = nullptr;
  for (auto& [name, times] : chains)
    if (busiest == nullptr || times.size() > busiest->size()) busiest = &times;
  return busiest ? *busiest : std::vector<float>{};
}

void BM_FrameLog_OnePass(benchmark::State& state) {
  const auto& log = frame_log();
  for (auto _ : state) benchmark::DoNotOptimize(read_frame_log(log, game));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}

void BM_FrameLog_GetlineBaseline(benchmark::State& state) {
  const auto& log = frame_log();
  for (auto _ : state) benchmark::DoNotOptimize(read_line_by_line(log, game));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}

// `wc -l` reads the same bytes from a file and does nothing else (plus its own start).
void BM_FrameLog_WcL(benchmark::State& state) {
  const auto& log = frame_log();
  auto path = std::filesystem::temp_directory_path() / "velocis-bench-frames.csv";
  std::ofstream(path, std::ios::binary) << log;
  std::string command = "wc -l '" + path.string() + "' > /dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("wc failed");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
  std::filesystem::remove(path);
}

void BM_FrameStats_300k(benchmark::State& state) {
  std::vector<float> times(300000);
  std::mt19937 random(5);
  std::uniform_real_distribution<float> ms(0.5f, 30.0f);
  for (auto& t : times) t = ms(random);
  for (auto _ : state) benchmark::DoNotOptimize(frame_stats(times));
}

// One pass with a boost in progress (the usual case while a game runs) over 300 processes.
void BM_WatcherPass_300Processes(benchmark::State& state) {
  fakes::FakeProcesses processes;
  fakes::FakeLauncher launcher;
  fakes::FakeFiles files;
  for (int i = 0; i < 299; ++i)
    processes.add("process" + std::to_string(i) + ".exe", "C:\\p\\" + std::to_string(i) + ".exe");
  processes.add("game.exe", R"(C:\Games\game.exe)");
  BoostContext context{processes, launcher, files, R"(C:\Windows)"};
  Guarded<BoostConfig> config(BoostConfig{true, {"other.exe", "game.exe"}, {"chat.exe", "music.exe"}});
  Guarded<BoostStateFile> boost_state(BoostStateFile{{}, R"(C:\data\boost-state.json)"});
  bool timer_on = false;
  (void)boost_pass(context, config, boost_state, timer_on);  // starts the boost
  for (auto _ : state) benchmark::DoNotOptimize(boost_pass(context, config, boost_state, timer_on));
}

}  // namespace

BENCHMARK(BM_FrameLog_OnePass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameLog_GetlineBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall time throughout: wc -l works in a child process.
BENCHMARK(BM_FrameLog_WcL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameStats_300k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WatcherPass_300Processes)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  // Both readers must agree before their speeds mean anything.
  auto fast = read_frame_log(frame_log(), game);
  auto slow = read_line_by_line(frame_log(), game);
  if (!fast || *fast != slow) {
    std::cerr << "the readers disagree\n";
    return 1;
  }
  std::cout << "frame log: " << frame_log().size() / 1e6 << " MB, " << fast->size() << " frames of " << game << "\n";
  benchmark::Initialize(&argc, argv);
  velocis::benchmarks::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto rate = [&](const char* name) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f GB/s",
                  static_cast<double>(frame_log().size()) / reporter.seconds[name] / 1e9);
    return std::string(text);
  };
  // Ratios of speeds: the baseline's time over the reader's.
  if (reporter.has("BM_FrameLog_GetlineBaseline", "BM_FrameLog_OnePass"))
    velocis::benchmarks::table_line(
        "frame-log reader", "getline reader", reporter.ratio("BM_FrameLog_GetlineBaseline", "BM_FrameLog_OnePass"), 0,
        "speed ratio; " + rate("BM_FrameLog_OnePass") + " vs " + rate("BM_FrameLog_GetlineBaseline"));
  if (reporter.has("BM_FrameLog_WcL", "BM_FrameLog_OnePass"))
    velocis::benchmarks::table_line("frame-log reader", "wc -l",
                                    reporter.ratio("BM_FrameLog_WcL", "BM_FrameLog_OnePass"), 0,
                                    "speed ratio; " + rate("BM_FrameLog_OnePass") + " vs " + rate("BM_FrameLog_WcL"));
  benchmark::Shutdown();
  return 0;
}
