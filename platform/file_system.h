#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_error.h"

namespace velocis {

// An entry's own attributes; links are never followed.
struct FileAttributes {
  bool directory = false;
  bool reparse_point = false;  // junction, symbolic link or mount point
  std::uint64_t size = 0;
  std::int64_t last_write = 0;  // seconds since 1970-01-01 UTC
};

struct DirEntry {
  std::string name;
  FileAttributes attributes;
};

// Every file operation on the PC. Paths are Windows paths (UTF-8, backslashes, drive letter).
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual OsResult<FileAttributes> attributes(std::string_view path) = 0;
  // Entries of a folder without "." and "..", with their own attributes.
  virtual OsResult<std::vector<DirEntry>> list(std::string_view folder) = 0;
  virtual OsResult<std::string> read_file(std::string_view path) = 0;
  // Creates or truncates, then writes everything.
  virtual OsResult<void> write_file(std::string_view path, std::string_view bytes) = 0;
  // Replaces an existing target.
  virtual OsResult<void> rename_over(std::string_view from, std::string_view to) = 0;
  virtual OsResult<void> delete_file(std::string_view path) = 0;
  // Creates the folder and every missing parent; an existing folder is success.
  virtual OsResult<void> create_directories(std::string_view path) = 0;
};

}  // namespace velocis
