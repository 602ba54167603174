/*
 * Tests the FPS capture flow end to end against fake files, processes, clock and capture tool.
 * frame_stats turns frame times in milliseconds into an average, percentile lows, a chart of at
 * most 240 points, a 101-point percentile curve and stutter figures. fps_record checks elevation,
 * the game name, the series and a shared running flag, then captures through the fake and saves
 * the record first in a history capped at FPS_HISTORY_LIMIT, with each kept test's raw frames in a
 * separate file. fps_history, fps_frames, fps_delete, fps_compare, fps_export and the
 * pending-measurement helpers read back what it wrote. FpsContext bundles the fakes with that flag
 * and a history mutex.
 */
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/fps.h"
#include "engine/fps_stats.h"
#include "engine/presentmon.h"
#include "tests/support/fakes/files.h"
#include "tests/support/fakes/presentmon.h"
#include "tests/support/fakes/processes.h"
#include "tests/support/fakes/system.h"

namespace velocis {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Returns n copies of one frame time in milliseconds.
std::vector<float> repeated(std::size_t n, float ms) { return std::vector<float>(n, ms); }

TEST(FrameStats, TenEvenFrames) {
  // Ten 16 ms frames give 1000 / 16 = 62.5 fps for the average and both lows, and 160 ms in all.
  auto r = frame_stats(repeated(10, 16.0f));
  EXPECT_EQ(r.avg_fps, 62.5f);
  EXPECT_EQ(r.low1_fps, 62.5f);
  EXPECT_EQ(r.low01_fps, 62.5f);
  EXPECT_EQ(r.frames, 10u);
  EXPECT_EQ(r.seconds, 0.16f);
  EXPECT_THAT(r.frame_times, ElementsAreArray(repeated(10, 16.0f)));
  // All 101 percentile points are the same 16 ms, so the curve is 16.0 written 101 times.
  std::string curve = "16.0";
  for (int i = 0; i < 100; ++i) curve += ",16.0";
  // The key order of the compact JSON is fixed: the figures, the chart, the curve, then the
  // stutters.
  EXPECT_EQ(to_compact(to_json(r)), R"({"avg_fps":62.5,"low1_fps":62.5,"low01_fps":62.5,"frames":10,"seconds":0.16,)"
                                    R"("frame_times":[16.0,16.0,16.0,16.0,16.0,16.0,16.0,16.0,16.0,16.0],)"
                                    R"("percentiles":[)" +
                                        curve +
                                        R"(],)"
                                        R"("stutters":{"count":0,"per_minute":0.0,"time_share":0.0}})");
}

TEST(FrameStats, TheLowsComeFromOneFrameNearTheTop) {
  // 99 frames of 10 ms and one of 50 ms come to 1040 ms for 100 frames.
  auto hundred = repeated(99, 10.0f);
  hundred.push_back(50.0f);
  auto r = frame_stats(hundred);
  // The average is frames over total time, 100 * 1000 / 1040, not a mean of per-frame rates.
  EXPECT_EQ(r.avg_fps, 100000.0f / 1040.0f);
  EXPECT_EQ(to_compact(Json(r.avg_fps)), "96.15385");
  EXPECT_EQ(r.low1_fps, 100.0f);  // index round(98.01) = 98
  EXPECT_EQ(r.low01_fps, 20.0f);  // index round(98.901) = 99
  EXPECT_EQ(r.seconds, 1.04f);

  auto thousand = repeated(999, 10.0f);
  // The slow frame goes to index 500. With 1000 frames in chunks of 5, that makes it the first
  // frame of chunk 100.
  thousand.insert(thousand.begin() + 500, 50.0f);
  auto t = frame_stats(thousand);
  EXPECT_EQ(t.low01_fps, 100.0f);         // index round(998.001) = 998, the second-slowest frame
  ASSERT_EQ(t.frame_times.size(), 200u);  // chunks of 5
  // The point for frames 500 to 504 is 50, not their mean of 18 ms, so a chart point keeps its
  // chunk's slow frame.
  EXPECT_EQ(t.frame_times[100], 50.0f);
  EXPECT_EQ(t.frame_times[99], 10.0f);
}

TEST(FrameStats, TheSumRunsInCaptureOrderIn32Bits) {
  // Added one after another, 16.7 ms frames lose bits that a 64-bit sum would keep.
  auto times = repeated(100000, 16.7f);
  // The expected values repeat the float accumulation in the same order, so exact equality is
  // fair.
  float sum = 0;
  for (float t : times) sum += t;
  auto r = frame_stats(times);
  EXPECT_EQ(r.seconds, sum / 1000.0f);
  EXPECT_EQ(r.avg_fps, 100000.0f * 1000.0f / sum);
  // In real arithmetic 100000 * 16.7 ms is exactly 1670 s, but the float sum drifts away from it.
  EXPECT_NE(static_cast<double>(r.seconds), 1670.0);
}

TEST(FrameStats, TheChartHasAtMost240Points) {
  // Points follow chunks of ceil(n / 240) frames. For example, 241 frames in chunks of 2 give 121
  // points, 481 in chunks of 3 give 161, and 1000 in chunks of 5 give 200.
  const std::pair<std::size_t, std::size_t> sizes[] = {{10, 10},   {240, 240},  {241, 121},   {480, 240},
                                                       {481, 161}, {1000, 200}, {300000, 240}};
  for (const auto& [n, points] : sizes) {
    std::vector<float> times(n);
    for (std::size_t i = 0; i < n; ++i) times[i] = 5.0f + static_cast<float>(i % 7);
    auto r = frame_stats(times);
    EXPECT_EQ(r.frame_times.size(), points) << n;
    EXPECT_EQ(r.frames, n);
  }
  // Eleven frames, fewer than 240, are charted one point per frame in capture order.
  std::vector<float> odd = {1, 9, 2, 3, 8, 4, 5, 6, 7, 1, 2};
  std::vector<float> padded(241, 1.0f);
  // With 241 frames the chunk size is 2, so the first point covers frames 0 and 1 and shows the 9.
  padded[1] = 9.0f;
  padded[240] = 4.0f;  // the last chunk holds this frame alone
  auto r = frame_stats(padded);
  EXPECT_EQ(r.frame_times.front(), 9.0f);
  EXPECT_EQ(r.frame_times.back(), 4.0f);
  EXPECT_THAT(frame_stats(odd).frame_times, ElementsAreArray(odd));
}

// A stutter is a frame more than twice as slow as the median of up to five frames each side.
TEST(FrameStats, StuttersComeFromEveryFrame) {
  struct Case {
    const char* what;
    std::vector<float> times;
    std::uint32_t count;
    float stutter_ms;  // the time spent in stutter frames
  };
  // Every neighbourhood median is 10, so both 35 and 36 exceed 20 and count, adding 71 ms.
  std::vector<float> two_close = {10, 10, 10, 35, 10, 36, 10, 10, 10, 10};
  // Once most neighbours are 30, the median is 30 and no frame exceeds 60.
  std::vector<float> slow_stretch = {10, 10, 30, 30, 30, 30, 30, 30, 30, 30};
  // The first frame has only the five frames after it, with a median of 16, and 50 is more than
  // 32.
  std::vector<float> first = {50, 16, 16, 16, 16, 16, 16, 16, 16, 16};
  // 20 is not more than twice 10, so the comparison is strict.
  std::vector<float> exactly_twice = {10, 10, 10, 20, 10, 10, 10, 10, 10, 10};
  const Case cases[] = {
      {"a steady capture has none", repeated(20, 16.0f), 0, 0},
      {"exactly twice is no stutter", exactly_twice, 0, 0},
      {"two spikes close together both count", two_close, 2, 71},
      {"a slow stretch is no stutter once it is the neighbourhood", slow_stretch, 0, 0},
      {"a first frame is compared with those after it", first, 1, 50},
  };
  for (const auto& c : cases) {
    auto r = frame_stats(c.times);
    ASSERT_TRUE(r.stutters) << c.what;
    EXPECT_EQ(r.stutters->count, c.count) << c.what;
    // per_minute scales the count by the capture's length in seconds, and time_share divides the
    // stutter milliseconds by the total.
    EXPECT_FLOAT_EQ(r.stutters->per_minute, static_cast<float>(c.count) * 60.0f / r.seconds) << c.what;
    EXPECT_FLOAT_EQ(r.stutters->time_share, c.stutter_ms / (r.seconds * 1000.0f)) << c.what;
  }
}

TEST(FrameStats, TestsOfOneGameOfDifferentLengthsShowTheSameStuttersPerMinute) {
  // One spike every 100 frames: a chart point of a long capture would hold one in each.
  auto capture = [](std::size_t n) {
    std::vector<float> times(n, 10.0f);
    // Spikes fall at frames 50, 150 and so on: 15 in 1500 frames and 60 in 6000, each 40 ms
    // against neighbours of 10.
    for (std::size_t i = 50; i < n; i += 100) times[i] = 40.0f;
    return times;
  };
  auto short_test = frame_stats(capture(1500));
  auto long_test = frame_stats(capture(6000));
  EXPECT_EQ(short_test.stutters->count, 15u);
  EXPECT_EQ(long_test.stutters->count, 60u);
  // Stutters are counted on raw frames, so four times the length gives four times the count and
  // the same rates.
  EXPECT_FLOAT_EQ(short_test.stutters->per_minute, long_test.stutters->per_minute);
  EXPECT_FLOAT_EQ(short_test.stutters->time_share, long_test.stutters->time_share);
}

TEST(FrameStats, ThePercentileCurveHasEveryFrameAt101Points) {
  std::vector<float> times(1000);
  // Since 7 and 1000 share no factor, i * 7 mod 1000 visits every value from 0 to 999 once. The
  // sorted times are therefore 1.0 to 100.9 in steps of 0.1.
  for (std::size_t i = 0; i < times.size(); ++i) times[i] = static_cast<float>((i * 7) % 1000) / 10.0f + 1.0f;
  auto r = frame_stats(times);
  ASSERT_TRUE(r.percentiles);
  ASSERT_EQ(r.percentiles->size(), 101u);
  // Sorted 1.0, 1.1, ... 100.9: the frame at round(999 * p / 100).
  EXPECT_FLOAT_EQ(r.percentiles->front(), 1.0f);
  EXPECT_FLOAT_EQ((*r.percentiles)[50], 51.0f);  // round(499.5) = 500
  EXPECT_FLOAT_EQ((*r.percentiles)[99], 99.9f);  // round(989.01) = 989
  EXPECT_FLOAT_EQ(r.percentiles->back(), 100.9f);
  // The 99th percentile point is the frame that low1_fps comes from: 1000 / 99.9 ms.
  EXPECT_EQ(1000.0f / (*r.percentiles)[99], r.low1_fps);
  EXPECT_TRUE(std::is_sorted(r.percentiles->begin(), r.percentiles->end()));
}

TEST(FrameStats, TheCurveAndStuttersRoundTripAndOlderResultsReadWithout) {
  auto r = frame_stats(repeated(10, 16.0f));
  auto back = fps_result_from_json(to_json(r));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->percentiles, r.percentiles);
  ASSERT_TRUE(back->stutters);
  EXPECT_EQ(back->stutters->count, 0u);
  auto older = fps_result_from_json(
      parse_json(R"({"avg_fps":60,"low1_fps":1.5,"low01_fps":1,"frames":10,"seconds":1,"frame_times":[]})").value());
  ASSERT_TRUE(older);
  EXPECT_FALSE(older->percentiles);
  EXPECT_FALSE(older->stutters);
}

