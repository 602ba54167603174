/*
 * Two map-backed registries, a memory file system and a scripted runner stand in for the real
 * seams, and the two decorators wrap any RegistryAccess or FileSystem to inject failures by call
 * count. Counts live in each decorator and never reset, so one instance stages one fault scenario.
 * FailingFiles and MemoryFiles both hand out kept folders built by path_kept_folder over
 * themselves. Because of that, a kept folder's create, write and rename steps pass back through
 * the object's own write_file and rename_over, where FailingFiles counts them. A fault test can
 * stack FailingFiles over MemoryFiles and FailingWrites over FakeRegistryAccess.
 */
#pragma once

// Substitutes for the seams of the tweak engine: map-backed registries, a scripted command
// runner, and decorators that fail the k-th registry write or file operation (the fault layer
// that crash and fault tests build on).

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/registry.h"
#include "engine/runner.h"
#include "base/text.h"
#include "tests/support/path_kept_folder.h"
#include "platform/file_system.h"
#include "platform/registry.h"

namespace velocis::testing {

// The raw registry as a map: keys exist or not, values keep their type and bytes, names match
// without regard to ASCII case, enumeration is in creation order.
class FakeRawRegistry : public Registry {
 public:
  using Key = std::pair<Hive, std::string>;

  // The key chain is created first. A name matching without regard to case is replaced in place,
  // keeping its first spelling, and a new name is appended.
  void put(Hive root, std::string_view path, std::string_view name, RawValue value) {
    create_key(root, path);
    auto& values = keys_[key(root, path)];
    for (auto& v : values)
      if (ascii_iequals(v.name, name)) {
        v.value = std::move(value);
        return;
      }
    values.push_back({std::string(name), std::move(value)});
  }
  // The path is lowered by key(), so lookups ignore ASCII case.
  bool has_key(Hive root, std::string_view path) const { return keys_.contains(key(root, path)); }
  // A missing key and a missing value both give nullopt.
  std::optional<RawValue> get(Hive root, std::string_view path, std::string_view name) const {
    auto it = keys_.find(key(root, path));
    if (it == keys_.end()) return std::nullopt;
    for (const auto& v : it->second)
      if (ascii_iequals(v.name, name)) return v.value;
    return std::nullopt;
  }

  // The key check only repeats what get already covers; both cases answer file_not_found.
  OsResult<RawValue> query_value(Hive root, std::string_view path, std::string_view name) override {
    if (!has_key(root, path)) return os_fail(win_error::file_not_found);
    auto value = get(root, path, name);
    if (!value) return os_fail(win_error::file_not_found);
    return *value;
  }
  // put creates any missing keys, so this never fails.
  OsResult<void> set_value(Hive root, std::string_view path, std::string_view name, const RawValue& value) override {
    put(root, path, name, value);
    return {};
  }
  // Only the first name match is erased. The key itself stays even when it becomes empty.
  OsResult<void> delete_value(Hive root, std::string_view path, std::string_view name) override {
    auto it = keys_.find(key(root, path));
    if (it == keys_.end()) return os_fail(win_error::file_not_found);
    auto& values = it->second;
    for (auto v = values.begin(); v != values.end(); ++v)
      if (ascii_iequals(v->name, name)) {
        values.erase(v);
        return {};
      }
    return os_fail(win_error::file_not_found);
  }
  // This returns a copy of the values in insertion order.
  OsResult<std::vector<NamedRawValue>> enum_values(Hive root, std::string_view path) override {
    auto it = keys_.find(key(root, path));
    if (it == keys_.end()) return os_fail(win_error::file_not_found);
    return it->second;
  }
  // This is always empty, even when deeper keys were created by create_key.
  OsResult<std::vector<std::string>> enum_subkeys(Hive, std::string_view) override { return std::vector<std::string>{}; }
  // Errors from enum_values, such as a missing key, pass straight on through TRY.
  OsResult<std::uint32_t> count_values(Hive root, std::string_view path) override {
    auto values = TRY(enum_values(root, path));
    return static_cast<std::uint32_t>(values.size());
  }

 private:
  // The map is ordered by the lower-cased path, so case-different spellings share one entry.
  static Key key(Hive root, std::string_view path) { return {root, ascii_lower(path)}; }
  // Each backslash position cuts a parent prefix. For example, "A\B\C" creates "a", "a\b" and then
  // "a\b\c". A leading backslash makes an empty-path key. try_emplace leaves the values of
  // existing keys untouched.
  void create_key(Hive root, std::string_view path) {
    // Every parent exists too, as RegCreateKeyExW leaves them.
    for (std::size_t at = 0; (at = path.find('\\', at)) != std::string_view::npos; ++at)
      keys_.try_emplace(key(root, path.substr(0, at)));
    keys_.try_emplace(key(root, path));
  }
  std::map<Key, std::vector<NamedRawValue>> keys_;
};

// RegistryAccess as a map of typed values; every write is logged. Fault by overriding a method.
class FakeRegistryAccess : public RegistryAccess {
 public:
  using Place = std::tuple<Hive, std::string, std::string>;

