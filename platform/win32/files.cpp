#include <windows.h>

#include "engine/paths.h"
#include "platform/win32/handles.h"
#include "platform/win32/win32.h"

namespace velocis::win32 {

namespace {

std::unexpected<OsError> last_error() { return os_fail(static_cast<std::uint32_t>(GetLastError())); }

std::int64_t unix_seconds(FILETIME t) {
  ULARGE_INTEGER v;
  v.LowPart = t.dwLowDateTime;
  v.HighPart = t.dwHighDateTime;
  // 100 ns ticks since 1601-01-01.
  std::int64_t seconds = static_cast<std::int64_t>(v.QuadPart / 10000000ULL) - 11644473600LL;
  return seconds;
}

FileAttributes attributes_of(DWORD attrs, DWORD size_high, DWORD size_low, FILETIME written) {
  FileAttributes a;
  a.directory = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
  a.reparse_point = (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  a.size = a.directory ? 0 : (static_cast<std::uint64_t>(size_high) << 32 | size_low);
  a.last_write = unix_seconds(written);
  return a;
}

class Win32FileSystem final : public FileSystem {
 public:
  OsResult<FileAttributes> attributes(std::string_view path) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) return last_error();
    return attributes_of(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime);
  }

  OsResult<std::vector<DirEntry>> list(std::string_view folder) override {
    WIN32_FIND_DATAW data;
    UniqueFind find(FindFirstFileExW(wide(join_path(folder, "*")).c_str(), FindExInfoBasic, &data,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find) return last_error();
    std::vector<DirEntry> entries;
    do {
      std::wstring_view name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      entries.push_back({narrow(name), attributes_of(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow,
                                                     data.ftLastWriteTime)});
    } while (FindNextFileW(find.get(), &data));
    if (GetLastError() != ERROR_NO_MORE_FILES) return last_error();
    return entries;
  }

  OsResult<std::string> read_file(std::string_view path) override {
    UniqueFileHandle file(CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return last_error();
    std::string bytes;
    char buffer[65536];
    for (;;) {
      DWORD read = 0;
      if (!ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr)) return last_error();
      if (read == 0) break;
      bytes.append(buffer, read);
    }
    return bytes;
  }

  OsResult<void> write_file(std::string_view path, std::string_view bytes) override {
    UniqueFileHandle file(CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return last_error();
    std::size_t done = 0;
    while (done < bytes.size()) {
      DWORD written = 0;
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
      if (!WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr)) return last_error();
      done += written;
    }
    return {};
  }

  OsResult<void> rename_over(std::string_view from, std::string_view to) override {
    if (!MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return last_error();
    return {};
  }

  OsResult<void> delete_file(std::string_view path) override {
    if (!DeleteFileW(wide(path).c_str())) return last_error();
    return {};
  }

  OsResult<void> create_directories(std::string_view path) override {
    // Each prefix in turn; one that exists already is fine.
    for (std::size_t at = 0; at <= path.size(); ++at) {
      if (at != path.size() && path[at] != '\\' && path[at] != '/') continue;
      auto prefix = path.substr(0, at);
      if (prefix.empty() || prefix.back() == ':' || (prefix.size() == 2 && prefix[1] == ':')) continue;
      if (!CreateDirectoryW(wide(prefix).c_str(), nullptr)) {
        DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) return os_fail(error);
        if (error == ERROR_ACCESS_DENIED) {
          // A drive root or a folder we may not create but that exists is fine.
          DWORD attrs = GetFileAttributesW(wide(prefix).c_str());
          if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) return os_fail(error);
        }
      }
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<FileSystem> make_file_system() { return std::make_unique<Win32FileSystem>(); }

}  // namespace velocis::win32
