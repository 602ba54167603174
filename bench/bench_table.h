#pragma once

// What every benchmark shares: the medians of google-benchmark's repetitions, and the one line
// per result that scripts/bench gathers into its table:
//   BENCH <benchmark>|<baseline>|<ratio>|<goal>|<figures>   (goal "-": reported only)
#include <sched.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace velocis::benchmarks {

inline void table_line(const std::string& name, const std::string& baseline, double ratio, double goal,
                       const std::string& figures) {
  std::string goal_text = goal > 0 ? std::to_string(goal) : "-";
  if (goal > 0) goal_text.erase(goal_text.find_last_not_of('0') + 1);
  if (!goal_text.empty() && goal_text.back() == '.') goal_text.pop_back();
  std::printf("BENCH %s|%s|%.2f|%s|%s\n", name.c_str(), baseline.c_str(), ratio, goal_text.c_str(), figures.c_str());
  std::fflush(stdout);
}

// Keeps the median real time per iteration of each benchmark (by function name), in seconds.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      bool single = run.run_type == Run::RT_Iteration && !seconds.contains(run.run_name.function_name);
      if (median || single) seconds[run.run_name.function_name] = run.GetAdjustedRealTime() / scale(run.time_unit);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  bool has(const std::string& a, const std::string& b) const {
    return seconds.contains(a) && seconds.contains(b) && seconds.at(b) > 0;
  }
  double ratio(const std::string& a, const std::string& b) const { return seconds.at(a) / seconds.at(b); }

 private:
  static double scale(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond: return 1;
      case benchmark::kMillisecond: return 1e3;
      case benchmark::kMicrosecond: return 1e6;
      default: return 1e9;
    }
  }
};

// For benchmarks that compare a walk with a program's: the single-thread baselines run on one
// processor (children inherit it), since on a small virtual machine a walk that migrates
// between processors runs up to a fifth slower, and whether it does changes from run to run;
// Velocis's walks split across threads and run on every processor. The two sides' repetitions
// are interleaved (a later flag on the command line still wins).
inline void initialize_interleaved(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
}

// Holds the calling thread (and what it starts) on the processor it runs on, for a baseline's
// run; the processors it had before come back at the end.
class OneProcessor {
 public:
  OneProcessor() {
    sched_getaffinity(0, sizeof before_, &before_);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
  }
  ~OneProcessor() { sched_setaffinity(0, sizeof before_, &before_); }
  OneProcessor(const OneProcessor&) = delete;
  OneProcessor& operator=(const OneProcessor&) = delete;

 private:
  cpu_set_t before_;
};

inline std::string ms_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
  return text;
}

}  // namespace velocis::benchmarks
