/*
 * Measures a running game's frame rate and keeps the results. fps_record checks the preconditions,
 * captures frame times through PresentMon, reduces them with frame_stats and inserts the record at
 * the front of the history file. It writes the raw frames to a second file that save_frames prunes
 * to the history's ids. Reads and writes of both files happen under context.history, and
 * context.running lets only one test run at a time. A pending before/after measurement is stored
 * in its own file and checked against the tweak catalogue, and fps_export turns one record into a
 * CSV text and file name.
 */
#include "engine/fps.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include "base/paths.h"
#include "base/text.h"
#include "engine/catalog.h"
#include "engine/presentmon.h"
#include "engine/processes.h"
#include "engine/store.h"

namespace velocis {

namespace {

// s at round((n - 1) * p), halves away from zero, capped at n - 1.
float percentile(const std::vector<float>& sorted, float p) {
  // Example: 1000 sorted times at p = 0.99 give 999 * 0.99 = 989.01, rounded to index 989. The
  // caller must pass a non-empty vector.
  float position = static_cast<float>(sorted.size() - 1) * p;
  auto index = static_cast<std::size_t>(std::round(position));
  return sorted[std::min(index, sorted.size() - 1)];
}

// Reorders `values` in place. For an even count the lower middle is the largest element left of
// `mid` after nth_element, e.g. {4,1,3,2}: upper 3, lower 2, median 2.5.
float median_of(std::vector<float>& values) {
  const std::size_t mid = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
  float upper = values[mid];
  if (values.size() % 2 == 1) return upper;
  float lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid));
  return (lower + upper) / 2.0f;
}

// A frame is a stutter when its time is more than twice the median of up to stutter_side
// neighbours on each side, itself excluded. Example: neighbours around 16 ms and a 40 ms frame: 40
// > 32, so it counts.
FpsStutters stutters_of(std::span<const float> frame_times, float seconds) {
  FpsStutters stutters;
  float stutter_ms = 0.0f;
  float total_ms = 0.0f;
  std::vector<float> around;
  around.reserve(2 * stutter_side);
  const std::size_t n = frame_times.size();
  for (std::size_t i = 0; i < n; ++i) {
    total_ms += frame_times[i];
    around.clear();
    // The window is clipped at both ends, so the first and last frames are judged on one side
    // only.
    for (std::size_t j = i > stutter_side ? i - stutter_side : 0; j < std::min(n, i + stutter_side + 1); ++j)
      if (j != i) around.push_back(frame_times[j]);
    // The negated comparison leaves a NaN frame uncounted; `around` is empty only for a single
    // frame.
    if (around.empty() || !(frame_times[i] > 2.0f * median_of(around))) continue;
    ++stutters.count;
    stutter_ms += frame_times[i];
  }
  // Both rates stay 0 when their divisor is 0, so an empty or zero-length capture divides by
  // nothing.
  if (seconds > 0.0f) stutters.per_minute = static_cast<float>(stutters.count) * 60.0f / seconds;
  if (total_ms > 0.0f) stutters.time_share = stutter_ms / total_ms;
  return stutters;
}

std::string history_path(std::string_view data_dir) { return join_path(data_dir, fps_history_file); }

// Raw frame times of one test, tied by `id` to the FpsRecord they belong to.
struct FpsFrames {
  std::uint64_t id = 0;
  std::vector<float> frames_ms;
};

constexpr std::tuple fps_frames_fields{field("id", &FpsFrames::id), field("frames_ms", &FpsFrames::frames_ms)};

Result<FpsFrames> fps_frames_from_json(const Json& json) {
  auto frames = TRY(read_record<FpsFrames>(json, fps_frames_fields));
  // Any value not strictly inside (0, 1000) fails, NaN included, because the test is negated.
  if (frames.frames_ms.empty() || frames.frames_ms.size() > fps_frames_limit ||
      std::any_of(frames.frames_ms.begin(), frames.frames_ms.end(), [](float ms) { return !(ms > 0 && ms < 1000); }))
    return fail("A test's frame times are 1 to 150000 times, each between 0 and 1000 ms.");
  return frames;
}

