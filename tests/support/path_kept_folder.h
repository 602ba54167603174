// A KeptFolder over a fake file system's own path operations, so that the fake's decorators
// (faults, counters, crashes) see every step of a load or a save.
#pragma once

#include <memory>
#include <string>

#include "base/paths.h"
#include "platform/file_system.h"

namespace velocis::testing {

class PathKeptFolder final : public KeptFolder {
 public:
  PathKeptFolder(FileSystem& files, std::string path) : files_(files), path_(std::move(path)) {}

  OsResult<std::string> read(std::string_view name) override { return files_.read_file(join_path(path_, name)); }
  OsResult<void> create_new(std::string_view name, std::string_view bytes) override {
    if (files_.attributes(join_path(path_, name))) return os_fail(80);  // ERROR_FILE_EXISTS
    return files_.write_file(join_path(path_, name), bytes);
  }
  OsResult<void> rename_over(std::string_view from, std::string_view to) override {
    if (auto target = files_.attributes(join_path(path_, to)); target && target->reparse_point)
      return os_fail(win_error::stopped_on_symlink);
    return files_.rename_over(join_path(path_, from), join_path(path_, to));
  }
  OsResult<void> remove(std::string_view name) override { return files_.delete_file(join_path(path_, name)); }
  // A fake knows no owners or drives: the folder is the user's own, on a fixed disk.
  OsResult<FolderFacts> facts() override { return FolderFacts{path_, true, true, true}; }

 private:
  FileSystem& files_;
  std::string path_;
};

inline std::unique_ptr<KeptFolder> path_kept_folder(FileSystem& files, std::string_view path) {
  return std::make_unique<PathKeptFolder>(files, std::string(path));
}
inline std::string fake_admin_folder(std::string_view name) { return "C:\\ProgramData\\Velocis\\" + std::string(name); }

}  // namespace velocis::testing