TEST(FpsRecordId, IsTheTimeInThousandsPlusTheFramesModThousand) {
  // id = time * 1000 + frames % 1000, so 1234 frames add 234 and 2000 frames add 0.
  EXPECT_EQ(fps_record_id(1700000000, 1234), 1700000000234u);
  EXPECT_EQ(fps_record_id(1700000000, 10), 1700000000010u);
  EXPECT_EQ(fps_record_id(1700000000, 2000), 1700000000000u);
}

constexpr std::string_view data_dir = R"(C:\Users\P\AppData\Roaming\com.velocis.optimizer)";
// The history file lives inside the data folder that the context is given.
const std::string history_path = std::string(data_dir) + R"(\fps-results.json)";
const std::string presentmon_path = R"(C:\Program Files\Velocis\presentmon.exe)";

using fakes::FakePresentMon;

// Each test starts with a capture executable in place, three running processes and a fixed clock.
// The fake capture yields ten 16 ms frames unless a test changes it.
class FpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files.put(presentmon_path, "MZ");
    for (const char* game : {"Game.exe", "Other.exe", "game"}) processes.add(game);
    clock.clock = 1700000000;
    clock.executable = R"(C:\Program Files\Velocis\velocis.exe)";
  }
  Result<FpsRecord> record(std::string_view game = "Game.exe", std::string_view label = "before") {
    return fps_record(context, game, 30, label);
  }
  // Returns the ids of the stored history in stored order, which is newest first.
  std::vector<std::uint64_t> ids() {
    std::vector<std::uint64_t> out;
    for (const auto& r : fps_history(context)) out.push_back(r.id);
    return out;
  }

  fakes::FakeFiles files;
  fakes::FakeProcesses processes;
  fakes::FakeEnvironment clock;
  FakePresentMon presentmon{files};
  std::atomic<bool> running{false};
  std::mutex history;
  // Declared last, so every member it refers to is constructed before it.
  FpsContext context{processes, clock, files, presentmon, data_dir, running, history};
};

