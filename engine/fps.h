#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <mutex>
#include <optional>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "engine/runner.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/process_table.h"

namespace velocis {

// A stutter is a frame more than twice as slow as the median of up to this many frames on each
// side of it.
inline constexpr std::size_t stutter_side = 5;

struct FpsStutters {
  std::uint32_t count = 0;
  float per_minute = 0;  // of the measured span
  float time_share = 0;  // of the measured span spent in stutter frames, 0 to 1
};

inline constexpr std::size_t percentile_steps = 100;

// The statistics of one capture, all in 32-bit arithmetic.
struct FpsResult {
  float avg_fps = 0;
  float low1_fps = 0;   // 1000 / the 99th-percentile frame time
  float low01_fps = 0;  // 1000 / the 99.9th-percentile frame time
  std::uint32_t frames = 0;
  float seconds = 0;               // the measured span
  std::vector<float> frame_times;  // chart series, at most 240 points, the largest of each chunk
  // From every frame; absent in records older than them.
  std::optional<std::vector<float>> percentiles;  // frame time at percentiles 0, 1, ..., 100
  std::optional<FpsStutters> stutters;
};

// Where a test stands in a series of runs of one game under one label.
struct FpsSeries {
  std::uint64_t id = 0;   // the id of the series' first run
  std::uint32_t run = 0;  // from 1
};

// One test of the history.
struct FpsRecord {
  std::uint64_t id = 0;  // at * 1000 + frames mod 1000
  std::string game;
  std::string label;
  std::uint64_t at = 0;  // end of the test, seconds since 1970
  FpsResult result;
  std::optional<FpsSeries> series;  // absent for a single test, and in older files
};

inline constexpr std::uint32_t fps_series_max_runs = 10;

// The series a new test joins: none yet for run 1, which starts one.
struct FpsSeriesRun {
  std::optional<std::uint64_t> id;
  std::uint32_t run = 1;
};

inline constexpr std::size_t FPS_HISTORY_LIMIT = 50;
inline constexpr std::string_view fps_history_file = "fps-results.json";
// PresentMon's frame log, in the admin folder %ProgramData%\Velocis\PresentMon
// (FileSystem::admin_folder), not in the data directory.
inline constexpr std::string_view fps_log_file = "fps-last.csv";
inline constexpr std::string_view capture_folder_name = "PresentMon";
// Every frame of each test in the history, beside it rather than in it, so that the history the
// page reads stays small: [{"id": the record's id, "frames_ms": [...]}], compact.
inline constexpr std::string_view fps_frames_file = "fps-frames.json";
// 300 s at 500 FPS; a longer capture keeps only its figures.
inline constexpr std::size_t fps_frames_limit = 150000;

// Frame times in milliseconds, capture order, at least 10 of them, each in (0, 1000).
FpsResult frame_stats(std::span<const float> frame_times);

std::uint64_t fps_record_id(std::uint64_t at, std::uint32_t frames);

Json to_json(const FpsResult& result);
Json to_json(const FpsRecord& record);
Result<FpsResult> fps_result_from_json(const Json& json);
Result<FpsRecord> fps_record_from_json(const Json& json);
// {"id": null or the series' id, "run": n}
Result<FpsSeriesRun> fps_series_run_from_json(const Json& json);

// Newest first; empty on any failure to read or decode.
std::vector<FpsRecord> load_fps_history(FileSystem& files, std::string_view data_dir);
// Indented, replaced through a temporary file; a damaged history in its place is kept aside
// first (save_keeping_damaged), and its new path answered.
Result<std::optional<std::string>> save_fps_history(FileSystem& files, std::string_view data_dir,
                                                    const std::vector<FpsRecord>& history);

// A measurement between its two series (its change not chosen yet, or applied and waiting for a
// restart); kept in the data folder (fps-measure.json) so that it outlives the window and the
// restart. The file
// is the user's to write: it only tells the page what to offer, and names tweaks of the
// catalogue only.
struct FpsPending {
  std::string game;
  std::uint32_t seconds = 0;
  std::uint32_t runs = 0;                   // per side
  std::vector<std::uint64_t> baseline;      // the baseline's record ids
  std::vector<std::string> applied;         // the tweaks the measurement applied
  std::vector<std::string> applied_before;  // those applied already when the baseline ended
};

inline constexpr std::string_view fps_pending_file = "fps-measure.json";

Json to_json(const FpsPending& pending);
Result<FpsPending> fps_pending_from_json(const Json& json);
Result<void> check_fps_pending(const FpsPending& pending);
// None when the file is missing, null, damaged or fails the check.
std::optional<FpsPending> load_fps_pending(FileSystem& files, std::string_view data_dir);
// None is written as null.
Result<void> save_fps_pending(FileSystem& files, std::string_view data_dir, const std::optional<FpsPending>& pending);

// What an FPS test works with. `running` is the process-wide one-test-at-a-time flag;
// `history` keeps the writers of fps-results.json (and its readers) from overlapping.
struct FpsContext {
  Processes& processes;
  Environment& environment;
  FileSystem& files;
  CommandRunner& runner;
  std::string_view data_dir;
  std::atomic<bool>& running;
  std::mutex& history;
  // Where fps_record kept the damaged history its save replaced, to be told once.
  std::optional<std::string> damaged_kept_as = std::nullopt;
};

// One test: elevation, the running flag (cleared on every way out), PresentMon, statistics,
// then the record put first in the history, which keeps its FPS_HISTORY_LIMIT newest.
// A run of a series is checked against the series before anything is captured.
Result<FpsRecord> fps_record(FpsContext& context, std::string_view game, std::uint32_t seconds, std::string_view label,
                             std::optional<FpsSeriesRun> series = std::nullopt);
std::vector<FpsRecord> fps_history(FpsContext& context);
// Every frame time of a test still in the history, for its export; none for an older test, one
// longer than fps_frames_limit, or a damaged file.
std::optional<std::vector<float>> fps_frames(FpsContext& context, std::uint64_t id);
enum class FpsDelete { Test, Series };
// Removes every record with the id, or every run of the series with that id (an unknown one is
// not an error), and rewrites the file.
Result<void> fps_delete(FpsContext& context, std::uint64_t id, FpsDelete what = FpsDelete::Test);

// A test as CSV: its figures ("figure,value" lines, then a blank line), then one line per frame
// time in milliseconds with the frames it stands for (first and last index, from 0). With every
// frame of the test (`frames`) first and last are that frame; without (an older test), the lines
// are the chart's series, each point the slowest of its stretch. Numbers print as the page's
// JSON gives them, text fields quoted so that a comma or quote cannot shift the columns.
std::string fps_csv(const FpsRecord& record, const std::optional<std::vector<float>>& frames);
// "velocis-fps-cs2-20261216-074500.csv": the game without ".exe" and the test's end in UTC.
std::string fps_csv_file_name(const FpsRecord& record);

struct FpsExport {
  std::string file_name;
  std::string csv;
};
// A test of the history as fps_csv writes it, with every frame kept of it.
Result<FpsExport> fps_export(FpsContext& context, std::uint64_t id);

}  // namespace velocis