  // Unlike the raw fake, this tracks no keys, only values.
  void put(Hive hive, std::string_view path, std::string_view name, RegValue value) {
    values_[place(hive, path, name)] = std::move(value);
  }
  // An absent value comes back as RegValue::Missing.
  RegValue get(Hive hive, std::string_view path, std::string_view name) const {
    auto it = values_.find(place(hive, path, name));
    return it == values_.end() ? RegValue(RegValue::Missing{}) : it->second;
  }
  const std::map<Place, RegValue>& all() const { return values_; }

  // A read is logged with an empty value and never fails.
  Result<RegValue> read_value(Hive hive, std::string_view path, std::string_view name) override {
    reads.push_back({hive, std::string(path), std::string(name), {}});
    return get(hive, path, name);
  }
  // Writing Missing deletes the value. Every write is logged first, including deletions.
  Result<void> write_value(Hive hive, std::string_view path, std::string_view name, const RegValue& value) override {
    writes.push_back({hive, std::string(path), std::string(name), value});
    if (value.is_missing())
      values_.erase(place(hive, path, name));
    else
      values_[place(hive, path, name)] = value;
    return {};
  }
  // Results come sorted by lower-cased name, and the names come back lower-cased.
  Result<std::vector<NamedValue>> list_values(Hive hive, std::string_view path) override {
    std::vector<NamedValue> out;
    for (const auto& [where, value] : values_)
      if (std::get<0>(where) == hive && std::get<1>(where) == ascii_lower(path)) out.push_back({std::get<2>(where), value});
    return out;
  }

  std::vector<RegChange> reads;
  std::vector<RegChange> writes;

 private:
  // Lowering path and name makes lookups ignore ASCII case.
  static Place place(Hive hive, std::string_view path, std::string_view name) {
    return {hive, ascii_lower(path), ascii_lower(name)};
  }
  std::map<Place, RegValue> values_;
};

// Passes everything to another RegistryAccess, except that write number k (from 1) fails.
class FailingWrites : public RegistryAccess {
 public:
  // fail_at counts from 1.
  FailingWrites(RegistryAccess& inner, std::size_t fail_at, std::string error = "Access is denied. (os error 5)")
      : inner_(inner), fail_at_(fail_at), error_(std::move(error)) {}
  Result<RegValue> read_value(Hive h, std::string_view p, std::string_view n) override { return inner_.read_value(h, p, n); }
  // The count rises before the comparison, so fail_at = 1 fails the first write. The failed write
  // never reaches inner_, and the count never resets, so exactly one write fails. Reads and
  // listings are not counted.
  Result<void> write_value(Hive h, std::string_view p, std::string_view n, const RegValue& v) override {
    if (++count_ == fail_at_) return fail(error_);
    return inner_.write_value(h, p, n, v);
  }
  Result<std::vector<NamedValue>> list_values(Hive h, std::string_view p) override { return inner_.list_values(h, p); }

 private:
  RegistryAccess& inner_;
  std::size_t fail_at_;
  std::string error_;
  std::size_t count_ = 0;
};

// File operations counted across one FileSystem: the k-th call (from 1) of the chosen kind
// fails with the code, and the `times` - 1 calls after it too; every other call goes through.
class FailingFiles : public FileSystem {
 public:
  // Any counts writes, renames and directory creations together in one sequence.
  enum class Op { CreateDirectories, Write, Rename, Any };
  FailingFiles(FileSystem& inner, Op op, std::size_t fail_at, std::uint32_t code = win_error::access_denied,
               std::size_t times = 1)
      : inner_(inner), op_(op), fail_at_(fail_at), code_(code), times_(times) {}

  OsResult<FileAttributes> attributes(std::string_view p) override { return inner_.attributes(p); }
  OsResult<std::vector<DirEntry>> list(std::string_view f) override { return inner_.list(f); }
  OsResult<std::string> read_file(std::string_view p) override { return inner_.read_file(p); }
  OsResult<void> write_file(std::string_view p, std::string_view b) override {
    if (hit(Op::Write)) return os_fail(code_);
    return inner_.write_file(p, b);
  }
  OsResult<void> rename_over(std::string_view from, std::string_view to) override {
    if (hit(Op::Rename)) return os_fail(code_);
    return inner_.rename_over(from, to);
  }
  OsResult<void> delete_file(std::string_view p) override { return inner_.delete_file(p); }
  OsResult<void> create_directories(std::string_view p) override {
    if (hit(Op::CreateDirectories)) return os_fail(code_);
    return inner_.create_directories(p);
  }
  // The folder comes straight from inner_, so what is done through it is neither counted nor
  // failed here.
  OsResult<std::unique_ptr<OpenFolder>> open_folder(std::string_view anchor, std::string_view below) override {
    return inner_.open_folder(anchor, below);
  }
  // The kept folder is built over this decorator, so its create_new writes and rename_over calls
  // go through hit(). Its removals use delete_file, which is never counted.
  OsResult<std::unique_ptr<KeptFolder>> open_kept_folder(std::string_view path) override {
    return path_kept_folder(*this, path);
  }
  Result<std::string> admin_folder(std::string_view name) override { return inner_.admin_folder(name); }
  OsResult<ProgramVersionInfo> version_info(std::string_view p) override { return inner_.version_info(p); }
  // This counts only calls of the chosen kind, including the ones that failed.
  std::size_t calls() const { return count_; }