TEST_F(FpsTest, ARecordIsMadeAndPutFirst) {
  auto first = record("Game.exe", "before");
  ASSERT_TRUE(first) << first.error();
  // Ten frames at the fixed clock give 1700000000 * 1000 + 10.
  EXPECT_EQ(first->id, 1700000000010u);
  EXPECT_EQ(first->game, "Game.exe");
  EXPECT_EQ(first->label, "before");
  EXPECT_EQ(first->at, 1700000000u);
  EXPECT_EQ(first->result.avg_fps, 62.5f);
  clock.clock += 60;
  // Sixty seconds later, 1234 frames give an id ending in 234.
  presentmon.frames = 1234;
  auto second = record("Game.exe", "after");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->id, 1700000060234u);
  // The newer record is listed first.
  EXPECT_THAT(ids(), ElementsAre(1700000060234u, 1700000000010u));
  // The running flag is cleared once the record is done.
  EXPECT_FALSE(running.load());
}

TEST_F(FpsTest, TwoTestsInOneSecondGetIdsOfTheirOwnAndADeleteTakesOne) {
  auto first = record();
  presentmon.frames = 1010;  // the same frame count mod 1000, in the same second
  auto second = record();
  auto third = record();
  ASSERT_TRUE(first && second && third);
  // Three records whose ids would coincide still get distinct ids, and the delete removes only the
  // one it names.
  EXPECT_THAT(ids(), ElementsAre(third->id, second->id, first->id));
  EXPECT_NE(first->id, second->id);
  EXPECT_NE(second->id, third->id);
  EXPECT_NE(first->id, third->id);
  ASSERT_TRUE(fps_delete(context, second->id));
  EXPECT_THAT(ids(), ElementsAre(third->id, first->id));
}

TEST_F(FpsTest, TheSeriesLowsArePooledFromEveryFrameOfItsRuns) {
  std::vector<std::uint64_t> base;
  for (const char* ms : {"16", "8"}) {
    // Two base runs of ten frames each, one at 16 ms and one at 8 ms, one second apart.
    presentmon.ms = ms;
    base.push_back(record("Game.exe", "before")->id);
    ++clock.clock;
  }
  presentmon.ms = "10";
  std::vector<std::uint64_t> after{record("Game.exe", "after")->id};
  auto c = fps_compare(context, base, after, false);
  ASSERT_TRUE(c) << c.error();
  // Twenty frames, half of them 16 ms: the pooled lows are the slow half's, not the runs' mean.
  EXPECT_THAT(c->baseline.low1_fps, ElementsAre(62.5f, 125.0f));
  // Per run the 1 % lows are 62.5 and 125. Pooled over all twenty frames, the 1 % and 0.1 % lows
  // land on a 16 ms frame: 62.5.
  EXPECT_EQ(c->baseline.pooled_low1_fps, 62.5f);
  EXPECT_EQ(c->baseline.pooled_low01_fps, 62.5f);
  EXPECT_EQ(c->after.pooled_low1_fps, 100.0f);
  EXPECT_EQ(to_json(*c)["baseline"]["pooled_low1_fps"], 62.5f);

  // A run whose frames are not kept leaves the pooled lows unknown, never half-pooled.
  files.put(join_path(data_dir, fps_frames_file), "[]");
  auto without = fps_compare(context, base, after, false);
  ASSERT_TRUE(without);
  EXPECT_EQ(without->baseline.pooled_low1_fps, std::nullopt);
  // An absent pooled low is written as JSON null.
  EXPECT_TRUE(to_json(*without)["baseline"]["pooled_low1_fps"].is_null());
}

