#include <windows.h>

#include <memory>
#include <string>

#include "base/paths.h"
#include "platform/win32/handles.h"
#include "platform/win32/version_info.h"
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

OsResult<std::vector<DirEntry>> list_folder(std::string_view folder) {
  WIN32_FIND_DATAW data;
  UniqueFind find(FindFirstFileExW(wide(join_path(folder, "*")).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (!find) return last_error();
  std::vector<DirEntry> entries;
  do {
    std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    entries.push_back(
        {narrow(name), attributes_of(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime)});
  } while (FindNextFileW(find.get(), &data));
  if (GetLastError() != ERROR_NO_MORE_FILES) return last_error();
  return entries;
}

// One name inside a folder: no separators, no "." or "..".
bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// The path the handle's object really has, links resolved ("\\?\C:\...").
OsResult<std::wstring> final_path(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return last_error();
    if (n < path.size()) {
      path.resize(n);
      if (!path.empty() && path.back() == L'\\') path.pop_back();  // a drive's root
      return path;
    }
    path.resize(n);
  }
}

bool same_name(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

bool beneath(std::wstring_view root, std::wstring_view path) {
  return path.size() > root.size() + 1 && path[root.size()] == L'\\' && same_name(path.substr(0, root.size()), root);
}

// Never follows a reparse point in the last place; other programs may still read and write,
// but none may rename or delete the folder while it is held.
OsResult<UniqueFileHandle> open_directory(std::string_view path, DWORD flags) {
  UniqueFileHandle handle(CreateFileW(wide(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
  if (!handle) return last_error();
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle.get(), &info)) return last_error();
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return os_fail(ERROR_PATH_NOT_FOUND);
  return handle;
}

// Listed by path with FindFirstFileExW; every subfolder and file is opened without following
// a reparse point and checked, from its handle, to lie beneath the root before it is used.
class Win32Folder final : public OpenFolder {
 public:
  Win32Folder(std::shared_ptr<const std::wstring> root, std::string path, UniqueFileHandle handle)
      : root_(std::move(root)), path_(std::move(path)), handle_(std::move(handle)) {}

  OsResult<std::vector<DirEntry>> list() override { return list_folder(path_); }

  OsResult<std::unique_ptr<OpenFolder>> open(std::string_view name) override {
    if (!plain_name(name)) return os_fail(ERROR_INVALID_NAME);
    auto path = join_path(path_, name);
    auto handle = TRY(open_directory(path, FILE_FLAG_OPEN_REPARSE_POINT));
    if (!beneath(*root_, TRY(final_path(handle.get())))) return os_fail(ERROR_ACCESS_DENIED);
    return std::make_unique<Win32Folder>(root_, std::move(path), std::move(handle));
  }

  OsResult<void> delete_file(std::string_view name) override {
    if (!plain_name(name)) return os_fail(ERROR_INVALID_NAME);
    UniqueFileHandle file(CreateFileW(wide(join_path(path_, name)).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return last_error();
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.get(), &info)) return last_error();
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
      return os_fail(ERROR_ACCESS_DENIED);
    if (!beneath(*root_, TRY(final_path(file.get())))) return os_fail(ERROR_ACCESS_DENIED);
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition))
      return last_error();
    return {};  // gone when the handle closes
  }

 private:
  std::shared_ptr<const std::wstring> root_;  // final path of the folder first opened
  std::string path_;
  UniqueFileHandle handle_;  // keeps the folder from being renamed or replaced meanwhile
};

class Win32FileSystem final : public FileSystem {
 public:
  OsResult<FileAttributes> attributes(std::string_view path) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) return last_error();
    return attributes_of(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime);
  }

  OsResult<std::vector<DirEntry>> list(std::string_view folder) override { return list_folder(folder); }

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

  // The anchor may be reached through links (the system names it); below it, the folder's
  // real path must be exactly the anchor's real path and the names of `below`.
  OsResult<std::unique_ptr<OpenFolder>> open_folder(std::string_view anchor, std::string_view below) override {
    auto anchor_handle = TRY(open_directory(anchor, 0));
    auto expected = TRY(final_path(anchor_handle.get()));
    std::string path(anchor);
    for (auto part : path_components(below)) {
      if (!plain_name(part)) return os_fail(ERROR_INVALID_NAME);
      path = join_path(path, part);
      expected += L'\\';
      expected += wide(part);
    }
    if (path.size() == anchor.size())
      return std::make_unique<Win32Folder>(std::make_shared<const std::wstring>(std::move(expected)), path,
                                           std::move(anchor_handle));
    auto handle = TRY(open_directory(path, FILE_FLAG_OPEN_REPARSE_POINT));
    auto real = TRY(final_path(handle.get()));
    if (!same_name(real, expected)) return os_fail(ERROR_PATH_NOT_FOUND);  // a link on the way
    return std::make_unique<Win32Folder>(std::make_shared<const std::wstring>(std::move(real)), path, std::move(handle));
  }

  OsResult<ProgramVersionInfo> version_info(std::string_view path) override { return read_version_info(path); }
};

}  // namespace

std::unique_ptr<FileSystem> make_file_system() { return std::make_unique<Win32FileSystem>(); }

}  // namespace velocis::win32