 private:
  // Calls of other kinds leave the count alone. For example, with fail_at = 3 and times = 2, the
  // matching calls 3 and 4 fail and call 5 passes.
  bool hit(Op op) {
    if (op_ != Op::Any && op_ != op) return false;
    ++count_;
    return count_ >= fail_at_ && count_ < fail_at_ + times_;
  }
  FileSystem& inner_;
  Op op_;
  std::size_t fail_at_;
  std::uint32_t code_;
  std::size_t times_;
  std::size_t count_ = 0;
};

// Files in memory: enough for stores that read, write and rename whole files.
class MemoryFiles : public FileSystem {
 public:
  // Only the lower-cased path is kept, so a file's original spelling is lost.
  std::map<std::string, std::string> files;  // by lower-cased path

  // Only stored files exist; folders never do. The attributes are built from the length of the
  // stored bytes.
  OsResult<FileAttributes> attributes(std::string_view p) override {
    auto it = files.find(ascii_lower(p));
    if (it == files.end()) return os_fail(win_error::file_not_found);
    return FileAttributes{false, false, it->second.size(), 0};
  }
  // Listing always succeeds with no entries.
  OsResult<std::vector<DirEntry>> list(std::string_view) override { return std::vector<DirEntry>{}; }
  OsResult<std::string> read_file(std::string_view p) override {
    auto it = files.find(ascii_lower(p));
    if (it == files.end()) return os_fail(win_error::file_not_found);
    return it->second;
  }
  // A write creates or replaces the file; no parent folder needs to exist.
  OsResult<void> write_file(std::string_view p, std::string_view b) override {
    files[ascii_lower(p)] = std::string(b);
    return {};
  }
  // A missing source fails with file_not_found. An existing target is overwritten.
  OsResult<void> rename_over(std::string_view from, std::string_view to) override {
    auto it = files.find(ascii_lower(from));
    if (it == files.end()) return os_fail(win_error::file_not_found);
    files[ascii_lower(to)] = std::move(it->second);
    files.erase(ascii_lower(from));
    return {};
  }
  OsResult<void> delete_file(std::string_view p) override {
    if (files.erase(ascii_lower(p)) == 0) return os_fail(win_error::file_not_found);
    return {};
  }
  // This does nothing and always succeeds, since folders are not modelled.
  OsResult<void> create_directories(std::string_view) override { return {}; }
  // Every folder open fails with path_not_found.
  OsResult<std::unique_ptr<OpenFolder>> open_folder(std::string_view, std::string_view) override {
    return os_fail(win_error::path_not_found);
  }
  OsResult<std::unique_ptr<KeptFolder>> open_kept_folder(std::string_view path) override {
    return path_kept_folder(*this, path);
  }
  Result<std::string> admin_folder(std::string_view name) override { return fake_admin_folder(name); }
  // A stored file fails with a different code from a missing one, so callers can tell the two
  // apart.
  OsResult<ProgramVersionInfo> version_info(std::string_view p) override {
    return os_fail(files.contains(ascii_lower(p)) ? 1813 : win_error::file_not_found);
  }
};

// Records every call and answers from a function of (program, args).
class ScriptedRunner : public CommandRunner {
 public:
  using Script = std::function<Result<RunOutput>(std::string_view, const std::vector<std::string>&)>;
  // Without a script, every run succeeds with an empty RunOutput.
  explicit ScriptedRunner(Script script = {}) : script_(std::move(script)) {}
  // The call is recorded before the script runs, so runs the script fails are still in `calls` and
  // `programs`.
  Result<RunOutput> run(std::string_view program, std::span<const std::string> args) override {
    std::vector<std::string> list(args.begin(), args.end());
    calls.push_back(list);
    programs.emplace_back(program);
    if (!script_) return RunOutput{};
    return script_(program, list);
  }
  std::vector<std::vector<std::string>> calls;
  std::vector<std::string> programs;

 private:
  Script script_;
};

}  // namespace velocis::testing