TEST_F(FpsTest, TheHistoryKeepsTheFiftyNewest) {
  // 51 records, one second apart, each of ten frames.
  for (int i = 0; i < 51; ++i, ++clock.clock) ASSERT_TRUE(record());
  auto kept = ids();
  ASSERT_EQ(kept.size(), FPS_HISTORY_LIMIT);
  EXPECT_EQ(kept.front(), fps_record_id(1700000050, 10));
  // With a limit of 50, the record made at 1700000000 is the one dropped.
  EXPECT_EQ(kept.back(), fps_record_id(1700000001, 10));  // the oldest one went
}

TEST_F(FpsTest, EveryFrameOfATestIsKeptBesideTheHistoryWhileItStaysInIt) {
  presentmon.frames = 300;  // more than the chart's 240 points
  presentmon.ms = "4.5";
  auto first = record();
  ASSERT_TRUE(first);
  // All 300 frames are kept, even though the chart holds at most 240 points.
  EXPECT_THAT(fps_frames(context, first->id), ::testing::Optional(ElementsAreArray(repeated(300, 4.5f))));
  // An id with no record has no frames.
  EXPECT_EQ(fps_frames(context, first->id + 1), std::nullopt);
  // Fifty newer records push the first one out of the history, and its frames go with it.
  for (int i = 0; i < 50; ++i, ++clock.clock) ASSERT_TRUE(record());
  EXPECT_EQ(fps_frames(context, first->id), std::nullopt);  // its record left the history
  auto newest = ids().front();
  EXPECT_TRUE(fps_frames(context, newest));
  // Deleting a record also drops its frames.
  ASSERT_TRUE(fps_delete(context, newest));
  EXPECT_EQ(fps_frames(context, newest), std::nullopt);
}

TEST_F(FpsTest, DamagedOrForgedFramesReadAsNone) {
  const auto frames_path = join_path(data_dir, fps_frames_file);
  // Broken JSON, a negative time, a non-numeric time, an empty list and an object instead of an
  // array all read as no frames.
  for (const char* text : {"{", R"([{"id":7,"frames_ms":[16,-1]}])", R"([{"id":7,"frames_ms":[16,"x"]}])",
                           R"([{"id":7,"frames_ms":[]}])", R"({"id":7})"}) {
    files.put(frames_path, text);
    EXPECT_EQ(fps_frames(context, 7), std::nullopt) << text;
  }
  // A well-formed entry reads back as floats.
  files.put(frames_path, R"([{"id":7,"frames_ms":[16,8.5]}])");
  EXPECT_THAT(fps_frames(context, 7), ::testing::Optional(ElementsAre(16.0f, 8.5f)));
}

TEST_F(FpsTest, TheFramesFileHoldsEachKeptTestNewestFirst) {
  presentmon.ms = "16";
  auto first = record();
  ++clock.clock;
  presentmon.ms = "8.5";
  auto second = record();
  ASSERT_TRUE(first && second);
  // The frames file is compact JSON, newest first, and each entry holds an id and every frame
  // time.
  EXPECT_EQ(files.text(join_path(data_dir, fps_frames_file)),
            R"([{"id":1700000001010,"frames_ms":[8.5,8.5,8.5,8.5,8.5,8.5,8.5,8.5,8.5,8.5]},)"
            R"({"id":1700000000010,"frames_ms":[16.0,16.0,16.0,16.0,16.0,16.0,16.0,16.0,16.0,16.0]}])");
}

// A test as the CSV export holds it.
FpsRecord csv_record(std::uint32_t frames, std::vector<float> frame_times, std::uint64_t at = 1797148800) {
  FpsRecord r;
  // Uses the same id rule as fps_record_id: time * 1000 + frames % 1000.
  r.id = at * 1000 + frames % 1000;
  r.game = "cs2.exe";
  r.label = "before";
  r.at = at;
  r.result.avg_fps = 144;
  r.result.low1_fps = 90;
  r.result.low01_fps = 60;
  r.result.frames = frames;
  r.result.seconds = 1;
  r.result.frame_times = std::move(frame_times);
  return r;
}

// The lines after the figures.
std::string csv_table(const std::string& csv) { return csv.substr(csv.find("\r\n\r\n") + 4); }

// Splits text into lines at each CRLF and drops the separators; a trailing CRLF adds no empty last
// line.
std::vector<std::string> csv_lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    auto end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