std::string frames_path(std::string_view data_dir) { return join_path(data_dir, fps_frames_file); }

// Empty on any failure to read or decode: the frames only serve an export.
std::vector<FpsFrames> load_frames(FileSystem& files, std::string_view data_dir) {
  auto json = load_json_forgiving(files, frames_path(data_dir));
  if (!json) return {};
  // read_list fails on one bad entry, so one damaged test empties the whole frames file.
  return read_list(*json, fps_frames_from_json).value_or(std::vector<FpsFrames>{});
}

// Keeps the frames of the records in the history, and `added` first.
Result<void> save_frames(FileSystem& files, std::string_view data_dir, const std::vector<FpsRecord>& history,
                         std::optional<FpsFrames> added = std::nullopt) {
  // New frames go first, matching the newest-first order of the history.
  auto kept = load_frames(files, data_dir);
  if (added) kept.insert(kept.begin(), std::move(*added));
  // Frames whose record left the history (deleted, or trimmed past FPS_HISTORY_LIMIT) are dropped
  // here.
  std::erase_if(kept, [&](const FpsFrames& f) {
    return std::none_of(history.begin(), history.end(), [&](const FpsRecord& r) { return r.id == f.id; });
  });
  const Json list = write_list(kept, [](const FpsFrames& f) { return write_record(f, fps_frames_fields); });
  return save_atomically(files, frames_path(data_dir), to_compact(list), Parents::MustExist);
}

}  // namespace

FpsResult frame_stats(std::span<const float> frame_times) {
  FpsResult result;
  const std::size_t n = frame_times.size();
  // Percentiles below index the vector at size() - 1, which an empty span would underflow.
  if (n == 0) return result;  // callers pass at least 10; nothing to divide by here
  float sum = 0.0f;
  for (float t : frame_times) sum += t;
  std::vector<float> sorted(frame_times.begin(), frame_times.end());
  std::sort(sorted.begin(), sorted.end());

  // Frame times are in ms: 1000 frames summing to 10000 ms give 100 fps and 10 seconds.
  result.avg_fps = static_cast<float>(n) * 1000.0f / sum;
  // The 1% low is the frame rate of the 99th-percentile frame time, the slow end.
  result.low1_fps = 1000.0f / percentile(sorted, 0.99f);
  result.low01_fps = 1000.0f / percentile(sorted, 0.999f);
  result.frames = static_cast<std::uint32_t>(n);
  result.seconds = sum / 1000.0f;

  // The chart series has at most 240 points, each the slowest frame of its chunk: n = 1000 gives
  // chunk 5 and 200 points; n = 240 gives chunk 1.
  const std::size_t chunk = (n + 239) / 240;
  result.frame_times.reserve((n + chunk - 1) / chunk);
  for (std::size_t at = 0; at < n; at += chunk) {
    auto last = frame_times.begin() + static_cast<std::ptrdiff_t>(std::min(at + chunk, n));
    result.frame_times.push_back(*std::max_element(frame_times.begin() + static_cast<std::ptrdiff_t>(at), last));
  }
  auto& curve = result.percentiles.emplace();
  curve.reserve(percentile_steps + 1);
  // percentile_steps + 1 points from p = 0 (fastest frame) to p = 1 (slowest).
  for (std::size_t i = 0; i <= percentile_steps; ++i)
    curve.push_back(percentile(sorted, static_cast<float>(i) / static_cast<float>(percentile_steps)));
  result.stutters = stutters_of(frame_times, result.seconds);
  return result;
}

// Seconds times 1000 plus the frame count mod 1000: at = 5 with 1234 frames gives 5234. fps_record
// bumps it when taken.
std::uint64_t fps_record_id(std::uint64_t at, std::uint32_t frames) { return at * 1000 + frames % 1000; }

constexpr std::tuple fps_stutters_fields{
    field("count", &FpsStutters::count),
    field("per_minute", &FpsStutters::per_minute),
    field("time_share", &FpsStutters::time_share),
};

