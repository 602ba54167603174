/*
 * Checks the statistics helpers against closed forms, a printed table and hand-worked samples,
 * then by repeated simulation. incomplete_beta underlies t_cdf, and t_quantile inverts t_cdf.
 * compare_runs uses that quantile to build a Welch interval for the percent change between two
 * samples, and verdict turns the interval into Faster, Slower, NoDifference or TooFewRuns.
 * series_stats summarises a list of FpsRecord runs, and compare_series compares the average, the 1
 * % low and the 0.1 % low of two series, leaving outliers out only when asked. The calibration
 * tests draw normal samples from fixed seeds, so their counts repeat from run to run.
 */
#include <cmath>
#include <numbers>
#include <random>

#include <gtest/gtest.h>

#include "engine/fps_stats.h"

namespace velocis {
namespace {

TEST(IncompleteBeta, MatchesItsClosedForms) {
  // Each identity holds for any shape and any x, so the sweep covers shapes from 0.5 to 40 and x
  // near both ends of the interval.
  const double xs[] = {0.01, 0.2, 0.5, 0.77, 0.99};
  const double shapes[] = {0.5, 1.0, 2.5, 7.0, 40.0};
  for (double x : xs) {
    for (double s : shapes) {
      // With b = 1 the integral reduces to x to the power a; with a = 1 it reduces to one minus (1
      // - x) to the power b; equal shapes are symmetric about one half; and swapping the shapes
      // mirrors x to 1 - x.
      EXPECT_NEAR(incomplete_beta(s, 1.0, x), std::pow(x, s), 1e-12) << s << " " << x;
      EXPECT_NEAR(incomplete_beta(1.0, s, x), 1.0 - std::pow(1.0 - x, s), 1e-12) << s << " " << x;
      EXPECT_NEAR(incomplete_beta(s, s, 0.5), 0.5, 1e-12) << s;
      EXPECT_NEAR(incomplete_beta(s, 3.0, x), 1.0 - incomplete_beta(3.0, s, 1.0 - x), 1e-12) << s << " " << x;
    }
  }
  // The endpoints are compared exactly, not within a tolerance, so 0 and 1 must come out as
  // exactly those values.
  EXPECT_EQ(incomplete_beta(2.0, 3.0, 0.0), 0.0);
  EXPECT_EQ(incomplete_beta(2.0, 3.0, 1.0), 1.0);
}

// With one degree of freedom t is the Cauchy distribution, and with two degrees its cdf is
// algebraic, so both the cdf and its inverse can be checked to near machine precision.
TEST(StudentT, MatchesTheClosedFormsForOneAndTwoDegrees) {
  for (double t : {-30.0, -2.0, -0.3, 0.0, 0.7, 4.3, 50.0}) {
    EXPECT_NEAR(t_cdf(t, 1.0), 0.5 + std::atan(t) / std::numbers::pi, 1e-12) << t;
    EXPECT_NEAR(t_cdf(t, 2.0), 0.5 + t / (2.0 * std::sqrt(2.0 + t * t)), 1e-12) << t;
  }
  for (double p : {0.6, 0.9, 0.975, 0.995}) {
    // The quantile gets a looser tolerance than the cdf because at p = 0.995 with one degree the
    // tail is steep: tan(0.495 pi) is about 63.7.
    EXPECT_NEAR(t_quantile(p, 1.0), std::tan(std::numbers::pi * (p - 0.5)), 1e-8) << p;
    EXPECT_NEAR(t_quantile(p, 2.0), (2 * p - 1) * std::sqrt(2.0 / (4 * p * (1 - p))), 1e-9) << p;
    // The lower quantile is the negated upper one, by the symmetry of t about zero.
    EXPECT_NEAR(t_quantile(1 - p, 3.0), -t_quantile(p, 3.0), 1e-12) << p;
  }
}

TEST(StudentT, QuantilesAgreeWithThePublishedTable) {
  // Two-sided 95 % critical values as printed in statistics tables, to four decimals.
  const std::pair<double, double> table[] = {{1, 12.7062}, {2, 4.3027},  {3, 3.1824},  {4, 2.7764},  {5, 2.5706},
                                             {9, 2.2622},  {10, 2.2281}, {18, 2.1009}, {30, 2.0423}, {120, 1.9799}};
  // The table is rounded to four decimals, so the tolerance is half a unit in the last place.
  for (const auto& [df, t] : table) EXPECT_NEAR(t_quantile(0.975, df), t, 5e-5) << df;
  EXPECT_NEAR(t_quantile(0.975, 1e8), 1.959964, 1e-5);  // the normal's
  // Welch's df is fractional; the quantile falls between its neighbours and inverts the cdf.
  for (double df : {1.3, 2.5, 7.77}) {
    double t = t_quantile(0.975, df);
    // Fewer degrees of freedom give a heavier tail and a larger critical value, so the value for
    // df 2.5 must lie below the one for df 2 and above the one for df 3.
    EXPECT_LT(t, t_quantile(0.975, std::floor(df)));
    EXPECT_GT(t, t_quantile(0.975, std::ceil(df)));
    // Feeding the quantile back through t_cdf must recover 0.975 for fractional df as well.
    EXPECT_NEAR(t_cdf(t, df), 0.975, 1e-12);
  }
}

TEST(CompareRuns, WelchIntervalInPercentOfTheBaseline) {
  // Means 100 and 110, both spreads 2: se = sqrt(4/3 + 4/3), df = 4, t(0.975, 4) = 2.7764.
  const double base[] = {100, 102, 98};
  const double faster[] = {110, 112, 108};
  auto c = compare_runs(base, faster);
  EXPECT_FLOAT_EQ(c.baseline, 100.0f);
  EXPECT_FLOAT_EQ(c.after, 110.0f);
  // The change is taken between the means: (110 - 100) / 100 = 10 %.
  EXPECT_FLOAT_EQ(c.change_pct, 10.0f);
  // df and both bounds are optional, and they must all be present once each side has at least two
  // runs.
  ASSERT_TRUE(c.df && c.low_pct && c.high_pct);
  EXPECT_NEAR(*c.df, 4.0, 1e-5);
  // The standard error is sqrt(8/3), about 1.633, so the half-width is about 4.53. Against a
  // baseline of 100 that is also 4.53 points of percent, giving roughly 5.47 to 14.53.
  const double half = 2.7764 * std::sqrt(8.0 / 3.0);
  EXPECT_NEAR(*c.low_pct, 10.0 - half, 1e-3);
  EXPECT_NEAR(*c.high_pct, 10.0 + half, 1e-3);

  // Unequal spreads and counts: the Welch-Satterthwaite df lies between the smaller side's n - 1
  // and the pooled n - 2, nearer the noisier side's.
  const double steady[] = {100, 100.5, 99.5, 100, 100.2, 99.8, 100, 100};
  const double noisy[] = {96, 104, 99};
  // The noisy side has three runs with a standard deviation of about 4.04, far above the steady
  // side's. It dominates the Welch-Satterthwaite sum, so df lands just above its own n - 1 = 2.
  auto u = compare_runs(steady, noisy);
  ASSERT_TRUE(u.df);
  EXPECT_GT(*u.df, 2.0f);
  EXPECT_LT(*u.df, 2.1f);

  // Runs without spread: the interval is the point itself.
  const double flat[] = {100, 100};
  const double flat_after[] = {101, 101};
  // Both standard deviations are zero, so the standard error is zero and both bounds collapse onto
  // the 1 % change.
  auto f = compare_runs(flat, flat_after);
  ASSERT_TRUE(f.low_pct && f.high_pct);
  EXPECT_FLOAT_EQ(*f.low_pct, 1.0f);
  EXPECT_FLOAT_EQ(*f.high_pct, 1.0f);
}

TEST(CompareRuns, OneRunOnASideHasNoIntervalAndNoVerdict) {
  const double one[] = {100};
  const double three[] = {110, 112, 108};
  // One run on either side, or on both, leaves no standard deviation to estimate, so every
  // optional field stays empty.
  for (auto c : {compare_runs(one, three), compare_runs(three, one), compare_runs(one, one)}) {
    EXPECT_FALSE(c.low_pct);
    EXPECT_FALSE(c.high_pct);
    EXPECT_FALSE(c.df);
    EXPECT_EQ(verdict(c), FpsVerdict::TooFewRuns);
  }
  // The point estimate is still reported: 110 against 100 is +10 %.
  EXPECT_FLOAT_EQ(compare_runs(one, three).change_pct, 10.0f);
}

TEST(Verdict, TheIntervalMustClearOnePercent) {
  struct Case {
    float low, high;
    FpsVerdict verdict;
  };
  // The whole interval must lie strictly beyond ±1 %. A lower bound of exactly 1.0, an upper bound
  // of exactly -1.0, or any interval that reaches into the band stays NoDifference.
  const Case cases[] = {
      {1.2f, 3.0f, FpsVerdict::Faster},         {0.9f, 3.0f, FpsVerdict::NoDifference},
      {1.0f, 3.0f, FpsVerdict::NoDifference},   {-3.0f, -1.1f, FpsVerdict::Slower},
      {-3.0f, -0.9f, FpsVerdict::NoDifference}, {-1.0f, -1.0f, FpsVerdict::NoDifference},
      {-0.8f, 1.4f, FpsVerdict::NoDifference},
  };
  for (const auto& [low, high, expected] : cases) {
    // Only the two bounds are filled in, and the cases show the verdict follows from them alone.
    FpsChange change;
    change.low_pct = low;
    change.high_pct = high;
    EXPECT_EQ(verdict(change), expected) << low << " " << high;
  }
}

// Builds a record with only the id and the result figures set; game, label, time and frame_times
// keep their defaults.
FpsRecord run(std::uint64_t id, float avg, float low1, float low01, std::uint32_t frames, float seconds) {
  FpsRecord record;
  record.id = id;
  record.result.avg_fps = avg;
  record.result.low1_fps = low1;
  record.result.low01_fps = low01;
  record.result.frames = frames;
  record.result.seconds = seconds;
  return record;
}

TEST(SeriesStats, MeansSpreadPooledFramesAndOutliers) {
  const FpsRecord runs[] = {run(1, 100, 80, 60, 1000, 10), run(2, 103, 82, 50, 1030, 10),
                            run(3, 96.9f, 78, 55, 969, 10), run(4, 100, 80, 58, 3000, 30)};
  auto s = series_stats(runs);
  EXPECT_EQ(s.ids, (std::vector<std::uint64_t>{1, 2, 3, 4}));
  // The median of 96.9, 100, 100 and 103 is the mean of the middle two, 100.
  EXPECT_FLOAT_EQ(s.median_avg_fps, 100.0f);
  // 103 is exactly 3 % above the median (not more); 96.9 is 3.1 % below it.
  EXPECT_EQ(s.outliers, (std::vector<bool>{false, false, true, false}));
  // The mean keeps the outlier: (100 + 103 + 96.9 + 100) / 4 = 99.975.
  EXPECT_FLOAT_EQ(s.mean_avg_fps, 99.975f);
  EXPECT_FLOAT_EQ(s.mean_low1_fps, 80.0f);
  // (60 + 50 + 55 + 58) / 4 = 55.75.
  EXPECT_FLOAT_EQ(s.mean_low01_fps, 55.75f);
  // This is the sample standard deviation, with n - 1 = 3 below the line. The deviations from
  // 99.975 are 0.025 twice, 3.025 and -3.075.
  EXPECT_NEAR(s.sd_avg_fps, std::sqrt((0.025 * 0.025 * 2 + 3.025 * 3.025 + 3.075 * 3.075) / 3), 1e-4);
  // Every frame counts once: 5999 frames in 60 s, whatever each run's own average.
  EXPECT_EQ(s.pooled_frames, 5999u);
  EXPECT_FLOAT_EQ(s.pooled_seconds, 60.0f);
  // 5999 / 60 is about 99.98. The 30 s run weighs three times as much as each 10 s run here,
  // unlike in mean_avg_fps.
  EXPECT_FLOAT_EQ(s.pooled_avg_fps, 5999.0f / 60.0f);
}

TEST(CompareSeries, OutliersAreLeftOutOnlyWhenAsked) {
  const FpsRecord base[] = {run(1, 100, 80, 60, 100, 1), run(2, 101, 80, 60, 100, 1), run(3, 99, 80, 60, 100, 1)};
  const FpsRecord after[] = {run(4, 110, 88, 60, 100, 1), run(5, 111, 88, 60, 100, 1), run(6, 80, 70, 60, 100, 1)};
  auto kept = compare_series(base, after, false);
  // 80 lies far below the after side's median of 110, so the third after run is marked in both
  // modes.
  EXPECT_EQ(kept.after.outliers, (std::vector<bool>{false, false, true}));
  // With the outlier kept, the after mean is (110 + 111 + 80) / 3, about 100.33, and its spread
  // hides the gain.
  EXPECT_FLOAT_EQ(kept.avg_fps.after, 100.333336f);
  EXPECT_EQ(kept.avg_verdict, FpsVerdict::NoDifference);
  EXPECT_FALSE(kept.outliers_left_out);

  auto dropped = compare_series(base, after, true);
  EXPECT_TRUE(dropped.outliers_left_out);
  // With it dropped, only 110 and 111 remain, giving a mean of 110.5, and the tight samples give a
  // Faster verdict.
  EXPECT_FLOAT_EQ(dropped.avg_fps.after, 110.5f);
  EXPECT_EQ(dropped.avg_verdict, FpsVerdict::Faster);
  EXPECT_EQ(dropped.after.ids.size(), 3u);  // still shown, marked
  // The 0.1 % low is compared but never judged.
  EXPECT_FLOAT_EQ(dropped.low01_fps.change_pct, 0.0f);
  // The JSON carries no low01_verdict key at all, while avg_verdict is written as the enum's name.
  EXPECT_EQ(to_json(dropped).count("low01_verdict"), 0u);
  EXPECT_EQ(to_json(dropped)["avg_verdict"], "Faster");
}

// The whole answer, key order and nulls included: the page reads it as it stands.
TEST(CompareSeries, TheAnswerIsWrittenWhole) {
  const FpsRecord base[] = {run(1, 100, 80, 60, 1000, 10), run(2, 100, 80, 60, 1000, 10), run(3, 80, 80, 60, 800, 10)};
  const FpsRecord after[] = {run(4, 125, 100, 50, 1250, 10)};
  // Base run 3 at 80 is 20 % below the median of 100, so it is an outlier. The compared baselines
  // therefore use runs 1 and 2 only, while mean_avg_fps keeps all three. The after side has one
  // run, so every interval and df is null and both verdicts are TooFewRuns.
  auto c = compare_series(base, after, true);
  // pooled_low1_fps is set by hand to show a present value written beside the null
  // pooled_low01_fps.
  c.baseline.pooled_low1_fps = 62.5f;
  EXPECT_EQ(to_compact(to_json(c)),
            R"({"baseline":{"ids":[1,2,3],"avg_fps":[100.0,100.0,80.0],"low1_fps":[80.0,80.0,80.0],)"
            R"("low01_fps":[60.0,60.0,60.0],"outliers":[false,false,true],"mean_avg_fps":93.333336,)"
            R"("sd_avg_fps":11.547006,"mean_low1_fps":80.0,"sd_low1_fps":0.0,"mean_low01_fps":60.0,)"
            R"("median_avg_fps":100.0,"pooled_frames":2800,"pooled_seconds":30.0,"pooled_avg_fps":93.333336,)"
            R"("pooled_low1_fps":62.5,"pooled_low01_fps":null},)"
            R"("after":{"ids":[4],"avg_fps":[125.0],"low1_fps":[100.0],"low01_fps":[50.0],"outliers":[false],)"
            R"("mean_avg_fps":125.0,"sd_avg_fps":0.0,"mean_low1_fps":100.0,"sd_low1_fps":0.0,"mean_low01_fps":50.0,)"
            R"("median_avg_fps":125.0,"pooled_frames":1250,"pooled_seconds":10.0,"pooled_avg_fps":125.0,)"
            R"("pooled_low1_fps":null,"pooled_low01_fps":null},"outliers_left_out":true,)"
            R"("avg_fps":{"baseline":100.0,"after":125.0,"change_pct":25.0,"low_pct":null,"high_pct":null,"df":null},)"
            R"("low1_fps":{"baseline":80.0,"after":100.0,"change_pct":25.0,"low_pct":null,"high_pct":null,"df":null},)"
            R"("low01_fps":{"baseline":60.0,"after":50.0,"change_pct":-16.666666,"low_pct":null,"high_pct":null,)"
            R"("df":null},"avg_verdict":"TooFewRuns","low1_verdict":"TooFewRuns"})");
}

// Each synthetic run's average FPS: the model's around a true mean with a run-to-run spread.
std::vector<double> synthetic_series(std::mt19937_64& rng, std::size_t runs, double mean_fps, double spread) {
  // The spread is relative: each value is mean_fps scaled by one plus a normal draw, so 0.015
  // means about 1.5 % run-to-run noise.
  std::normal_distribution<double> noise(0.0, spread);
  std::vector<double> values;
  for (std::size_t i = 0; i < runs; ++i) values.push_back(mean_fps * (1.0 + noise(rng)));
  return values;
}

// Tallies the verdicts, and how many intervals held the true effect, across the trials.
struct Outcomes {
  int faster = 0, slower = 0, covered = 0, trials = 0;
};

Outcomes simulate(std::uint64_t seed, std::size_t runs, double effect_pct, int trials) {
  // One generator, seeded once, feeds every trial, so the whole sequence depends only on the seed.
  std::mt19937_64 rng(seed);
  Outcomes o;
  for (int i = 0; i < trials; ++i) {
    auto base = synthetic_series(rng, runs, 120.0, 0.015);
    // The after mean is 120 raised by effect_pct percent, which is also the true change the
    // interval should cover.
    auto after = synthetic_series(rng, runs, 120.0 * (1.0 + effect_pct / 100.0), 0.015);
    auto c = compare_runs(base, after);
    auto v = verdict(c);
    o.faster += v == FpsVerdict::Faster;
    o.slower += v == FpsVerdict::Slower;
    // Every caller uses at least two runs a side, so both bounds exist. Coverage counts an
    // interval that contains effect_pct, with its ends included.
    o.covered += *c.low_pct <= effect_pct && effect_pct <= *c.high_pct;
    ++o.trials;
  }
  return o;
}

TEST(Calibration, WithoutAnEffectAVerdictIsRareAndTheIntervalCoversZero) {
  for (std::size_t runs : {2u, 3u, 5u, 10u}) {
    // The seed differs for each run count, so each size gets its own samples.
    auto o = simulate(20261217 + runs, runs, 0.0, 2000);
    // When both means are equal, at most 5 % of the 2000 trials, that is 100, may give any
    // verdict.
    EXPECT_LE(o.faster + o.slower, o.trials * 5 / 100) << runs << " runs";
    // At least 1860 of the 2000 intervals must hold the true zero.
    EXPECT_GE(o.covered, o.trials * 93 / 100) << runs << " runs";
    // With two runs a side Welch's df falls between 1 and 2 and the interval is wider than it
    // needs to be: safe, and about 97.7 % of the trials are covered.
    if (runs > 2) {
      // Coverage above 97 % with three or more runs would mean the intervals are wider than they
      // need to be.
      EXPECT_LE(o.covered, o.trials * 97 / 100) << runs << " runs";
    }
  }
}

TEST(Calibration, AFivePercentEffectIsFoundWithFiveRuns) {
  // A true +5 % effect with 1.5 % noise and five runs a side must be called Faster in at least 90
  // % of trials, and never Slower.
  auto o = simulate(7, 5, 5.0, 2000);
  EXPECT_GE(o.faster, o.trials * 90 / 100);
  EXPECT_EQ(o.slower, 0);
  EXPECT_GE(o.covered, o.trials * 93 / 100);
}

}  // namespace
}  // namespace velocis
