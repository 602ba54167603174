/*
 * Compares two series of FPS tests from the history. series_stats gathers each run's figures,
 * flags outliers against the median average, and pools frames over seconds. compare_runs then puts
 * a Welch t interval on the percentage change of each figure's mean, and verdict judges that
 * interval against a threshold. The Student t distribution comes from the regularized incomplete
 * beta and is inverted by bisection. fps_compare resolves the chosen ids against the history, runs
 * compare_series, then fills in the pooled lows from the stored frame times.
 */
#include "engine/fps_stats.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace velocis {

namespace {

// The continued fraction of I_x(a, b), evaluated by the modified Lentz method; it converges
// quickly for x < (a + 1) / (a + b + 2), where incomplete_beta uses it.
double beta_fraction(double a, double b, double x) {
  // tiny replaces near-zero denominators so that the Lentz steps never divide by zero; epsilon is
  // the convergence test on each odd step's factor.
  constexpr double tiny = 1e-300;
  constexpr double epsilon = 1e-15;
  auto guard = [](double v) { return std::abs(v) < tiny ? tiny : v; };
  double c = 1.0;
  // Lentz start: c is 1 and d is the reciprocal of the first denominator; h accumulates the
  // product of the d * c factors.
  double d = 1.0 / guard(1.0 - (a + b) * x / (a + 1.0));
  double h = d;
  // At most 1000 rounds; if the fraction has not converged by then, h is returned as it stands.
  for (int m = 1; m <= 1000; ++m) {
    const double two_m = 2.0 * m;
    // The even step, then the odd one.
    double even = m * (b - m) * x / ((a - 1.0 + two_m) * (a + two_m));
    d = 1.0 / guard(1.0 + even * d);
    c = guard(1.0 + even / c);
    h *= d * c;
    double odd = -(a + m) * (a + b + m) * x / ((a + two_m) * (a + 1.0 + two_m));
    d = 1.0 / guard(1.0 + odd * d);
    c = guard(1.0 + odd / c);
    const double step = d * c;
    h *= step;
    // Convergence is tested only after the odd step, so each round always applies both
    // coefficients.
    if (std::abs(step - 1.0) < epsilon) break;
  }
  return h;
}

// Copies float figures into doubles so that mean, median and standard_deviation work at full
// precision.
std::vector<double> widened(std::span<const float> values) { return {values.begin(), values.end()}; }

}  // namespace

// Regularized I_x(a, b), clamped to 0 at or below x = 0 and to 1 at or above x = 1.
double incomplete_beta(double a, double b, double x) {
  if (x <= 0.0) return 0.0;
  if (x >= 1.0) return 1.0;
  // The prefactor x^a (1-x)^b / B(a, b) is built in logs through lgamma, so large a or b cannot
  // overflow it.
  const double log_front = std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x);
  const double front = std::exp(log_front);
  if (x < (a + 1.0) / (a + b + 2.0)) return front * beta_fraction(a, b, x) / a;
  // Above the switch point the symmetry I_x(a, b) = 1 - I_{1-x}(b, a) keeps the fraction in the
  // region where it converges quickly.
  return 1.0 - front * beta_fraction(b, a, 1.0 - x) / b;
}

double t_cdf(double t, double df) {
  // P(|T| > |t|) = I_{df / (df + t²)}(df / 2, 1 / 2).
  const double tail = 0.5 * incomplete_beta(df / 2.0, 0.5, df / (df + t * t));
  // tail is the one-sided probability beyond |t|. At t = 0 the argument is 1, incomplete_beta
  // answers 1, tail is 0.5, and so is the result.
  return t >= 0 ? 1.0 - tail : tail;
}