Json stutters_to_json(const FpsStutters& stutters) { return write_record(stutters, fps_stutters_fields); }

Result<FpsStutters> stutters_from_json(const Json& json) { return read_record<FpsStutters>(json, fps_stutters_fields); }

constexpr std::tuple fps_result_fields{
    field("avg_fps", &FpsResult::avg_fps),
    field("low1_fps", &FpsResult::low1_fps),
    field("low01_fps", &FpsResult::low01_fps),
    field("frames", &FpsResult::frames),
    field("seconds", &FpsResult::seconds),
    field("frame_times", &FpsResult::frame_times),
    field("percentiles", &FpsResult::percentiles),
    field("stutters", &FpsResult::stutters, codec(stutters_from_json, stutters_to_json)),
};

Json to_json(const FpsResult& result) { return write_record(result, fps_result_fields); }

Result<FpsResult> fps_result_from_json(const Json& json) { return read_record<FpsResult>(json, fps_result_fields); }

constexpr std::tuple fps_series_fields{field("id", &FpsSeries::id), field("run", &FpsSeries::run)};

Json series_to_json(const FpsSeries& series) { return write_record(series, fps_series_fields); }

Result<FpsSeries> series_from_json(const Json& json) { return read_record<FpsSeries>(json, fps_series_fields); }

constexpr std::tuple fps_record_fields{
    field("id", &FpsRecord::id),
    field("game", &FpsRecord::game),
    field("label", &FpsRecord::label),
    field("at", &FpsRecord::at),
    field("result", &FpsRecord::result, codec(fps_result_from_json, to_json)),
    field("series", &FpsRecord::series, codec(series_from_json, series_to_json)),
};

Json to_json(const FpsRecord& record) {
  auto json = write_record(record, fps_record_fields);
  // A single test is written as it always was.
  if (!record.series) json.erase("series");
  return json;
}

Result<FpsRecord> fps_record_from_json(const Json& json) { return read_record<FpsRecord>(json, fps_record_fields); }

constexpr std::tuple fps_series_run_fields{field("id", &FpsSeriesRun::id), field("run", &FpsSeriesRun::run)};

Result<FpsSeriesRun> fps_series_run_from_json(const Json& json) {
  return read_record<FpsSeriesRun>(json, fps_series_run_fields);
}

// A missing or unreadable file reads as an empty history.
std::vector<FpsRecord> load_fps_history(FileSystem& files, std::string_view data_dir) {
  auto json = load_json_forgiving(files, history_path(data_dir));
  if (!json) return {};
  // One damaged record makes the whole history read as empty.
  return read_list(*json, fps_record_from_json).value_or(std::vector<FpsRecord>{});
}

Result<std::optional<std::string>> save_fps_history(FileSystem& files, std::string_view data_dir,
                                                    const std::vector<FpsRecord>& history) {
  // The `loads` test lets save_keeping_damaged tell whether the file on disk reads as a history;
  // its optional text reaches fps_record as damaged_kept_as.
  auto loads = [](const Json& json) { return read_list(json, fps_record_from_json).has_value(); };
  return save_keeping_damaged(files, history_path(data_dir), to_indented(write_list(history)), loads,
                              Parents::MustExist);
}

constexpr std::tuple fps_pending_fields{
    field("game", &FpsPending::game),       field("seconds", &FpsPending::seconds),
    field("runs", &FpsPending::runs),       field("baseline", &FpsPending::baseline),
    field("applied", &FpsPending::applied), field("applied_before", &FpsPending::applied_before),
};

Json to_json(const FpsPending& pending) { return write_record(pending, fps_pending_fields); }

Result<FpsPending> fps_pending_from_json(const Json& json) { return read_record<FpsPending>(json, fps_pending_fields); }

