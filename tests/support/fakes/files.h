// The one in-memory file system of the tests: a tree of folders, files with their bytes, and
// links, listed in the order entries were made; paths compare without regard to ASCII case
// and either slash separates. Writes make missing folders on the way, as the stores expect of
// a data folder that exists. Faults come from the decorators in faults.h, or by overriding a
// method.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/file_system.h"
#include "tests/support/path_kept_folder.h"

namespace velocis::fakes {

class FakeFiles : public FileSystem {
 public:
  // Paths whose writes and renames onto them fail with access denied.
  std::set<std::string> refuse_write;

  void folder(std::string_view path) {
    std::lock_guard lock(mutex_);
    add(path, {true, false, 0, 0}, {});
  }
  // A file as a listing shows it: its size need not be its text's.
  void file(std::string_view path, std::uint64_t size = 0, std::string text = {}) {
    std::lock_guard lock(mutex_);
    add(path, {false, false, size, 0}, std::move(text));
  }
  // A file holding `bytes` (replaced if it exists).
  void put(std::string_view path, std::string_view bytes) {
    std::lock_guard lock(mutex_);
    add(path, {false, false, bytes.size(), 0}, std::string(bytes));
  }
  void link(std::string_view path, bool to_folder = true) {
    std::lock_guard lock(mutex_);
    add(path, {to_folder, true, 0, 0}, {});
  }
  // A file's version strings; a file without them has no version resource.
  void version(std::string_view path, ProgramVersionInfo info) {
    std::lock_guard lock(mutex_);
    versions_[key(path)] = std::move(info);
  }

  std::optional<std::string> text(std::string_view path) const {
    std::lock_guard lock(mutex_);
    auto it = nodes_.find(key(path));
    if (it == nodes_.end() || it->second.attributes.directory) return std::nullopt;
    return it->second.text;
  }
  bool exists(std::string_view path) const {
    std::lock_guard lock(mutex_);
    return nodes_.contains(key(path));
  }
  void remove(std::string_view path) {
    std::lock_guard lock(mutex_);
    erase_tree(key(path));
  }

  OsResult<FileAttributes> attributes(std::string_view path) override {
    std::lock_guard lock(mutex_);
    auto it = nodes_.find(key(path));
    if (it == nodes_.end()) return os_fail(win_error::file_not_found);
    return it->second.attributes;
  }
  OsResult<std::vector<DirEntry>> list(std::string_view folder) override {
    std::lock_guard lock(mutex_);
    auto it = nodes_.find(key(folder));
    if (it == nodes_.end() || !it->second.attributes.directory || it->second.attributes.reparse_point)
      return os_fail(win_error::path_not_found);
    std::vector<const Node*> children;
    for (const auto& [at, node] : nodes_)
      if (node.parent == it->first) children.push_back(&node);
    std::sort(children.begin(), children.end(), [](const Node* a, const Node* b) { return a->order < b->order; });
    std::vector<DirEntry> entries;
    for (const Node* child : children) entries.push_back({child->name, child->attributes});
    return entries;
  }
  OsResult<std::string> read_file(std::string_view path) override {
    std::lock_guard lock(mutex_);
    auto it = nodes_.find(key(path));
    if (it == nodes_.end()) return os_fail(win_error::file_not_found);
    if (it->second.attributes.directory) return os_fail(win_error::access_denied);
    return it->second.text;
  }
  OsResult<void> write_file(std::string_view path, std::string_view bytes) override {
    std::lock_guard lock(mutex_);
    if (refused(path)) return os_fail(win_error::access_denied);
    if (auto it = nodes_.find(key(path)); it != nodes_.end() && it->second.attributes.directory)
      return os_fail(win_error::access_denied);
    put(path, bytes);
    return {};
  }
  OsResult<void> rename_over(std::string_view from, std::string_view to) override {
    std::lock_guard lock(mutex_);
    if (refused(to)) return os_fail(win_error::access_denied);
    auto it = nodes_.find(key(from));
    if (it == nodes_.end()) return os_fail(win_error::file_not_found);
    if (it->second.attributes.directory) return os_fail(win_error::access_denied);
    Node moved = std::move(it->second);
    nodes_.erase(it);
    if (auto target = nodes_.find(key(to)); target != nodes_.end() && target->second.attributes.directory)
      return os_fail(win_error::access_denied);
    add(to, moved.attributes, std::move(moved.text));
    return {};
  }
  OsResult<void> delete_file(std::string_view path) override {
    std::lock_guard lock(mutex_);
    auto it = nodes_.find(key(path));
    if (it == nodes_.end()) return os_fail(win_error::file_not_found);
    if (it->second.attributes.directory && !it->second.attributes.reparse_point)
      return os_fail(win_error::access_denied);
    nodes_.erase(it);
    return {};
  }
  OsResult<void> create_directories(std::string_view path) override {
    std::lock_guard lock(mutex_);
    if (auto it = nodes_.find(key(path)); it != nodes_.end() && !it->second.attributes.directory)
      return os_fail(183);  // ERROR_ALREADY_EXISTS
    folder(path);
    return {};
  }
  OsResult<std::unique_ptr<KeptFolder>> open_kept_folder(std::string_view path) override {
    std::lock_guard lock(mutex_);
    return velocis::testing::path_kept_folder(*this, path);
  }
  Result<std::string> admin_folder(std::string_view name) override { return velocis::testing::fake_admin_folder(name); }
  // The walk of cleanup: folders below the anchor that are no links. A missing anchor shows
  // when the folder is listed.
  OsResult<std::unique_ptr<OpenFolder>> open_folder(std::string_view anchor, std::string_view below) override {
    std::lock_guard lock(mutex_);
    std::string path = trimmed(anchor);
    for (auto part : path_parts(below)) {
      auto attributes = TRY(this->attributes(path + "\\" + part));
      if (!attributes.directory || attributes.reparse_point) return os_fail(win_error::path_not_found);
      path += "\\" + part;
    }
    return std::make_unique<Folder>(*this, path);
  }
  OsResult<ProgramVersionInfo> version_info(std::string_view path) override {
    std::lock_guard lock(mutex_);
    TRY(attributes(path));
    auto it = versions_.find(key(path));
    if (it == versions_.end()) return os_fail(1813);  // ERROR_RESOURCE_TYPE_NOT_FOUND
    return it->second;
  }