double t_quantile(double p, double df) {
  if (p == 0.5) return 0.0;
  // Only upper quantiles are searched; lower ones come from the distribution's symmetry about 0.
  if (p < 0.5) return -t_quantile(1.0 - p, df);
  // The distribution function rises monotonically: bracket the quantile, then halve.
  double low = 0.0;
  double high = 1.0;
  // Doubles the upper bound until it passes p, capped at 1e12. For p = 0.975 and df = 10 (quantile
  // about 2.23) the bracket ends as low 2, high 4.
  while (t_cdf(high, df) < p && high < 1e12) {
    low = high;
    high *= 2.0;
  }
  // Bisects until the bracket is narrower than 1e-13 of its top or 200 halvings have run.
  for (int i = 0; i < 200 && high - low > 1e-13 * high; ++i) {
    const double mid = 0.5 * (low + high);
    (t_cdf(mid, df) < p ? low : high) = mid;
  }
  return 0.5 * (low + high);
}

double mean(std::span<const double> values) {
  if (values.empty()) return 0.0;
  return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

double standard_deviation(std::span<const double> values) {
  if (values.size() < 2) return 0.0;
  const double m = mean(values);
  double squares = 0.0;
  for (double v : values) squares += (v - m) * (v - m);
  // Sample deviation with the n - 1 divisor; fewer than two values give 0.
  return std::sqrt(squares / static_cast<double>(values.size() - 1));
}

double median(std::span<const double> values) {
  if (values.empty()) return 0.0;
  std::vector<double> sorted(values.begin(), values.end());
  std::sort(sorted.begin(), sorted.end());
  const std::size_t half = sorted.size() / 2;
  // For an even count the two middle values are averaged: {1, 2, 3, 4} gives 2.5.
  return sorted.size() % 2 == 1 ? sorted[half] : 0.5 * (sorted[half - 1] + sorted[half]);
}

FpsChange compare_runs(std::span<const double> baseline, std::span<const double> after) {
  FpsChange change;
  const double base_mean = mean(baseline);
  const double after_mean = mean(after);
  change.baseline = static_cast<float>(base_mean);
  change.after = static_cast<float>(after_mean);
  // A non-positive baseline mean leaves only the two means set, which avoids dividing by it.
  if (base_mean <= 0.0) return change;
  const double difference = after_mean - base_mean;
  change.change_pct = static_cast<float>(100.0 * difference / base_mean);
  // With fewer than two values on either side no spread can be estimated, so low_pct and high_pct
  // stay unset and verdict answers TooFewRuns. Baseline 100 and after 105 still give change_pct 5.
  if (baseline.size() < 2 || after.size() < 2) return change;

  const auto na = static_cast<double>(baseline.size());
  const auto nb = static_cast<double>(after.size());
  // The squared standard errors of each side's mean.
  const double va = std::pow(standard_deviation(baseline), 2) / na;
  const double vb = std::pow(standard_deviation(after), 2) / nb;
  const double se = std::sqrt(va + vb);
  // Welch-Satterthwaite; runs without any spread leave nothing to estimate, and the pooled
  // count is as good a df as any for an interval of width zero.
  const double df = se > 0.0 ? (va + vb) * (va + vb) / (va * va / (na - 1.0) + vb * vb / (nb - 1.0)) : na + nb - 2.0;
  // Two-sided interval: the quantile at 0.5 + interval_level / 2 times the standard error, with
  // both bounds expressed as percentages of the baseline mean.
  const double half = t_quantile(0.5 + interval_level / 2.0, df) * se;
  change.low_pct = static_cast<float>(100.0 * (difference - half) / base_mean);
  change.high_pct = static_cast<float>(100.0 * (difference + half) / base_mean);
  change.df = static_cast<float>(df);
  return change;
}

FpsVerdict verdict(const FpsChange& change) {
  // Faster only when the whole interval lies above +verdict_threshold_pct, and Slower only when it
  // lies wholly below its negative; an interval that straddles either bound is NoDifference.
  if (!change.low_pct || !change.high_pct) return FpsVerdict::TooFewRuns;
  if (*change.low_pct > verdict_threshold_pct) return FpsVerdict::Faster;
  if (*change.high_pct < -verdict_threshold_pct) return FpsVerdict::Slower;
  return FpsVerdict::NoDifference;
}

// Figures are kept in run order, so ids, outliers and each figure vector share an index. The
// pooled average weights longer runs more: 1000 frames in 10 s plus 3000 in 20 s gives 4000 / 30 =
// 133.3.
FpsSeriesStats series_stats(std::span<const FpsRecord> runs) {
  FpsSeriesStats stats;
  double pooled_ms = 0.0;
  for (const auto& run : runs) {
    stats.ids.push_back(run.id);
    stats.avg_fps.push_back(run.result.avg_fps);
    stats.low1_fps.push_back(run.result.low1_fps);
    stats.low01_fps.push_back(run.result.low01_fps);
    stats.pooled_frames += run.result.frames;
    pooled_ms += 1000.0 * static_cast<double>(run.result.seconds);
  }
  const auto avg = widened(stats.avg_fps);
  const auto low1 = widened(stats.low1_fps);
  const double middle = median(avg);
  for (double v : avg)
    stats.outliers.push_back(middle > 0.0 && std::abs(v - middle) > middle * outlier_threshold_pct / 100.0);
  stats.mean_avg_fps = static_cast<float>(mean(avg));
  stats.sd_avg_fps = static_cast<float>(standard_deviation(avg));
  stats.mean_low1_fps = static_cast<float>(mean(low1));
  stats.sd_low1_fps = static_cast<float>(standard_deviation(low1));
  stats.mean_low01_fps = static_cast<float>(mean(widened(stats.low01_fps)));
  stats.median_avg_fps = static_cast<float>(middle);
  stats.pooled_seconds = static_cast<float>(pooled_ms / 1000.0);
  if (pooled_ms > 0.0) stats.pooled_avg_fps = static_cast<float>(stats.pooled_frames * 1000.0 / pooled_ms);
  return stats;
}

FpsComparison compare_series(std::span<const FpsRecord> baseline, std::span<const FpsRecord> after,
                             bool leave_out_outliers) {
  FpsComparison comparison;
  comparison.baseline = series_stats(baseline);
  comparison.after = series_stats(after);
  comparison.outliers_left_out = leave_out_outliers;
  // Picks one figure per run through a member pointer, dropping flagged runs when asked; the stats
  // themselves keep every run.
  auto counted = [&](const FpsSeriesStats& stats, const std::vector<float> FpsSeriesStats::* figure) {
    std::vector<double> values;
    for (std::size_t i = 0; i < stats.ids.size(); ++i)
      if (!leave_out_outliers || !stats.outliers[i]) values.push_back((stats.*figure)[i]);
    return values;
  };
  auto change = [&](const std::vector<float> FpsSeriesStats::* figure) {
    return compare_runs(counted(comparison.baseline, figure), counted(comparison.after, figure));
  };
  comparison.avg_fps = change(&FpsSeriesStats::avg_fps);
  comparison.low1_fps = change(&FpsSeriesStats::low1_fps);
  comparison.low01_fps = change(&FpsSeriesStats::low01_fps);
  // Only the average and the 1% low get verdicts; the 0.1% low is reported as a change alone.
  comparison.avg_verdict = verdict(comparison.avg_fps);
  comparison.low1_verdict = verdict(comparison.low1_fps);
  return comparison;
}

namespace {

// Key-to-member tables that write_record walks to build each JSON object.
constexpr std::tuple fps_change_fields{
    field("baseline", &FpsChange::baseline),     field("after", &FpsChange::after),
    field("change_pct", &FpsChange::change_pct), field("low_pct", &FpsChange::low_pct),
    field("high_pct", &FpsChange::high_pct),     field("df", &FpsChange::df),
};

constexpr std::tuple fps_series_stats_fields{
    field("ids", &FpsSeriesStats::ids),
    field("avg_fps", &FpsSeriesStats::avg_fps),
    field("low1_fps", &FpsSeriesStats::low1_fps),
    field("low01_fps", &FpsSeriesStats::low01_fps),
    field("outliers", &FpsSeriesStats::outliers),
    field("mean_avg_fps", &FpsSeriesStats::mean_avg_fps),
    field("sd_avg_fps", &FpsSeriesStats::sd_avg_fps),
    field("mean_low1_fps", &FpsSeriesStats::mean_low1_fps),
    field("sd_low1_fps", &FpsSeriesStats::sd_low1_fps),
    field("mean_low01_fps", &FpsSeriesStats::mean_low01_fps),
    field("median_avg_fps", &FpsSeriesStats::median_avg_fps),
    field("pooled_frames", &FpsSeriesStats::pooled_frames),
    field("pooled_seconds", &FpsSeriesStats::pooled_seconds),
    field("pooled_avg_fps", &FpsSeriesStats::pooled_avg_fps),
    field("pooled_low1_fps", &FpsSeriesStats::pooled_low1_fps),
    field("pooled_low01_fps", &FpsSeriesStats::pooled_low01_fps),
};

constexpr std::tuple fps_comparison_fields{
    field("baseline", &FpsComparison::baseline, to_json_codec),
    field("after", &FpsComparison::after, to_json_codec),
    field("outliers_left_out", &FpsComparison::outliers_left_out),
    field("avg_fps", &FpsComparison::avg_fps, to_json_codec),
    field("low1_fps", &FpsComparison::low1_fps, to_json_codec),
    field("low01_fps", &FpsComparison::low01_fps, to_json_codec),
    field("avg_verdict", &FpsComparison::avg_verdict, enum_codec<FpsVerdict>(fps_verdict_names)),
    field("low1_verdict", &FpsComparison::low1_verdict, enum_codec<FpsVerdict>(fps_verdict_names)),
};

}  // namespace

Json to_json(const FpsChange& change) { return write_record(change, fps_change_fields); }

Json to_json(const FpsSeriesStats& stats) { return write_record(stats, fps_series_stats_fields); }

Json to_json(const FpsComparison& comparison) { return write_record(comparison, fps_comparison_fields); }

Result<FpsComparison> fps_compare(FpsContext& context, std::span<const std::uint64_t> baseline,
                                  std::span<const std::uint64_t> after, bool leave_out_outliers) {
  if (baseline.empty() || after.empty()) return fail("Choose at least one test for each side.");
  std::vector<std::uint64_t> named(baseline.begin(), baseline.end());
  named.insert(named.end(), after.begin(), after.end());
  // Sorting the joined ids puts any repeat next to itself, so one id named on both sides is also
  // refused.
  std::sort(named.begin(), named.end());
  if (std::adjacent_find(named.begin(), named.end()) != named.end()) return fail("Each FPS test may be named once.");
  // The history is read once; found runs keep the order their ids were given, and any unknown id
  // fails the whole comparison.
  const auto history = fps_history(context);
  auto records = [&](std::span<const std::uint64_t> ids) -> Result<std::vector<FpsRecord>> {
    std::vector<FpsRecord> found;
    for (auto id : ids) {
      auto it = std::find_if(history.begin(), history.end(), [id](const FpsRecord& r) { return r.id == id; });
      if (it == history.end()) return fail("The FPS test " + std::to_string(id) + " is not in the history.");
      found.push_back(*it);
    }
    return found;
  };
  auto base_runs = TRY(records(baseline));
  auto after_runs = TRY(records(after));
  auto comparison = compare_series(base_runs, after_runs, leave_out_outliers);
  // The pooled lows need every frame of every run, which lies beside the history.
  auto pool = [&](std::span<const FpsRecord> runs, FpsSeriesStats& stats) {
    std::vector<float> all;
    for (const auto& run : runs) {
      auto frames = fps_frames(context, run.id);
      // If a single run lacks stored frames, that side's pooled lows keep the values series_stats
      // left in them.
      if (!frames) return;
      all.insert(all.end(), frames->begin(), frames->end());
    }
    // Percentiles over the concatenated frames of every run, rather than an average of each run's
    // own lows.
    const auto pooled = frame_stats(all);
    stats.pooled_low1_fps = pooled.low1_fps;
    stats.pooled_low01_fps = pooled.low01_fps;
  };
  pool(base_runs, comparison.baseline);
  pool(after_runs, comparison.after);
  return comparison;
}

}  // namespace velocis
