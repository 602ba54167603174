#include "engine/fps.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/paths.h"
#include "engine/presentmon.h"
#include "engine/store.h"

namespace velocis {

namespace {

// s at round((n - 1) * p), halves away from zero, capped at n - 1.
float percentile(const std::vector<float>& sorted, float p) {
  float position = static_cast<float>(sorted.size() - 1) * p;
  auto index = static_cast<std::size_t>(std::round(position));
  return sorted[std::min(index, sorted.size() - 1)];
}

std::string history_path(std::string_view data_dir) { return join_path(data_dir, fps_history_file); }

}  // namespace

FpsResult frame_stats(std::span<const float> frame_times) {
  FpsResult result;
  const std::size_t n = frame_times.size();
  if (n == 0) return result;  // callers pass at least 10; nothing to divide by here
  float sum = 0.0f;
  for (float t : frame_times) sum += t;
  std::vector<float> sorted(frame_times.begin(), frame_times.end());
  std::sort(sorted.begin(), sorted.end());

  result.avg_fps = static_cast<float>(n) * 1000.0f / sum;
  result.low1_fps = 1000.0f / percentile(sorted, 0.99f);
  result.low01_fps = 1000.0f / percentile(sorted, 0.999f);
  result.frames = static_cast<std::uint32_t>(n);
  result.seconds = sum / 1000.0f;

  const std::size_t chunk = (n + 239) / 240;
  result.frame_times.reserve((n + chunk - 1) / chunk);
  for (std::size_t at = 0; at < n; at += chunk) {
    auto last = frame_times.begin() + static_cast<std::ptrdiff_t>(std::min(at + chunk, n));
    result.frame_times.push_back(*std::max_element(frame_times.begin() + static_cast<std::ptrdiff_t>(at), last));
  }
  return result;
}

std::uint64_t fps_record_id(std::uint64_t at, std::uint32_t frames) { return at * 1000 + frames % 1000; }

constexpr std::tuple fps_result_fields{
    field("avg_fps", &FpsResult::avg_fps),     field("low1_fps", &FpsResult::low1_fps),
    field("low01_fps", &FpsResult::low01_fps), field("frames", &FpsResult::frames),
    field("seconds", &FpsResult::seconds),     field("frame_times", &FpsResult::frame_times),
};

Json to_json(const FpsResult& result) { return write_record(result, fps_result_fields); }

Result<FpsResult> fps_result_from_json(const Json& json) { return read_record<FpsResult>(json, fps_result_fields); }

constexpr std::tuple fps_record_fields{
    field("id", &FpsRecord::id),
    field("game", &FpsRecord::game),
    field("label", &FpsRecord::label),
    field("at", &FpsRecord::at),
    field("result", &FpsRecord::result, codec(fps_result_from_json, to_json)),
};

Json to_json(const FpsRecord& record) { return write_record(record, fps_record_fields); }

Result<FpsRecord> fps_record_from_json(const Json& json) { return read_record<FpsRecord>(json, fps_record_fields); }

std::vector<FpsRecord> load_fps_history(FileSystem& files, std::string_view data_dir) {
  auto json = load_json_forgiving(files, history_path(data_dir));
  if (!json) return {};
  // One damaged record makes the whole history read as empty.
  return read_list(*json, fps_record_from_json).value_or(std::vector<FpsRecord>{});
}

Result<std::optional<std::string>> save_fps_history(FileSystem& files, std::string_view data_dir,
                                                    const std::vector<FpsRecord>& history) {
  Json list = Json::array();
  for (const auto& record : history) list.push_back(to_json(record));
  auto loads = [](const Json& json) { return read_list(json, fps_record_from_json).has_value(); };
  return save_keeping_damaged(files, history_path(data_dir), to_indented(list), loads, Parents::MustExist);
}

namespace {

// Clears the running flag however the test ends, a thrown exception included.
struct RunningFlag {
  std::atomic<bool>& flag;
  ~RunningFlag() { flag.store(false); }
};

}  // namespace

Result<FpsRecord> fps_record(FpsContext& context, std::string_view game, std::uint32_t seconds,
                             std::string_view label) {
  if (!context.processes.is_elevated()) return fail("The FPS Test needs Velocis to run as administrator.");
  if (context.running.exchange(true)) return fail("An FPS test is already running.");
  std::optional<FpsResult> result;
  {
    RunningFlag clear{context.running};
    auto presentmon = TRY(locate_presentmon(context.environment, context.files));
    // PresentMon runs elevated and writes its log by path: never in a folder of the user, where
    // a link in the log's place would lead that write anywhere.
    auto log = join_path(TRY(context.files.admin_folder(capture_folder_name)), fps_log_file);
    auto frames = TRY(capture_frames(context.runner, context.files, presentmon, game, log, seconds));
    result = frame_stats(frames);
  }
  FpsRecord record;
  record.at = static_cast<std::uint64_t>(context.environment.now());
  record.id = fps_record_id(record.at, result->frames);
  record.game = std::string(game);
  record.label = std::string(label);
  record.result = std::move(*result);

  std::lock_guard lock(context.history);
  auto history = load_fps_history(context.files, context.data_dir);
  history.insert(history.begin(), record);
  if (history.size() > FPS_HISTORY_LIMIT) history.resize(FPS_HISTORY_LIMIT);
  context.damaged_kept_as = TRY(save_fps_history(context.files, context.data_dir, history));
  return record;
}

std::vector<FpsRecord> fps_history(FpsContext& context) {
  std::lock_guard lock(context.history);
  return load_fps_history(context.files, context.data_dir);
}

Result<void> fps_delete(FpsContext& context, std::uint64_t id) {
  std::lock_guard lock(context.history);
  auto history = load_fps_history(context.files, context.data_dir);
  std::erase_if(history, [id](const FpsRecord& r) { return r.id == id; });
  TRY(save_fps_history(context.files, context.data_dir, history));
  return {};
}

}  // namespace velocis
