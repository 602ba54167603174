// Map-backed stand-ins for the seams that the system, cleanup, startup and game rules read.
// A fault is injected by overriding one method.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/gpu_counters.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/system_info.h"
#include "tests/support/path_kept_folder.h"

namespace velocis::fakes {

// Converts the text to UTF-16 and writes each code unit low byte first, then two zero bytes as the
// terminator. For example, "A" becomes 41 00 00 00.
inline std::vector<std::uint8_t> utf16z(std::string_view text) {
  std::vector<std::uint8_t> out;
  for (char16_t c : utf8_to_utf16(text)) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}
// Both helpers store the same terminated UTF-16 bytes and differ only in the registry type they
// tag them with.
inline RawValue sz(std::string_view text) { return {reg_type::sz, utf16z(text)}; }
inline RawValue expand_sz(std::string_view text) { return {reg_type::expand_sz, utf16z(text)}; }
// The four bytes go low byte first, so 0x12345678 is stored as 78 56 34 12.
inline RawValue dword(std::uint32_t n) {
  return {reg_type::dword, {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16), std::uint8_t(n >> 24)}};
}
// Keeps the low `bytes` bytes of n, lowest first, under any numeric type. For example, n = 0x0102
// with bytes = 3 gives 02 01 00.
inline RawValue little_endian(std::uint32_t type, std::uint64_t n, std::size_t bytes) {
  RawValue raw{type, {}};
  for (std::size_t i = 0; i < bytes; ++i) raw.data.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  return raw;
}

// Keys in creation order; names compare without regard to ASCII case, as Windows' do.
class FakeRegistry : public Registry {
 public:
  // Creates every prefix that ends at a backslash or at the end of the path, parents before
  // children. So "A\B" adds "A" and then "A\B", and keys that already exist are kept where they
  // are. An empty path adds one key with an empty path.
  void add_key(Hive root, std::string_view path) {
    std::string at;
    for (std::size_t i = 0; i <= path.size(); ++i) {
      if (i < path.size() && path[i] != '\\') continue;
      at = std::string(path.substr(0, i));
      if (find(root, at) == nullptr) keys_.push_back({root, at, {}});
    }
  }
  // A value whose name matches without regard to case is replaced in place and keeps its first
  // spelling and position. Otherwise the value is appended. add_key runs first, so find cannot
  // return null here.
  void set(Hive root, std::string_view path, std::string_view name, RawValue value) {
    add_key(root, path);
    auto* key = find(root, path);
    for (auto& v : key->values)
      if (ascii_iequals(v.name, name)) {
        v.value = std::move(value);
        return;
      }
    key->values.push_back({std::string(name), std::move(value)});
  }

  // A missing key and a missing value both fail with file_not_found, so a caller cannot tell them
  // apart.
  OsResult<RawValue> query_value(Hive root, std::string_view path, std::string_view name) override {
    auto* key = find(root, path);
    if (key == nullptr) return os_fail(win_error::file_not_found);
    for (const auto& v : key->values)
      if (ascii_iequals(v.name, name)) return v.value;
    return os_fail(win_error::file_not_found);
  }
  // Never fails; the whole key chain is created on demand.
  OsResult<void> set_value(Hive root, std::string_view path, std::string_view name, const RawValue& value) override {
    set(root, path, name, value);
    return {};
  }
  // Only the first value that matches is erased. A missing key or value fails with file_not_found.
  OsResult<void> delete_value(Hive root, std::string_view path, std::string_view name) override {
    auto* key = find(root, path);
    if (key == nullptr) return os_fail(win_error::file_not_found);
    auto it = std::find_if(key->values.begin(), key->values.end(), [&](auto& v) { return ascii_iequals(v.name, name); });
    if (it == key->values.end()) return os_fail(win_error::file_not_found);
    key->values.erase(it);
    return {};
  }
  // Returns a copy of the values in the order they were first set.
  OsResult<std::vector<NamedRawValue>> enum_values(Hive root, std::string_view path) override {
    auto* key = find(root, path);
    if (key == nullptr) return os_fail(win_error::file_not_found);
    return key->values;
  }
  // Keys are stored flat, so children are found by a lowercased prefix. Only direct children are
  // returned: a remainder with no backslash. For "Software", "Software\A" yields "A", while
  // "Software\A\B" is skipped. Names keep their stored case and come in creation order.
  OsResult<std::vector<std::string>> enum_subkeys(Hive root, std::string_view path) override {
    if (find(root, path) == nullptr) return os_fail(win_error::file_not_found);
    std::vector<std::string> names;
    auto prefix = ascii_lower(path) + "\\";
    for (const auto& key : keys_) {
      auto lower = ascii_lower(key.path);
      if (key.root != root || !lower.starts_with(prefix)) continue;
      auto rest = std::string_view(key.path).substr(prefix.size());
      if (!rest.empty() && rest.find('\\') == std::string_view::npos) names.emplace_back(rest);
    }
    return names;
  }
  OsResult<std::uint32_t> count_values(Hive root, std::string_view path) override {
    auto* key = find(root, path);
    if (key == nullptr) return os_fail(win_error::file_not_found);
    return static_cast<std::uint32_t>(key->values.size());
  }