 private:
  struct Node {
    std::string name;    // as written
    std::string parent;  // the parent's key; empty for a root
    FileAttributes attributes;
    std::string text;
    std::uint64_t order = 0;
  };
  struct Folder : OpenFolder {
    Folder(FakeFiles& files, std::string path) : files(files), path(std::move(path)) {}
    OsResult<std::vector<DirEntry>> list() override { return files.list(path); }
    OsResult<std::unique_ptr<OpenFolder>> open(std::string_view name) override { return files.open_folder(path, name); }
    OsResult<void> delete_file(std::string_view name) override {
      auto attributes = TRY(files.attributes(path + "\\" + std::string(name)));
      if (attributes.directory || attributes.reparse_point) return os_fail(win_error::access_denied);
      return files.delete_file(path + "\\" + std::string(name));
    }
    // A fake knows no owners or drives: the folder is the user's own, on a fixed disk.
    OsResult<FolderFacts> facts() override { return FolderFacts{path, true, true, true}; }
    FakeFiles& files;
    std::string path;
  };

  static std::vector<std::string> path_parts(std::string_view path) {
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
  // "C:/a/b\" -> "C:\a\b"; a drive's root keeps its backslash.
  static std::string trimmed(std::string_view path) {
    std::string out(path);
    for (auto& c : out)
      if (c == '/') c = '\\';
    while (out.size() > 3 && out.back() == '\\') out.pop_back();
    return out;
  }
  static std::string key(std::string_view path) { return ascii_lower(trimmed(path)); }
  bool refused(std::string_view path) const {
    return std::any_of(refuse_write.begin(), refuse_write.end(),
                       [&](const std::string& p) { return key(p) == key(path); });
  }
  void add(std::string_view path, FileAttributes attributes, std::string text) {
    auto full = trimmed(path);
    auto cut = full.find_last_of('\\');
    std::string parent;
    if (cut != std::string::npos) {
      parent = full.substr(0, cut > 2 ? cut : 3);
      if (parent != full && !nodes_.contains(ascii_lower(parent))) folder(parent);
    }
    auto& node = nodes_[ascii_lower(full)];
    if (node.order == 0) {
      node.order = ++made_;
      node.name = cut == std::string::npos ? full : full.substr(cut + 1);
      node.parent = parent == full ? std::string() : ascii_lower(parent);
    } else if (node.attributes.directory && attributes.directory) {
      return;  // a folder made again stays as it is
    }
    node.attributes = attributes;
    node.text = std::move(text);
  }
  void erase_tree(const std::string& at) {
    std::vector<std::string> below;
    for (const auto& [k, node] : nodes_)
      if (node.parent == at) below.push_back(k);
    for (const auto& k : below) erase_tree(k);
    nodes_.erase(at);
  }

  // Walks call from several threads at once.
  mutable std::recursive_mutex mutex_;
  std::map<std::string, Node> nodes_;
  std::map<std::string, ProgramVersionInfo> versions_;
  std::uint64_t made_ = 0;
};

}  // namespace velocis::fakes