TEST(FpsCsv, PutsTheTestsFiguresFirst) {
  auto r = csv_record(3, {16, 7, 33});
  // The label holds quotes and a comma, so its CSV field is quoted and its inner quotes are
  // doubled.
  r.label = R"(a "b", c)";
  r.result.stutters = FpsStutters{2, 40, 0.5f};
  auto csv = fps_csv(r, std::nullopt);
  // The figures block runs up to the first blank line, one figure per CRLF-ended line.
  EXPECT_EQ(csv.substr(0, csv.find("\r\n\r\n")),
            "figure,value\r\n"
            "game,\"cs2.exe\"\r\n"
            "label,\"a \"\"b\"\", c\"\r\n"
            "end_utc,2026-12-13T08:00:00.000Z\r\n"
            "frames,3\r\n"
            "seconds,1\r\n"
            "avg_fps,144\r\n"
            "low1_fps,90\r\n"
            "low01_fps,60\r\n"
            "stutters,2\r\n"
            "stutters_per_minute,40\r\n"
            "stutter_time_share,0.5");
  r.result.stutters = std::nullopt;  // an older test has no stutter figures
  // Without stutters the three stutter lines are left out, so the blank separator follows
  // low01_fps at index 9.
  EXPECT_EQ(csv_lines(fps_csv(r, std::nullopt)).at(8), "low01_fps,60");
  EXPECT_EQ(csv_lines(fps_csv(r, std::nullopt)).at(9), "");
}

TEST(FpsCsv, HoldsEveryFrameOfTheTestWhenItWasKeptNotTheChartsPoints) {
  std::vector<float> frames;
  for (int i = 0; i < 481; ++i) frames.push_back(4.0f + static_cast<float>(i % 7) / 4.0f);
  // When the 481 kept frames are passed, the record's 161 chart points are ignored. Each frame
  // gets its own line, with first and last frame equal.
  auto lines = csv_lines(csv_table(fps_csv(csv_record(481, repeated(161, 9)), frames)));
  ASSERT_EQ(lines.size(), 482u);
  EXPECT_EQ(lines[0], "first_frame,last_frame,frame_time_ms");
  // Frame i is 4 + (i mod 7) / 4, so frame 1 is 4.25. For frame 480, 480 mod 7 = 4, which gives 5.
  EXPECT_EQ(lines[1], "0,0,4");
  EXPECT_EQ(lines[2], "1,1,4.25");
  EXPECT_EQ(lines[481], "480,480,5");
}

TEST(FpsCsv, ListsTheChartsPointsOfAnOlderTestWithTheFramesEachStandsFor) {
  // Numbers print as the page's JSON does: the shortest text of the float.
  EXPECT_EQ(csv_table(fps_csv(csv_record(3, {16.5f, 7.25f, 33.333332f}), std::nullopt)),
            "first_frame,last_frame,frame_time_ms\r\n0,0,16.5\r\n1,1,7.25\r\n2,2,33.333332\r\n");
  // 481 frames: stretches of 3, 161 points, the last one frame 480 alone.
  std::vector<float> points;
  for (int i = 1; i <= 161; ++i) points.push_back(static_cast<float>(i));
  // 161 points for 481 frames means chunks of 3, so point k covers frames 3k to 3k + 2.
  auto lines = csv_lines(csv_table(fps_csv(csv_record(481, points), std::nullopt)));
  ASSERT_EQ(lines.size(), 162u);
  EXPECT_EQ(lines[1], "0,2,1");
  EXPECT_EQ(lines[2], "3,5,2");
  EXPECT_EQ(lines[161], "480,480,161");
  // A record with neither frames nor points gives only the header.
  EXPECT_EQ(csv_table(fps_csv(csv_record(0, {}), std::nullopt)), "first_frame,last_frame,frame_time_ms\r\n");
}

TEST(FpsCsv, TheFileNameIsTheGameAndTheEndOfTheTestInUtc) {
  struct Case {
    const char* game;
    std::uint64_t at;
    const char* name;
  };
  // The extension is dropped whatever its case. Each run of characters outside the kept set
  // becomes one underscore, while an underscore already in the name stays. A name left empty
  // becomes game, and the UTC end time follows.
  for (auto [game, at, name] : {Case{"cs2.exe", 1797148800, "velocis-fps-cs2-20261213-080000.csv"},
                                Case{"Elden Ring.EXE", 1797148861, "velocis-fps-Elden_Ring-20261213-080101.csv"},
                                Case{"..\\x.exe", 0, "velocis-fps-_x-19700101-000000.csv"},
                                Case{"a_\xc3\xa9\xc3\xa9"
                                     "b.exe",
                                     0, "velocis-fps-a__b-19700101-000000.csv"},
                                Case{".exe", 0, "velocis-fps-game-19700101-000000.csv"}}) {
    auto r = csv_record(1, {1}, at);
    r.game = game;
    EXPECT_EQ(fps_csv_file_name(r), name) << game;
  }
}

TEST_F(FpsTest, AnExportIsTheTestsCsvWithEveryFrameKept) {
  presentmon.frames = 300;
  presentmon.ms = "4.5";
  auto test = record();
  ASSERT_TRUE(test);
  auto exported = fps_export(context, test->id);
  ASSERT_TRUE(exported) << exported.error();
  EXPECT_EQ(exported->file_name, fps_csv_file_name(*test));
  // The export is exactly fps_csv of the record with its 300 kept frames, so 300 data lines follow
  // the header.
  EXPECT_EQ(exported->csv, fps_csv(*test, repeated(300, 4.5f)));
  EXPECT_EQ(csv_lines(csv_table(exported->csv)).size(), 301u);
  // An id that is not in the history gives an error rather than an empty file.
  EXPECT_FALSE(fps_export(context, test->id + 1));  // not in the history
}

