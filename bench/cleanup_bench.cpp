// The cleanup walk over a generated tree of real files, side by side with baselines that walk
// the same tree in the same run: std::filesystem's recursive iterator, `du -s` and
// `find -printf '%s'`. Also the live monitor's sample and the system scan with 300 processes.
// VELOCIS_BENCH_FILES sets the tree's size (default 200000).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>

#include <benchmark/benchmark.h>

#include "engine/cleanup.h"
#include "engine/monitor.h"
#include "engine/scan.h"
#include "bench/bench_table.h"
#include "platform/platform.h"

namespace fs = std::filesystem;
using namespace velocis;

namespace {

struct Bench {
  fs::path dir;
  Platform platform;
  fs::path tree;  // the host folder of the simulated user's temporary folder
  std::size_t files = 0;
};

Bench& bench() {
  static Bench b = [] {
    Bench b;
    std::random_device device;
    b.dir = fs::temp_directory_path() / ("velocis-bench-" + std::to_string(device()));
    b.platform = std::move(open_platform({b.dir.string()}).value());
    b.tree = b.dir / "drive" / "C" / "Users" / "Player" / "AppData" / "Local" / "Temp";
    fs::remove_all(b.tree);
    const char* wanted = std::getenv("VELOCIS_BENCH_FILES");
    b.files = wanted ? std::strtoull(wanted, nullptr, 10) : 200000;
    // Nested folders, 50 files each, three levels deep; every file aged past the cutoff.
    std::mt19937 random(1);
    auto old = std::chrono::duration_cast<std::chrono::seconds>(
                   (std::chrono::system_clock::now() - std::chrono::hours(72)).time_since_epoch())
                   .count();
    struct timespec times[2] = {{old, 0}, {old, 0}};
    std::string block(4096, 'x');
    for (std::size_t i = 0; i < b.files; ++i) {
      auto folder =
          b.tree / ("a" + std::to_string(i / 5000)) / ("b" + std::to_string(i / 500)) / ("c" + std::to_string(i / 50));
      if (i % 50 == 0) fs::create_directories(folder);
      auto path = folder / ("f" + std::to_string(i) + ".tmp");
      std::ofstream(path, std::ios::binary).write(block.data(), static_cast<std::streamsize>(random() % block.size()));
      utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    // Written back before any timing: otherwise the flush of 200,000 new files runs beside
    // whichever benchmark comes first.
    sync();
    // 300 processes for the monitor and the scan.
    for (int i = 0; i < 262; ++i)
      (void)b.platform.control->act("process_start", {{"name", "worker" + std::to_string(i % 40) + ".exe"},
                                                      {"working_set", std::uint64_t{1} << (20 + i % 8)}});
    return b;
  }();
  return b;
}

void cleanup_scan(benchmark::State& state) {
  auto& b = bench();
  for (auto _ : state) {
    auto report =
        clean_category(CleanupCategory::UserTemp, {}, Measure::Only, *b.platform.files, *b.platform.environment);
    if (report.files != b.files) state.SkipWithError("the walk missed files");
    benchmark::DoNotOptimize(report);
  }
}

// The same walk with all its threads held on one processor: what it costs against the
// single-thread floor, apart from what the other processors add.
void cleanup_scan_one_processor(benchmark::State& state) {
  velocis::benchmarks::OneProcessor pinned;
  cleanup_scan(state);
}

void recursive_iterator(benchmark::State& state) {
  auto& b = bench();
  velocis::benchmarks::OneProcessor pinned;
  for (auto _ : state) {
    std::uint64_t bytes = 0, files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(b.tree)) {
      if (entry.is_symlink() || !entry.is_regular_file()) continue;
      bytes += entry.file_size();
      ++files;
    }
    benchmark::DoNotOptimize(bytes);
    if (files != b.files) state.SkipWithError("the baseline missed files");
  }
}

// The floor: what any walk that reports sizes and ages must do, in raw calls and nothing else.
// One open and listing per folder (getdents64), one status call per file.
std::uint64_t floor_walk(int folder, std::uint64_t& files) {
  std::uint64_t bytes = 0;
  alignas(dirent64) char buffer[32768];
  for (;;) {
    auto n = getdents64(folder, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (entry->d_name[0] == '.' && (entry->d_name[1] == 0 || (entry->d_name[1] == '.' && entry->d_name[2] == 0)))
        continue;
      if (entry->d_type == DT_DIR) {
        int sub = openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        bytes += floor_walk(sub, files);
        close(sub);
      } else if (entry->d_type != DT_LNK) {
        struct stat st;
        if (fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
          bytes += static_cast<std::uint64_t>(st.st_size);
          ++files;
        }
      }
    }
  }
  return bytes;
}

void raw_calls_floor(benchmark::State& state) {
  auto& b = bench();
  velocis::benchmarks::OneProcessor pinned;
  for (auto _ : state) {
    std::uint64_t files = 0;
    int root = open(b.tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    benchmark::DoNotOptimize(floor_walk(root, files));
    close(root);
    if (files != b.files) state.SkipWithError("the floor missed files");
  }
}

void run_tool(benchmark::State& state, const std::string& command) {
  velocis::benchmarks::OneProcessor pinned;
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("baseline tool failed");
}

void du(benchmark::State& state) {
  run_tool(state, "du -s --apparent-size '" + bench().tree.string() + "' >/dev/null");
}
void find_sizes(benchmark::State& state) {
  run_tool(state, "find '" + bench().tree.string() + "' -type f -printf '%s\\n' >/dev/null");
}

void take_monitor_sample(benchmark::State& state) {
  auto& b = bench();
  auto sampler = make_monitor_sampler(*b.platform.system_info, *b.platform.gpu);
  for (auto _ : state) benchmark::DoNotOptimize(take_sample(sampler));
}

void system_scan(benchmark::State& state) {
  auto& b = bench();
  for (auto _ : state) benchmark::DoNotOptimize(scan_system(*b.platform.system_info, *b.platform.registry));
}

// The walks repeat in random interleaving, so a slow spell of the machine falls on all of
// them alike rather than on whichever ran at the time.
void walk_benchmark(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(9)->ReportAggregatesOnly(true);
}

}  // namespace

BENCHMARK(cleanup_scan)->Apply(walk_benchmark);
BENCHMARK(cleanup_scan_one_processor)->Apply(walk_benchmark);
BENCHMARK(recursive_iterator)->Apply(walk_benchmark);
BENCHMARK(raw_calls_floor)->Apply(walk_benchmark);
BENCHMARK(du)->Apply(walk_benchmark);
BENCHMARK(find_sizes)->Apply(walk_benchmark);
BENCHMARK(take_monitor_sample)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(system_scan)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  velocis::benchmarks::initialize_interleaved(argc, argv);
  bench();  // build the tree before any timing
  velocis::benchmarks::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& s = reporter.seconds;
  std::cout << "files in the tree: " << bench().files << "\n";
  auto files = std::to_string(bench().files) + " files";
  auto line = [&](const char* walk, const char* label, const char* baseline, const char* baseline_name, double goal) {
    if (reporter.has(walk, baseline))
      velocis::benchmarks::table_line(
          std::string(label) + " (" + files + ")", baseline_name, reporter.ratio(walk, baseline), goal,
          velocis::benchmarks::ms_text(s[walk]) + " vs " + velocis::benchmarks::ms_text(s[baseline]));
  };
  line("cleanup_scan", "cleanup walk", "du", "du -s --apparent-size", 0.75);
  line("cleanup_scan", "cleanup walk", "find_sizes", "find -printf %s", 0);
  line("cleanup_scan", "cleanup walk", "recursive_iterator", "std::filesystem walk", 0);
  line("cleanup_scan", "cleanup walk", "raw_calls_floor", "one-thread floor: getdents64 + fstatat", 0);
  line("cleanup_scan_one_processor", "cleanup walk on one processor", "raw_calls_floor",
       "one-thread floor: getdents64 + fstatat", 0);
  std::error_code ec;
  fs::remove_all(bench().dir, ec);
  benchmark::Shutdown();
  return 0;
}