 private:
  // A key carries its whole path from the hive root, so the registry is a flat list and not a
  // tree.
  struct Key {
    Hive root;
    std::string path;
    std::vector<NamedRawValue> values;
  };
  // Linear scan comparing whole paths without regard to case. The returned pointer points into
  // keys_ and is valid only until keys_ grows, which is why set calls add_key before find.
  Key* find(Hive root, std::string_view path) {
    for (auto& key : keys_)
      if (key.root == root && ascii_iequals(key.path, path)) return &key;
    return nullptr;
  }
  std::vector<Key> keys_;
};

// Tests set the public fields directly; each override reads them as they stand at the time of the
// call.
class FakeEnvironment : public Environment {
 public:
  std::map<std::string, std::string> variables;
  // Setting this to nullopt makes temp_folder fail with file_not_found.
  std::optional<std::string> temp = "C:\\Users\\P\\AppData\\Local\\Temp";
  // now() returns this value unchanged; it never advances on its own.
  std::int64_t clock = 1'750'000'000;

  // Scans the whole map so that a name matches without regard to case, returning the first match
  // in key order.
  std::optional<std::string> variable(std::string_view name) override {
    for (const auto& [key, value] : variables)
      if (ascii_iequals(key, name)) return value;
    return std::nullopt;
  }
  // A folder with no entry fails with file_not_found.
  std::map<KnownFolder, std::string> known;
  OsResult<std::string> known_folder(KnownFolder folder) override {
    auto it = known.find(folder);
    if (it == known.end()) return os_fail(win_error::file_not_found);
    return it->second;
  }
  OsResult<std::string> temp_folder() override {
    if (!temp) return os_fail(win_error::file_not_found);
    return *temp;
  }
  OsResult<std::string> executable_path() override { return std::string("C:\\Velocis\\velocis.exe"); }
  std::int64_t now() override { return clock; }
};

// A tree of folders listed in the order entries were added; paths compare case-insensitively.
class FakeFiles : public FileSystem {
 public:
  // The initialisers set the directory flag and then the reparse-point flag, so a link to a folder
  // counts as a directory that list and open_folder refuse to enter.
  void folder(std::string_view path) { add(path, {true, false, 0, 0}); }
  // The text is keyed by the lowercased path as given, without trimming. read_file therefore
  // matches only the same spelling of separators, while attributes accepts either spelling. If the
  // path already exists, add keeps the old attributes, but the text is still replaced.
  void file(std::string_view path, std::uint64_t size = 0, std::string text = {}) {
    add(path, {false, false, size, 0});
    texts_[ascii_lower(path)] = std::move(text);
  }
  void link(std::string_view path, bool to_folder = true) { add(path, {to_folder, true, 0, 0}); }

  // The lookup is the same as in add: trailing separators are dropped, '/' becomes '\', and the
  // path is lowercased.
  OsResult<FileAttributes> attributes(std::string_view path) override {
    auto it = nodes_.find(ascii_lower(trimmed(path)));
    if (it == nodes_.end()) return os_fail(win_error::file_not_found);
    return it->second;
  }
  // Files, links and unknown paths fail with path_not_found. A known folder with no entries gives
  // an empty list, because operator[] inserts one. Entries come in the order they were added.
  OsResult<std::vector<DirEntry>> list(std::string_view folder) override {
    auto key = ascii_lower(trimmed(folder));
    auto node = nodes_.find(key);
    if (node == nodes_.end() || !node->second.directory || node->second.reparse_point)
      return os_fail(win_error::path_not_found);
    return children_[key];
  }
  OsResult<std::string> read_file(std::string_view path) override {
    auto it = texts_.find(ascii_lower(path));
    if (it == texts_.end()) return os_fail(win_error::file_not_found);
    return it->second;
  }
  // Every change is refused with access_denied, so the tree changes only through folder, file and
  // link.
  OsResult<void> write_file(std::string_view, std::string_view) override { return os_fail(win_error::access_denied); }
  OsResult<void> rename_over(std::string_view, std::string_view) override { return os_fail(win_error::access_denied); }
  OsResult<void> delete_file(std::string_view) override { return os_fail(win_error::access_denied); }
  OsResult<void> create_directories(std::string_view) override { return os_fail(win_error::access_denied); }
  OsResult<std::unique_ptr<KeptFolder>> open_kept_folder(std::string_view path) override {
    return velocis::testing::path_kept_folder(*this, path);
  }
  Result<std::string> admin_folder(std::string_view name) override { return velocis::testing::fake_admin_folder(name); }
  // Lists through the tree; deletes nothing, like delete_file.
  OsResult<std::unique_ptr<OpenFolder>> open_folder(std::string_view anchor, std::string_view below) override {
    // The anchor itself is not checked. Each part of `below` must exist and be a folder that is
    // not a link, or the call fails. For example, anchor "C:\x" with below "a/b" checks "C:\x\a"
    // and then "C:\x\a\b". An empty `below` opens the anchor.
    auto folder = std::make_unique<Folder>(*this, trimmed(anchor));
    std::string path = folder->path;
    for (auto& part : split(below)) {
      auto attributes = TRY(this->attributes(path + "\\" + part));
      if (!attributes.directory || attributes.reparse_point) return os_fail(win_error::path_not_found);
      path += "\\" + part;
    }
    folder->path = path;
    return folder;
  }
  // A file's version strings; a file without them has no version resource.
  void version(std::string_view path, ProgramVersionInfo info) { versions_[ascii_lower(trimmed(path))] = std::move(info); }
  // A missing file fails with the error from attributes. An existing file with no recorded version
  // fails with code 1813 instead.
  OsResult<ProgramVersionInfo> version_info(std::string_view path) override {
    TRY(attributes(path));
    auto it = versions_.find(ascii_lower(trimmed(path)));
    if (it == versions_.end()) return os_fail(1813);
    return it->second;
  }