TEST_F(FpsTest, ALongerHandWrittenHistoryIsListedWholeAndCutByTheNextTest) {
  Json list = Json::array();
  // Sixty hand-made records with ids 0 to 59 in file order, more than the limit.
  for (int i = 0; i < 60; ++i)
    list.push_back(
        to_json(FpsRecord{static_cast<std::uint64_t>(i), "g.exe", "before", 1, frame_stats(repeated(10, 5.0f))}));
  files.put(history_path, to_indented(list));
  // Reading alone does not trim the list to the limit.
  EXPECT_EQ(fps_history(context).size(), 60u);
  // The next record goes first and the list is cut to 50: the new record, then ids 0 to 48.
  ASSERT_TRUE(record());
  auto kept = ids();
  ASSERT_EQ(kept.size(), 50u);
  EXPECT_EQ(kept[1], 0u);
  EXPECT_EQ(kept.back(), 48u);
}

TEST_F(FpsTest, WithoutElevationNothingHappens) {
  // The elevation check comes before the capture tool is ever run.
  processes.elevated = false;
  EXPECT_EQ(record().error(), "The FPS Test needs Velocis to run as administrator.");
  EXPECT_EQ(presentmon.runs, 0);
  EXPECT_FALSE(running.load());
}

TEST_F(FpsTest, AGameThatIsNotRunningIsRefusedBeforeAnythingIsCaptured) {
  auto absent = record("Absent.exe");
  ASSERT_FALSE(absent);
  // The game is looked up among running processes before the flag is set or anything is captured.
  EXPECT_EQ(absent.error(), "Absent.exe isn't running — start it and come back.");
  EXPECT_EQ(presentmon.runs, 0);
  EXPECT_FALSE(running.load());
  EXPECT_THAT(ids(), IsEmpty());
  // Names as Windows compares them; a game the user could not close (elevated) runs all the same.
  auto elevated = processes.add("Elevated.exe");
  processes.other_users.insert(elevated);
  // GAME.exe matches Game.exe, so names compare without regard to case.
  EXPECT_TRUE(record("GAME.exe"));
  EXPECT_TRUE(record("elevated.exe"));
  // Only the two accepted records ran the capture.
  EXPECT_EQ(presentmon.runs, 2);
}

TEST_F(FpsTest, ASecondTestWhileOneRunsIsRefusedAndDoesNotDisturbIt) {
  Result<FpsRecord> inner = fail("not run");
  // The hook runs once during the outer capture and starts a second record from inside it.
  presentmon.during = [&] {
    // The hook is cleared first, so the inner record's own capture cannot re-enter it.
    presentmon.during = nullptr;
    inner = record("Other.exe");
    EXPECT_TRUE(running.load());  // the refusal left the flag to the test in progress
  };
  auto outer = record("Game.exe");
  ASSERT_TRUE(outer) << outer.error();
  EXPECT_EQ(inner.error(), "An FPS test is already running.");
  // The outer test clears the flag when it finishes.
  EXPECT_FALSE(running.load());
  EXPECT_TRUE(record());  // a new test can start after it
}

TEST_F(FpsTest, EveryFailureReleasesTheFlag) {
  // A name without an exe ending is refused with the flag released.
  EXPECT_EQ(record("game").error(), "not an exe name");
  EXPECT_FALSE(running.load());
  // Nine captured frames fail with no_frames_text, while the default ten succeed.
  presentmon.frames = 9;
  EXPECT_EQ(record().error(), std::string(no_frames_text));
  EXPECT_FALSE(running.load());
  // A missing capture executable gives its own error, and the flag is released again.
  files.remove(presentmon_path);
  EXPECT_EQ(record().error(), "PresentMon is missing from the Velocis folder. Reinstall Velocis.");
  EXPECT_FALSE(running.load());
  files.put(presentmon_path, "MZ");
  presentmon.frames = 10;
  // An exception thrown mid-capture still leaves the flag cleared and nothing saved.
  presentmon.during = [] { throw std::runtime_error("worker lost"); };
  EXPECT_THROW((void)record(), std::runtime_error);
  EXPECT_FALSE(running.load());
  EXPECT_THAT(ids(), IsEmpty());
}

TEST_F(FpsTest, AHistoryThatCannotBeWrittenLosesTheResult) {
  // When the history file cannot be written, the record fails with the write error instead of
  // returning an unsaved result.
  files.refuse_write.insert(history_path);
  EXPECT_EQ(record().error(), "Access is denied. (os error 5)");
  EXPECT_FALSE(running.load());
}

TEST_F(FpsTest, DeleteRemovesEveryMatchAndRewritesTheFileAnyway) {
  ASSERT_TRUE(record());
  clock.clock += 1;
  ASSERT_TRUE(record());
  auto before = files.text(history_path);
  // Deleting an id that matches nothing still succeeds and rewrites the file with the same text.
  ASSERT_TRUE(fps_delete(context, 42));
  EXPECT_EQ(files.text(history_path), before);
  ASSERT_TRUE(fps_delete(context, 1700000000010u));
  EXPECT_THAT(ids(), ElementsAre(1700000001010u));
  files.refuse_write.insert(history_path);
  // A delete whose rewrite is refused fails with the file error.
  EXPECT_EQ(fps_delete(context, 1).error(), "Access is denied. (os error 5)");
}

