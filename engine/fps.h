#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <mutex>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "engine/runner.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/processes.h"

namespace velocis {

// The statistics of one capture, all in 32-bit arithmetic.
struct FpsResult {
  float avg_fps = 0;
  float low1_fps = 0;   // 1000 / the 99th-percentile frame time
  float low01_fps = 0;  // 1000 / the 99.9th-percentile frame time
  std::uint32_t frames = 0;
  float seconds = 0;               // the measured span
  std::vector<float> frame_times;  // chart series, at most 240 points, the largest of each chunk
};

// One test of the history.
struct FpsRecord {
  std::uint64_t id = 0;  // at * 1000 + frames mod 1000
  std::string game;
  std::string label;
  std::uint64_t at = 0;  // end of the test, seconds since 1970
  FpsResult result;
};

inline constexpr std::size_t FPS_HISTORY_LIMIT = 50;
inline constexpr std::string_view fps_history_file = "fps-results.json";
// PresentMon's frame log, in the admin folder %ProgramData%\Velocis\PresentMon
// (FileSystem::admin_folder), not in the data directory.
inline constexpr std::string_view fps_log_file = "fps-last.csv";
inline constexpr std::string_view capture_folder_name = "PresentMon";

// Frame times in milliseconds, capture order, at least 10 of them, each in (0, 1000).
FpsResult frame_stats(std::span<const float> frame_times);

std::uint64_t fps_record_id(std::uint64_t at, std::uint32_t frames);

Json to_json(const FpsResult& result);
Json to_json(const FpsRecord& record);
Result<FpsResult> fps_result_from_json(const Json& json);
Result<FpsRecord> fps_record_from_json(const Json& json);

// Newest first; empty on any failure to read or decode.
std::vector<FpsRecord> load_fps_history(FileSystem& files, std::string_view data_dir);
// Indented, replaced through a temporary file; a damaged history in its place is kept aside
// first (save_keeping_damaged), and its new path answered.
Result<std::optional<std::string>> save_fps_history(FileSystem& files, std::string_view data_dir,
                                                    const std::vector<FpsRecord>& history);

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
Result<FpsRecord> fps_record(FpsContext& context, std::string_view game, std::uint32_t seconds, std::string_view label);
std::vector<FpsRecord> fps_history(FpsContext& context);
// Removes every record with the id (an unknown one is not an error) and rewrites the file.
Result<void> fps_delete(FpsContext& context, std::uint64_t id);

}  // namespace velocis
