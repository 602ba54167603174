#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "engine/fps.h"

namespace velocis {

// How two series of runs are told apart: by the means of their runs, Welch's t with
// Welch-Satterthwaite degrees of freedom, a 95 % interval in percent of the baseline.

inline constexpr double verdict_threshold_pct = 1.0;  // a change inside ±1 % is no difference
inline constexpr double outlier_threshold_pct = 3.0;  // a run this far from the series median
inline constexpr double interval_level = 0.95;

// The regularized incomplete beta function I_x(a, b), for a, b > 0 and x in [0, 1].
double incomplete_beta(double a, double b, double x);
// Student's t distribution with `df` (> 0) degrees of freedom: P(T <= t), and its inverse for p
// in (0, 1).
double t_cdf(double t, double df);
double t_quantile(double p, double df);

double mean(std::span<const double> values);
// The sample standard deviation (n - 1); 0 for fewer than two values.
double standard_deviation(std::span<const double> values);
double median(std::span<const double> values);

// The difference of two series' means in percent of the baseline's, with its interval; the
// interval and df are absent when a side has fewer than two runs.
struct FpsChange {
  float baseline = 0;  // the means
  float after = 0;
  float change_pct = 0;
  std::optional<float> low_pct;
  std::optional<float> high_pct;
  std::optional<float> df;
};

FpsChange compare_runs(std::span<const double> baseline, std::span<const double> after);
Json to_json(const FpsChange& change);

enum class FpsVerdict { Faster, Slower, NoDifference, TooFewRuns };
inline constexpr std::array<std::string_view, 4> fps_verdict_names = {"Faster", "Slower", "NoDifference", "TooFewRuns"};

// Faster when the interval's low end is above +1 %, Slower when its high end is below -1 %.
FpsVerdict verdict(const FpsChange& change);

// One series: the runs' own figures, their mean and spread, the outliers, and the pooled figures
// over every frame of the series.
struct FpsSeriesStats {
  std::vector<std::uint64_t> ids;  // the runs, in the order given
  std::vector<float> avg_fps;      // per run
  std::vector<float> low1_fps;
  std::vector<float> low01_fps;
  std::vector<bool> outliers;  // more than 3 % from the median average FPS
  float mean_avg_fps = 0;
  float sd_avg_fps = 0;
  float mean_low1_fps = 0;
  float sd_low1_fps = 0;
  float mean_low01_fps = 0;
  float median_avg_fps = 0;
  // All frames taken together: their count times 1000 over their summed time.
  std::uint32_t pooled_frames = 0;
  float pooled_seconds = 0;
  float pooled_avg_fps = 0;
  // The lows of every frame of the series taken together, by the lows' own rule; none when a
  // run's frames are not kept (an older test, or one past the frames' limit).
  std::optional<float> pooled_low1_fps;
  std::optional<float> pooled_low01_fps;
};

FpsSeriesStats series_stats(std::span<const FpsRecord> runs);
Json to_json(const FpsSeriesStats& stats);

struct FpsComparison {
  FpsSeriesStats baseline;
  FpsSeriesStats after;
  bool outliers_left_out = false;
  FpsChange avg_fps;
  FpsChange low1_fps;
  FpsChange low01_fps;  // shown, never judged: its tail is not normal
  FpsVerdict avg_verdict = FpsVerdict::TooFewRuns;
  FpsVerdict low1_verdict = FpsVerdict::TooFewRuns;
};

// Compares two non-empty series; with `leave_out_outliers`, the runs marked as outliers do not
// count in the changes (they stay in the series' figures, marked).
FpsComparison compare_series(std::span<const FpsRecord> baseline, std::span<const FpsRecord> after,
                             bool leave_out_outliers);

Json to_json(const FpsComparison& comparison);

// Compares the history's records named by id: each side at least one, each id once.
Result<FpsComparison> fps_compare(FpsContext& context, std::span<const std::uint64_t> baseline,
                                  std::span<const std::uint64_t> after, bool leave_out_outliers);

}  // namespace velocis