TEST_F(FpsTest, ADamagedHistoryReadsAsEmpty) {
  // A missing file, an empty array, broken JSON, a record without its label and a non-array all
  // read as no records. An unknown extra key such as note is ignored.
  const std::pair<std::optional<std::string_view>, std::size_t> cases[] = {
      {std::nullopt, 0},
      {"[]", 0},
      {"[", 0},
      {R"([{"id":1,"game":"g.exe","at":1,"result":{"avg_fps":1,"low1_fps":1,"low01_fps":1,"frames":10,"seconds":1,"frame_times":[]}}])",
       0},
      {R"([{"id":1,"game":"g.exe","label":"x","at":1,"result":{"avg_fps":60,"low1_fps":1.5,"low01_fps":1,"frames":10,"seconds":1,"frame_times":[1,2.5]},"note":"kept"}])",
       1},
      {R"({"id":1})", 0},
  };
  for (const auto& [text, size] : cases) {
    files.remove(history_path);
    if (text) files.put(history_path, *text);
    EXPECT_EQ(fps_history(context).size(), size) << text.value_or("(missing)");
  }
}

TEST_F(FpsTest, TheHistoryFileIsIndented) {
  presentmon.frames = 10;
  ASSERT_TRUE(record("Game.exe", "after"));
  std::string curve;
  // The 101-point curve is written as 100 lines ending in commas, then the last one without.
  for (int i = 0; i < 100; ++i) curve += "        16.0,\n";
  // The file uses two-space indentation per level and puts each array element on its own line.
  EXPECT_EQ(files.text(history_path),
            "[\n  {\n    \"id\": 1700000000010,\n    \"game\": \"Game.exe\",\n    \"label\": \"after\",\n"
            "    \"at\": 1700000000,\n    \"result\": {\n      \"avg_fps\": 62.5,\n      \"low1_fps\": 62.5,\n"
            "      \"low01_fps\": 62.5,\n      \"frames\": 10,\n      \"seconds\": 0.16,\n      \"frame_times\": [\n"
            "        16.0,\n        16.0,\n        16.0,\n        16.0,\n        16.0,\n        16.0,\n        16.0,\n"
            "        16.0,\n        16.0,\n        16.0\n      ],\n      \"percentiles\": [\n" +
                curve +
                "        16.0\n      ],\n      \"stutters\": {\n        \"count\": 0,\n        \"per_minute\": 0.0,\n"
                "        \"time_share\": 0.0\n      }\n    }\n  }\n]");
}

TEST_F(FpsTest, WritersTakeTurns) {
  // Records and deletes from two threads: with one lock no save is lost to an interleaving.
  std::thread deleter([&] {
    // The deleter targets id 1, which no record has, yet each delete still rewrites the file.
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(fps_delete(context, 1));
  });
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(fps_record(context, "Game.exe", 5, "before"));
  deleter.join();
  // All twenty records survive the concurrent rewrites.
  EXPECT_EQ(fps_history(context).size(), 20u);
}

TEST_F(FpsTest, ASeriesIsNamedByItsFirstRunAndEachRunJoinsIt) {
  // A first run passes no series id and becomes a series named by its own id.
  auto first = fps_record(context, "Game.exe", 30, "before", FpsSeriesRun{std::nullopt, 1});
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first->series);
  EXPECT_EQ(first->series->id, first->id);
  EXPECT_EQ(first->series->run, 1u);
  clock.clock += 40;
  // A later run names the first run's id and the next run number.
  auto second = fps_record(context, "Game.exe", 30, "before", FpsSeriesRun{first->id, 2});
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->series->id, first->id);
  EXPECT_EQ(second->series->run, 2u);
  auto stored = fps_history(context);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].series->run, 2u);
  EXPECT_EQ(stored[1].series->id, first->id);
  // series is written as an object holding id and run.
  EXPECT_EQ(to_json(stored[0])["series"], (Json{{"id", first->id}, {"run", 2}}));
}

TEST_F(FpsTest, ARunThatDoesNotFitItsSeriesIsRefusedBeforeItIsCaptured) {
  auto first = fps_record(context, "Game.exe", 30, "before", FpsSeriesRun{std::nullopt, 1});
  ASSERT_TRUE(first);
  clock.clock += 40;
  // Each case breaks one rule: run 1 only without an id, a later run only with a known id, and at
  // most ten runs.
  const std::pair<FpsSeriesRun, std::string_view> cases[] = {
      {{std::nullopt, 2}, "A series starts with run 1."},
      {{first->id, 1}, "Run 1 starts a new series."},
      {{first->id, 11}, "A series has at most 10 runs."},
      {{first->id + 1, 2}, "That series is not in the history."},
  };
  const int before = presentmon.runs;
  for (const auto& [series, error] : cases) {
    auto r = fps_record(context, "Game.exe", 30, "before", series);
    EXPECT_EQ(r.error(), error);
  }
  // The game and the label must both match the series' own.
  EXPECT_EQ(fps_record(context, "Other.exe", 30, "before", FpsSeriesRun{first->id, 2}).error(),
            "A series measures one game under one label.");
  EXPECT_EQ(fps_record(context, "Game.exe", 30, "after", FpsSeriesRun{first->id, 2}).error(),
            "A series measures one game under one label.");
  // None of the refused runs reached the capture tool, and the flag stays clear.
  EXPECT_EQ(presentmon.runs, before);
  EXPECT_FALSE(running.load());
}