Result<void> check_fps_pending(const FpsPending& pending) {
  // Each side of a measurement has 2 to fps_series_max_runs runs, and up to that many baseline
  // runs are kept.
  if (pending.runs < 2 || pending.runs > fps_series_max_runs) return fail("A measurement has 2 to 10 runs a side.");
  if (pending.baseline.empty() || pending.baseline.size() > fps_series_max_runs)
    return fail("A measurement keeps 1 to 10 baseline runs.");
  // The catalogue is built anew on each check; every id in both applied lists must name one of its
  // tweaks.
  const auto catalog = tweak_catalog();
  for (const auto& ids : {pending.applied, pending.applied_before})
    for (const auto& id : ids)
      if (std::none_of(catalog.begin(), catalog.end(), [&](const Tweak& t) { return t.id == id; }))
        return fail("Velocis has no tweak named " + id + ".");
  return {};
}

std::optional<FpsPending> load_fps_pending(FileSystem& files, std::string_view data_dir) {
  auto json = load_json_forgiving(files, join_path(data_dir, fps_pending_file));
  // A JSON null is how save_fps_pending writes "no pending measurement"; a record that fails to
  // decode or check reads as none too.
  if (!json || json->is_null()) return std::nullopt;
  auto pending = fps_pending_from_json(*json);
  if (!pending || !check_fps_pending(*pending)) return std::nullopt;
  return *pending;
}

Result<void> save_fps_pending(FileSystem& files, std::string_view data_dir, const std::optional<FpsPending>& pending) {
  // A pending value is checked before it is written, so load_fps_pending reads back only values
  // that passed.
  if (pending) TRY(check_fps_pending(*pending));
  return save_atomically(files, join_path(data_dir, fps_pending_file),
                         to_indented(pending ? to_json(*pending) : Json()), Parents::MustExist);
}

namespace {

// Clears the running flag however the test ends, a thrown exception included.
struct RunningFlag {
  // The caller's flag, context.running; it must outlive this guard.
  std::atomic<bool>& flag;
  ~RunningFlag() { flag.store(false); }
};

}  // namespace

namespace {

// The series a run joins, as it will be recorded once its id is known.
Result<void> check_series_run(FpsContext& context, std::string_view game, std::string_view label,
                              const FpsSeriesRun& series) {
  // A run without a series id must be run 1. A later run must name a series already in the
  // history, with the same game and label as the newest record of that series.
  if (series.run > fps_series_max_runs) return fail("A series has at most 10 runs.");
  if (!series.id) {
    if (series.run != 1) return fail("A series starts with run 1.");
    return {};
  }
  if (series.run <= 1) return fail("Run 1 starts a new series.");
  // fps_history takes context.history, so this check runs before fps_record takes that lock
  // itself.
  auto history = fps_history(context);
  auto first = std::find_if(history.begin(), history.end(),
                            [&](const FpsRecord& r) { return r.series && r.series->id == *series.id; });
  if (first == history.end()) return fail("That series is not in the history.");
  if (first->game != game || first->label != label) return fail("A series measures one game under one label.");
  return {};
}

}  // namespace

