// The program of a startup entry's command, for commands of many words, as any program of the
// user can write into its Run key: the search for the shortest run of words that names a file
// must grow with the command's length, not with its words times its length. Measured on a
// simulated PC for 8,000 and 80,000 words that name nothing (the folder exists, the program does
// not); the line compares the two in the same run: about 10 when the work is linear in the
// length, about 100 when it is quadratic. split_command_line over the same texts, a single pass,
// shows what linear costs here.
#include <filesystem>
#include <random>

#include <benchmark/benchmark.h>

#include "base/command_line.h"
#include "bench/bench_table.h"
#include "engine/startup.h"
#include "platform/platform.h"

namespace fs = std::filesystem;
using namespace velocis;

namespace {

struct Setup {
  fs::path dir;
  Platform platform;
};

Setup& setup() {
  static Setup s = [] {
    Setup s;
    std::random_device device;
    s.dir = fs::temp_directory_path() / ("velocis-bench-startup-" + std::to_string(device()));
    s.platform = std::move(open_platform({s.dir.string()}).value());
    return s;
  }();
  return s;
}

std::string command_of(std::size_t words) {
  std::string command = "C:\\Program Files\\Common Files\\tool";
  for (std::size_t i = 0; i < words; ++i) command += " w";
  return command;
}

void find_program(benchmark::State& state, std::size_t words) {
  auto& s = setup();
  auto command = command_of(words);
  for (auto _ : state) {
    auto program = program_of_command(command, *s.platform.environment, *s.platform.files);
    if (program != "C:\\Program") state.SkipWithError("the search found another program");
    benchmark::DoNotOptimize(program);
  }
}

void split_words(benchmark::State& state, std::size_t words) {
  auto command = command_of(words);
  for (auto _ : state) benchmark::DoNotOptimize(split_command_line(command));
}

// One function name each: the reporter keeps medians by function name.
void find_program_8000(benchmark::State& state) { find_program(state, 8'000); }
void find_program_80000(benchmark::State& state) { find_program(state, 80'000); }
void split_words_8000(benchmark::State& state) { split_words(state, 8'000); }
void split_words_80000(benchmark::State& state) { split_words(state, 80'000); }

}  // namespace

void timed(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}
BENCHMARK(find_program_8000)->Apply(timed);
BENCHMARK(find_program_80000)->Apply(timed);
BENCHMARK(split_words_8000)->Apply(timed);
BENCHMARK(split_words_80000)->Apply(timed);

int main(int argc, char** argv) {
  velocis::benchmarks::initialize_interleaved(argc, argv);
  setup();
  velocis::benchmarks::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto line = [&](const char* label, const std::string& name, double goal) {
    auto longer = name + "_80000", shorter = name + "_8000";
    if (reporter.has(longer, shorter))
      velocis::benchmarks::table_line(label, "the same for 8,000 words", reporter.ratio(longer, shorter), goal,
                                      velocis::benchmarks::ms_text(reporter.seconds[longer]) + " vs " +
                                          velocis::benchmarks::ms_text(reporter.seconds[shorter]));
  };
  line("program of a command of 80,000 words", "find_program", 20);
  line("split_command_line of 80,000 words", "split_words", 0);
  std::error_code ec;
  fs::remove_all(setup().dir, ec);
  benchmark::Shutdown();
  return 0;
}