TEST_F(FpsTest, OlderFilesWithoutSeriesReadAndASingleTestWritesNone) {
  files.put(history_path,
            R"([{"id":1,"game":"g.exe","label":"x","at":1,"result":{"avg_fps":60,"low1_fps":1.5,"low01_fps":1,)"
            R"("frames":10,"seconds":1,"frame_times":[]}},)"
            R"({"id":2,"game":"g.exe","label":"x","at":1,"result":{"avg_fps":60,"low1_fps":1.5,"low01_fps":1,)"
            R"("frames":10,"seconds":1,"frame_times":[]},"series":{"id":2,"run":1}}])");
  auto stored = fps_history(context);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_FALSE(stored[0].series);
  EXPECT_EQ(stored[1].series->id, 2u);
  // A record without a series writes no series key at all.
  EXPECT_FALSE(to_json(stored[0]).contains("series"));
}

TEST_F(FpsTest, DeletingASeriesDeletesEachOfItsRunsAndNothingElse) {
  auto first = fps_record(context, "Game.exe", 30, "before", FpsSeriesRun{std::nullopt, 1});
  ASSERT_TRUE(first);
  clock.clock += 40;
  ASSERT_TRUE(fps_record(context, "Game.exe", 30, "before", FpsSeriesRun{first->id, 2}));
  clock.clock += 40;
  auto single = record();
  ASSERT_TRUE(single);
  // FpsDelete::Series removes every run of the series named by the first run's id and keeps the
  // single test.
  ASSERT_TRUE(fps_delete(context, first->id, FpsDelete::Series));
  EXPECT_THAT(ids(), ElementsAre(single->id));
}

TEST_F(FpsTest, CompareAnswersForTheRecordsNamed) {
  std::vector<std::uint64_t> base;
  std::vector<std::uint64_t> after;
  // Baseline frames near 16 ms and after frames near 12 ms mean about 62.5 against 83.3 fps, over
  // 30 % faster.
  for (const char* ms : {"16", "16.1", "15.9"}) {
    presentmon.ms = ms;
    base.push_back(record("Game.exe", "before")->id);
    clock.clock += 40;
  }
  for (const char* ms : {"12", "12.1", "11.9"}) {
    presentmon.ms = ms;
    after.push_back(record("Game.exe", "after")->id);
    clock.clock += 40;
  }
  auto c = fps_compare(context, base, after, false);
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->baseline.ids, base);
  EXPECT_EQ(c->after.ids, after);
  EXPECT_EQ(c->avg_verdict, FpsVerdict::Faster);
  EXPECT_GT(c->avg_fps.change_pct, 30.0f);

  using Ids = std::vector<std::uint64_t>;
  // Empty sides, unknown ids and an id named twice, on one side or across both, are all refused.
  EXPECT_EQ(fps_compare(context, Ids{}, after, false).error(), "Choose at least one test for each side.");
  EXPECT_EQ(fps_compare(context, base, Ids{}, false).error(), "Choose at least one test for each side.");
  EXPECT_EQ(fps_compare(context, Ids{5}, after, false).error(), "The FPS test 5 is not in the history.");
  EXPECT_EQ(fps_compare(context, Ids{base[0], base[0]}, after, false).error(), "Each FPS test may be named once.");
  EXPECT_EQ(fps_compare(context, base, Ids{base[1]}, false).error(), "Each FPS test may be named once.");
}

TEST_F(FpsTest, AMeasurementWaitingForARestartIsKeptInTheDataFolder) {
  EXPECT_FALSE(load_fps_pending(files, data_dir));
  // Three runs a side, two baseline ids, one tweak in applied and one in applied_before.
  FpsPending pending{"cs2.exe", 30, 3, {1700000000010u, 1700000040010u}, {"hags_on"}, {"game_mode"}};
  ASSERT_TRUE(save_fps_pending(files, data_dir, pending));
  auto loaded = load_fps_pending(files, data_dir);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(to_json(*loaded), to_json(pending));
  EXPECT_EQ(loaded->baseline, pending.baseline);
  EXPECT_EQ(loaded->applied, pending.applied);
  EXPECT_EQ(loaded->applied_before, pending.applied_before);
  // Saving nullopt clears the pending measurement.
  ASSERT_TRUE(save_fps_pending(files, data_dir, std::nullopt));
  EXPECT_FALSE(load_fps_pending(files, data_dir));

  const std::string path = std::string(data_dir) + R"(\fps-measure.json)";
  // Broken JSON, an object with missing fields and an array all read as no pending measurement.
  for (std::string_view damaged : {"{", R"({"game":"cs2.exe"})", "[]"}) {
    files.put(path, damaged);
    EXPECT_FALSE(load_fps_pending(files, data_dir)) << damaged;
  }
}

TEST(FpsPendingCheck, RefusesWhatNoMeasurementLeaves) {
  // Runs a side must be 2 to 10, baseline ids 1 to 10, and every tweak named in either list must
  // exist.
  const std::pair<FpsPending, std::string_view> cases[] = {
      {{"cs2.exe", 30, 1, {1}, {}}, "A measurement has 2 to 10 runs a side."},
      {{"cs2.exe", 30, 11, {1}, {}}, "A measurement has 2 to 10 runs a side."},
      {{"cs2.exe", 30, 3, {}, {}}, "A measurement keeps 1 to 10 baseline runs."},
      {{"cs2.exe", 30, 3, {1}, {"format_c"}}, "Velocis has no tweak named format_c."},
      {{"cs2.exe", 30, 3, {1}, {}, {"format_d"}}, "Velocis has no tweak named format_d."},
  };
  for (const auto& [pending, error] : cases) EXPECT_EQ(check_fps_pending(pending).error(), error);
  EXPECT_TRUE(check_fps_pending({"cs2.exe", 30, 3, {1, 2, 3}, {"hags_on", "game_mode"}, {"game_dvr_off"}}));
}

}  // namespace
}  // namespace velocis