Result<FpsRecord> fps_record(FpsContext& context, std::string_view game, std::uint32_t seconds, std::string_view label,
                             std::optional<FpsSeriesRun> series) {
  // Checks run from cheapest to costliest; none of them sets the running flag.
  if (!context.processes.is_elevated()) return fail("The FPS Test needs Velocis to run as administrator.");
  if (series) TRY(check_series_run(context, game, label, *series));
  // PresentMon would wait out the whole test for frames that never come.
  const std::string named(game);
  // Matching is by the executable name passed as `game`.
  if (running_among(context.processes, {&named, 1}).empty())
    return fail(named + " isn't running — start it and come back.");
  // exchange sets the flag and reports whether it was already set, so of two tests started
  // together only one goes on.
  if (context.running.exchange(true)) return fail("An FPS test is already running.");
  std::optional<FpsResult> result;
  std::vector<float> captured;
  {
    // Every TRY below returns early; the guard clears the flag on those paths too.
    RunningFlag clear{context.running};
    auto presentmon = TRY(locate_presentmon(context.environment, context.files));
    // PresentMon runs elevated and writes its log by path: never in a folder of the user, where
    // a link in the log's place would lead that write anywhere.
    auto log = join_path(TRY(context.files.admin_folder(capture_folder_name)), fps_log_file);
    auto frames = TRY(capture_frames(context.runner, context.files, presentmon, game, log, seconds));
    result = frame_stats(frames);
    // A longer capture is not kept: fps_frames_from_json would reject it, and then load_frames
    // would drop every test's frames.
    if (frames.size() <= fps_frames_limit) captured = std::move(frames);
  }
  FpsRecord record;
  record.at = static_cast<std::uint64_t>(context.environment.now());
  record.game = std::string(game);
  record.label = std::string(label);
  record.result = std::move(*result);

  std::lock_guard lock(context.history);
  // History is reloaded under the lock, so a delete or another save between capture and here is
  // not overwritten.
  auto history = load_fps_history(context.files, context.data_dir);
  // Two tests in the same second with as many frames (mod 1000) would share an id, and a delete
  // or a comparison by id would take both: the next free one is taken.
  record.id = fps_record_id(record.at, record.result.frames);
  // Example: two tests at the same second with 1234 and 2234 frames both start at id ...234, so
  // the second becomes ...235.
  while (std::any_of(history.begin(), history.end(), [&](const FpsRecord& r) { return r.id == record.id; }))
    ++record.id;
  // Run 1 of a new series takes the record's own id as the series id, which later runs then name.
  if (series) record.series = FpsSeries{series->id.value_or(record.id), series->run};
  history.insert(history.begin(), record);
  // Newest first, so the trim drops the oldest records; save_frames below drops their frames too.
  if (history.size() > FPS_HISTORY_LIMIT) history.resize(FPS_HISTORY_LIMIT);
  context.damaged_kept_as = TRY(save_fps_history(context.files, context.data_dir, history));
  // The record stands without its frames: an export then holds the chart's series.
  (void)save_frames(context.files, context.data_dir, history,
                    captured.empty() ? std::nullopt : std::optional(FpsFrames{record.id, std::move(captured)}));
  return record;
}

std::vector<FpsRecord> fps_history(FpsContext& context) {
  std::lock_guard lock(context.history);
  return load_fps_history(context.files, context.data_dir);
}

// FpsDelete::Test removes the record with this id; otherwise every record whose series id matches
// is removed, with their frames.
Result<void> fps_delete(FpsContext& context, std::uint64_t id, FpsDelete what) {
  std::lock_guard lock(context.history);
  auto history = load_fps_history(context.files, context.data_dir);
  std::erase_if(history, [&](const FpsRecord& r) {
    return what == FpsDelete::Test ? r.id == id : r.series && r.series->id == id;
  });
  TRY(save_fps_history(context.files, context.data_dir, history));
  (void)save_frames(context.files, context.data_dir, history);
  return {};
}

// Frames of a test not kept, or of a damaged frames file, come back as nullopt.
std::optional<std::vector<float>> fps_frames(FpsContext& context, std::uint64_t id) {
  std::lock_guard lock(context.history);
  for (auto& f : load_frames(context.files, context.data_dir))
    if (f.id == id) return std::move(f.frames_ms);
  return std::nullopt;
}

namespace {

// The shortest text that reads back as the same float, never in exponent form, as the page
// prints the JSON's figures (frame times lie in (0, 1000), shares in [0, 1]).
std::string number_text(float value) {
  char text[64];
  auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  // Fixed format never uses an exponent; a failed conversion writes "0".
  return error == std::errc() ? std::string(text, end) : std::string("0");
}

// Quotes are doubled inside a quoted field: a"b becomes "a""b".
std::string csv_quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// The test's end in UTC as digits: date ("20261213") and time ("080000") joined by `date_time`,
// with `date_sep` and `time_sep` inside each.
std::string utc_text(const FpsRecord& record, const char* date_sep, const char* date_time, const char* time_sep) {
  using namespace std::chrono;
  // record.at is read as seconds since the Unix epoch, split into the calendar day and the time
  // within it.
  const sys_seconds at{seconds(static_cast<std::int64_t>(record.at))};
  const auto day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss time{at - day};
  char text[64];
  std::snprintf(text, sizeof text, "%04d%s%02u%s%02u%s%02ld%s%02ld%s%02ld", static_cast<int>(date.year()), date_sep,
                static_cast<unsigned>(date.month()), date_sep, static_cast<unsigned>(date.day()), date_time,
                static_cast<long>(time.hours().count()), time_sep, static_cast<long>(time.minutes().count()), time_sep,
                static_cast<long>(time.seconds().count()));
  return text;
}

}  // namespace