 private:
  std::map<std::string, ProgramVersionInfo> versions_;
  // Holds a reference to its FakeFiles, which must outlive it. open passes this folder's path as
  // the anchor, so each nested open checks every part again.
  struct Folder : OpenFolder {
    Folder(FakeFiles& files, std::string path) : files(files), path(std::move(path)) {}
    OsResult<std::vector<DirEntry>> list() override { return files.list(path); }
    OsResult<std::unique_ptr<OpenFolder>> open(std::string_view name) override {
      return files.open_folder(path, name);
    }
    OsResult<void> delete_file(std::string_view) override { return os_fail(win_error::access_denied); }
    FakeFiles& files;
    std::string path;
  };
  // Both separators split, and empty parts are dropped; the appended backslash flushes the last
  // part. For example, "a//b/" gives {"a", "b"}.
  static std::vector<std::string> split(std::string_view path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : std::string(path) + "\\") {
      if (c != '\\' && c != '/') {
        part += c;
      } else if (!part.empty()) {
        parts.push_back(std::exchange(part, {}));
      }
    }
    return parts;
  }
  // Trailing separators are stripped only while the path is longer than three characters, so a
  // drive root like "C:\" keeps its backslash. "C:/x/" becomes "C:\x".
  static std::string trimmed(std::string_view path) {
    std::string out(path);
    while (out.size() > 3 && (out.back() == '\\' || out.back() == '/')) out.pop_back();
    for (auto& c : out)
      if (c == '/') c = '\\';
    return out;
  }
  // Missing parents are created first as folders, one level at a time, down to a drive root (cut
  // of 2 or less). The root itself is never made a node. For "C:\a\b", the entry "a" is listed
  // under "c:\" and "b" under "c:\a". A path added a second time keeps its first attributes and
  // its place in the listing.
  void add(std::string_view path, FileAttributes attributes) {
    auto full = trimmed(path);
    auto cut = full.find_last_of('\\');
    if (cut != std::string::npos && cut > 2) {
      auto parent = full.substr(0, cut);
      if (!nodes_.contains(ascii_lower(parent))) folder(parent);
    }
    auto key = ascii_lower(full);
    if (nodes_.contains(key)) return;
    nodes_[key] = attributes;
    if (cut != std::string::npos) children_[ascii_lower(full.substr(0, cut > 2 ? cut : 3))].push_back(
        {full.substr(cut + 1), attributes});
  }
  // nodes_ and children_ are keyed by lowercased, trimmed paths. texts_ is keyed by the lowercased
  // path exactly as passed to file.
  std::map<std::string, FileAttributes> nodes_;
  std::map<std::string, std::vector<DirEntry>> children_;
  std::map<std::string, std::string> texts_;
};

// Each refresh_cpu takes the next reading of `cpu_readings` (the last one repeats).
class FakeSampler : public SystemSampler {
 public:
  // Starts with a single reading of 0, so every refresh reports 0 until a test sets readings.
  std::vector<float> cpu_readings = {0};
  std::uint64_t total = 0, available = 0;
  std::vector<std::string> brands;
  std::uint64_t cores = 0;
  std::vector<ProcessLoad> process_list;
  // These count calls so that tests can check how often each refresh ran. Only refresh_cpu changes
  // what is reported.
  int cpu_refreshes = 0, memory_refreshes = 0, process_refreshes = 0;
  float cpu = 0;

