#include "engine/presentmon.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>

#include "base/paths.h"
#include "engine/store.h"
#include "base/text.h"

namespace velocis {

namespace {

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// White space at either end; the common all-ASCII field costs two comparisons.
std::string_view trim(std::string_view field) {
  auto maybe_blank = [](unsigned char c) { return c <= 0x20 || c >= 0x80; };
  if (field.empty() || (!maybe_blank(field.front()) && !maybe_blank(field.back()))) return field;
  return trim_unicode_whitespace(field);
}

// Optional sign, digits with an optional point, optional exponent; nothing else around it.
std::optional<float> parse_float(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  float value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Lines end at a line feed, a carriage return before it removed; a last line without one
// still counts, and there is no empty line after a final line feed.
class Lines {
 public:
  explicit Lines(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}
  bool next(std::string_view& line) {
    if (at_ == end_) return false;
    auto* feed = static_cast<const char*>(std::memchr(at_, '\n', static_cast<std::size_t>(end_ - at_)));
    const char* stop = feed != nullptr ? feed : end_;
    line = std::string_view(at_, static_cast<std::size_t>(stop - at_));
    if (feed != nullptr && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    at_ = feed != nullptr ? feed + 1 : end_;
    return true;
  }

 private:
  const char* at_;
  const char* end_;
};

struct Columns {
  std::size_t application, swap_chain, between_presents, last;
};

std::optional<Columns> find_columns(std::string_view header) {
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::size_t found[3] = {none, none, none};
  constexpr std::string_view names[3] = {"Application", "SwapChainAddress", "MsBetweenPresents"};
  std::size_t index = 0;
  while (true) {
    auto comma = header.find(',');
    auto field = trim(header.substr(0, comma));
    for (int i = 0; i < 3; ++i)
      if (found[i] == none && ascii_iequals(field, names[i])) found[i] = index;
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
    ++index;
  }
  if (found[0] == none || found[1] == none || found[2] == none) return std::nullopt;
  return Columns{found[0], found[1], found[2], std::max({found[0], found[1], found[2]})};
}

}  // namespace

Result<std::string> locate_presentmon(Environment& env, FileSystem& files) {
  auto exe = env.executable_path();
  if (!exe) return fail(exe.error());
  auto path = join_path(parent_path(*exe), "presentmon.exe");
  if (!files.attributes(path)) return fail("PresentMon is missing from the Velocis folder. Reinstall Velocis.");
  return path;
}

std::vector<std::string> presentmon_arguments(std::string_view process_name, std::string_view log_path,
                                              std::uint32_t seconds) {
  return {"--process_name",
          std::string(process_name),
          "--output_file",
          std::string(log_path),
          "--timed",
          std::to_string(std::clamp<std::uint32_t>(seconds, 5, 300)),
          "--terminate_after_timed",
          "--v1_metrics",
          "--no_console_stats",
          "--stop_existing_session",
          "--session_name",
          std::string(presentmon_session)};
}

Result<std::vector<float>> read_frame_log(std::string_view text, std::string_view process_name) {
  // PresentMon opens its log as UTF-8 text, so the file starts with a byte-order mark.
  if (text.starts_with(utf8_bom)) text.remove_prefix(utf8_bom.size());
  Lines lines(text);
  std::string_view line;
  if (!lines.next(line)) return fail(std::string(no_frames_text));
  auto columns = find_columns(line);
  if (!columns) return fail(std::string(no_frames_text));

  std::unordered_map<std::string_view, std::vector<float>> chains;
  // Consecutive frames mostly share a swap chain: look its list up once per run of them.
  std::string_view last_chain;
  std::vector<float>* last_list = nullptr;
  while (lines.next(line)) {
    std::string_view application, swap_chain, between;
    bool complete = false;
    std::size_t index = 0;
    const char* field = line.data();
    const char* end = line.data() + line.size();
    while (true) {
      auto* comma = static_cast<const char*>(std::memchr(field, ',', static_cast<std::size_t>(end - field)));
      const char* stop = comma != nullptr ? comma : end;
      std::string_view value(field, static_cast<std::size_t>(stop - field));
      if (index == columns->application) application = value;
      if (index == columns->swap_chain) swap_chain = value;
      if (index == columns->between_presents) between = value;
      if (index == columns->last) {
        complete = true;
        break;
      }
      if (comma == nullptr) break;
      field = comma + 1;
      ++index;
    }
    if (!complete || !ascii_iequals(trim(application), process_name)) continue;
    auto ms = parse_float(trim(between));
    if (!ms || !(*ms > 0.0f && *ms < 1000.0f)) continue;
    if (last_list == nullptr || swap_chain != last_chain) {
      last_chain = swap_chain;
      last_list = &chains[swap_chain];
    }
    last_list->push_back(*ms);
  }

  std::vector<float>* busiest = nullptr;
  for (auto& [chain, times] : chains)
    if (busiest == nullptr || times.size() > busiest->size()) busiest = &times;
  if (busiest == nullptr || busiest->size() < 10) return fail(std::string(no_frames_text));
  return std::move(*busiest);
}

Result<std::vector<float>> capture_frames(CommandRunner& runner, FileSystem& files, std::string_view presentmon,
                                          std::string_view process_name, std::string_view log_path,
                                          std::uint32_t seconds) {
  // Only ASCII letters lower-case to "exe", so the ASCII test is the Unicode one. A NUL would
  // end PresentMon's command line there, and with it "--timed".
  constexpr std::string_view refused("\\/\"\0", 4);
  if (!ends_with_ascii_icase(process_name, ".exe") || process_name.find_first_of(refused) != std::string_view::npos)
    return fail("not an exe name");
  (void)files.delete_file(log_path);  // a stale log must never be read as this capture's
  auto run = runner.run(presentmon, presentmon_arguments(process_name, log_path, seconds));
  if (!run) return std::unexpected(run.error());
  auto text = read_text_file(files, log_path);
  if (!text || !*text)
    return fail("PresentMon wrote no data (" + std::string(trim_unicode_whitespace(run->stderr_text)) +
                "). Is the game running?");
  return read_frame_log(**text, process_name);
}

}  // namespace velocis