std::string fps_csv(const FpsRecord& record, const std::optional<std::vector<float>>& frames) {
  const FpsResult& r = record.result;
  // Lines end in CRLF; a blank line separates the figures from the frame table.
  std::string out = "figure,value\r\n";
  auto figure = [&](std::string_view name, const std::string& value) {
    out.append(name).append(",").append(value).append("\r\n");
  };
  auto line = [&](std::size_t first, std::size_t last, float ms) {
    out += std::to_string(first) + "," + std::to_string(last) + "," + number_text(ms) + "\r\n";
  };
  figure("game", csv_quoted(record.game));
  figure("label", csv_quoted(record.label));
  figure("end_utc", utc_text(record, "-", "T", ":") + ".000Z");
  figure("frames", std::to_string(r.frames));
  figure("seconds", number_text(r.seconds));
  figure("avg_fps", number_text(r.avg_fps));
  figure("low1_fps", number_text(r.low1_fps));
  figure("low01_fps", number_text(r.low01_fps));
  // Stutter figures appear only when the record has them.
  if (r.stutters) {
    figure("stutters", std::to_string(r.stutters->count));
    figure("stutters_per_minute", number_text(r.stutters->per_minute));
    figure("stutter_time_share", number_text(r.stutters->time_share));
  }
  out += "\r\nfirst_frame,last_frame,frame_time_ms\r\n";
  if (frames) {
    // With raw frames each line covers one frame, first and last equal.
    for (std::size_t i = 0; i < frames->size(); ++i) line(i, i, (*frames)[i]);
  } else {
    const auto& times = r.frame_times;
    // Without raw frames the chart series is written, each point spanning the chunk frame_stats
    // reduced it from. The max guards against a frame count smaller than the series.
    const std::size_t count = std::max<std::size_t>(r.frames, times.size());
    const std::size_t stretch = std::max<std::size_t>(1, (count + 239) / 240);
    for (std::size_t i = 0; i < times.size(); ++i) {
      const std::size_t first = i * stretch;
      line(first, std::min(first + stretch, count) - 1, times[i]);
    }
  }
  return out;
}

std::string fps_csv_file_name(const FpsRecord& record) {
  std::string_view game = record.game;
  // The ".exe" ending is matched in any case and removed.
  if (game.size() >= 4 && unicode_lower(game.substr(game.size() - 4)) == ".exe") game.remove_suffix(4);
  // Each run of other characters (every byte of a non-ASCII one among them) becomes one "_".
  std::string name;
  bool in_run = false;
  for (char c : game) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (plain) name += c;
    // Example: "My Game!.exe" becomes "My_Game_": the space and the "!" each start a run that adds
    // one "_".
    if (!plain && !in_run) name += '_';
    in_run = !plain;
  }
  // A name with no plain characters falls back to "game".
  if (name.empty()) name = "game";
  return "velocis-fps-" + name + "-" + utc_text(record, "", "-", "") + ".csv";
}

Result<FpsExport> fps_export(FpsContext& context, std::uint64_t id) {
  // The record and its frames are read under two separate takes of the lock.
  auto history = fps_history(context);
  auto record = std::find_if(history.begin(), history.end(), [&](const FpsRecord& r) { return r.id == id; });
  if (record == history.end()) return fail("This test is no longer in the history.");
  // fps_frames may give nullopt, and fps_csv then writes the chart's series.
  return FpsExport{fps_csv_file_name(*record), fps_csv(*record, fps_frames(context, id))};
}

}  // namespace velocis