  // The refresh count picks the reading, capped at the last index. With readings {10, 50},
  // successive refreshes report 10, 50, 50.
  void refresh_cpu() override {
    auto at = std::min<std::size_t>(static_cast<std::size_t>(cpu_refreshes), cpu_readings.size() - 1);
    cpu = cpu_readings[at];
    ++cpu_refreshes;
  }
  // Memory and process figures come straight from the fields, whether or not a refresh ran.
  void refresh_memory() override { ++memory_refreshes; }
  void refresh_processes() override { ++process_refreshes; }
  float cpu_usage_pct() override { return cpu; }
  std::uint64_t total_memory() override { return total; }
  std::uint64_t available_memory() override { return available; }
  std::vector<std::string> logical_processor_brands() override { return brands; }
  std::uint64_t physical_cores() override { return cores; }
  std::vector<ProcessLoad> processes() override { return process_list; }
};

// Passes every call to a sampler that the fake system keeps, so that tests can read its
// counts after the code under test has dropped its handle.
class SamplerHandle : public SystemSampler {
 public:
  // Holds only a reference. FakeSystemInfo keeps the target alive in samplers_ for as long as
  // FakeSystemInfo itself lives.
  explicit SamplerHandle(FakeSampler& target) : target_(target) {}
  void refresh_cpu() override { target_.refresh_cpu(); }
  void refresh_memory() override { target_.refresh_memory(); }
  void refresh_processes() override { target_.refresh_processes(); }
  float cpu_usage_pct() override { return target_.cpu_usage_pct(); }
  std::uint64_t total_memory() override { return target_.total_memory(); }
  std::uint64_t available_memory() override { return target_.available_memory(); }
  std::vector<std::string> logical_processor_brands() override { return target_.logical_processor_brands(); }
  std::uint64_t physical_cores() override { return target_.physical_cores(); }
  std::vector<ProcessLoad> processes() override { return target_.processes(); }

 private:
  FakeSampler& target_;
};

// Hands out copies of one configured sampler and keeps every one, `last` the newest.
class FakeSystemInfo : public SystemInfo {
 public:
  FakeSampler config;
  FakeSampler* last = nullptr;
  int created = 0;
  // Each call copies config as it is at that moment, including its counters, so later edits to
  // config affect only later samplers. unique_ptr keeps every copy's address stable as samplers_
  // grows, so `last` and the handles stay valid.
  std::unique_ptr<SystemSampler> new_sampler() override {
    ++created;
    samplers_.push_back(std::make_unique<FakeSampler>(config));
    last = samplers_.back().get();
    return std::make_unique<SamplerHandle>(*last);
  }

 private:
  std::vector<std::unique_ptr<FakeSampler>> samplers_;
};

class FakeQuery : public CounterQuery {
 public:
  std::vector<CounterItem> items;
  bool collect_fails = false, read_fails = false;
  int collections = 0;
  // The count goes up even when the call then fails.
  OsResult<void> collect() override {
    ++collections;
    if (collect_fails) return os_fail(0xC0000BBAu);
    return {};
  }
  OsResult<std::vector<CounterItem>> formatted_array() override {
    if (read_fails) return os_fail(0xC0000BBCu);
    return items;
  }
};

class FakeCounters : public GpuCounters {
 public:
  // The first open_query moves this query out and leaves null, so a second call fails unless a
  // test installs a new query. To inspect the query later, keep a raw pointer to it before
  // opening.
  std::unique_ptr<FakeQuery> query = std::make_unique<FakeQuery>();
  std::string asked;
  OsResult<std::unique_ptr<CounterQuery>> open_query(std::string_view path) override {
    // The path is recorded before the null check, so it is kept even when the open fails.
    asked = std::string(path);
    if (!query) return os_fail(0xC0000BB8u);
    return std::unique_ptr<CounterQuery>(std::move(query));
  }
};

class FakeProcesses : public Processes {
 public:
  std::vector<RunningProcess> list;
  bool elevated = true;
  int snapshots = 0;
  // Each call counts and returns a copy of `list`. The other overrides report that no process runs
  // or can be opened, and the timer calls do nothing.
  std::vector<RunningProcess> snapshot() override {
    ++snapshots;
    return list;
  }
  bool is_running(std::uint32_t) override { return false; }
  OsResult<std::unique_ptr<OpenedProcess>> open_process(std::uint32_t) override { return os_fail(87); }
  PriorityOutcome set_priority_class(std::uint32_t, std::uint32_t) override { return PriorityOutcome::OpenFailed; }
  bool is_elevated() override { return elevated; }
  bool keep_timer_requests_when_hidden() override { return false; }
  void begin_timer_period(std::uint32_t) override {}
  void end_timer_period(std::uint32_t) override {}
};

}  // namespace velocis::fakes
