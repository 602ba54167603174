#include <windows.h>
#include <aclapi.h>

#include <memory>
#include <string>
#include <vector>

#include "base/paths.h"
#include "platform/win32/desktop_user.h"
#include "platform/win32/handles.h"
#include "platform/win32/save_dialog.h"
#include "platform/win32/update_folder.h"
#include "platform/win32/version_info.h"
#include "platform/win32/win32.h"

namespace velocis::win32 {

namespace {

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
    entries.push_back({narrow(name), attributes_of(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow,
                                                   data.ftLastWriteTime)});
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
  auto path = TRY(filled_buffer([&](wchar_t* data, DWORD size) {
    return GetFinalPathNameByHandleW(handle, data, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }));
  if (!path.empty() && path.back() == L'\\') path.pop_back();  // a drive's root
  return path;
}

bool same_name(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// "\\?\C:\x" -> "C:\x", "\\?\UNC\server\share" -> "\\server\share": the form a path is written in.
std::wstring dos_path(std::wstring path) {
  if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + path.substr(8);
  if (path.starts_with(L"\\\\?\\")) return path.substr(4);
  return path;
}

// The absolute form of `path` (".", "..", "/" resolved by name only, nothing opened).
OsResult<std::wstring> full_path(std::string_view path) {
  auto name = wide(path);
  auto full = TRY(
      filled_buffer([&](wchar_t* data, DWORD size) { return GetFullPathNameW(name.c_str(), size, data, nullptr); }));
  if (!full.empty() && full.back() == L'\\') full.pop_back();  // a drive's root
  return full;
}

bool beneath(std::wstring_view root, std::wstring_view path) {
  return path.size() > root.size() + 1 && path[root.size()] == L'\\' && same_name(path.substr(0, root.size()), root);
}

// Where a handle's object lies: its volume and its path from the volume's root. The walk
// checks this, not the final DOS path, because Wine cannot give that past MAX_PATH, and
// temporary folders hold deeper trees.
struct VolumePlace {
  DWORD volume = 0;
  std::wstring name;  // "\Users\P\AppData\Local\Temp", no trailing backslash
};

OsResult<VolumePlace> place_of(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return last_error();
  std::vector<unsigned char> buffer(sizeof(FILE_NAME_INFO) + 1024 * sizeof(wchar_t));
  while (!GetFileInformationByHandleEx(handle, FileNameInfo, buffer.data(), static_cast<DWORD>(buffer.size()))) {
    if (GetLastError() != ERROR_MORE_DATA || buffer.size() > 32768 * sizeof(wchar_t)) return last_error();
    buffer.resize(sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t));
  }
  auto* name = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
  VolumePlace place{info.dwVolumeSerialNumber, std::wstring(name->FileName, name->FileNameLength / sizeof(wchar_t))};
  if (!place.name.empty() && place.name.back() == L'\\') place.name.pop_back();  // the volume's root
  return place;
}

bool beneath(const VolumePlace& root, const VolumePlace& place) {
  return place.volume == root.volume && beneath(root.name, place.name);
}

// Never follows a reparse point in the last place (one there is refused: stopped_on_symlink);
// other programs may still read and write, but none may rename or delete the folder while it is
// held.
OsResult<UniqueFileHandle> open_directory(std::string_view path, DWORD access = 0) {
  UniqueFileHandle handle(CreateFileW(wide(path).c_str(),
                                      FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL | access,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) return last_error();
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle.get(), &info)) return last_error();
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return os_fail(win_error::stopped_on_symlink);
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return os_fail(ERROR_PATH_NOT_FOUND);
  return handle;
}

// Listed by path with FindFirstFileExW; every subfolder and file is opened without following
// a reparse point and checked, from its handle, to lie beneath the root before it is used.
// Opens the entry itself, a link not followed, to delete it; its attributes go to `attributes`.
OsResult<UniqueFileHandle> open_for_delete(std::string_view path, DWORD& attributes) {
  UniqueFileHandle file(CreateFileW(wide(path).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return last_error();
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.get(), &info)) return last_error();
  attributes = info.dwFileAttributes;
  return file;
}

// The entry is gone when its handle closes.
OsResult<void> delete_on_close(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (!SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition)) return last_error();
  return {};
}

struct LocalMemory {
  void* p = nullptr;
  ~LocalMemory() {
    if (p != nullptr) LocalFree(p);
  }
};

// The TOKEN_USER of the account Velocis runs as.
OsResult<std::vector<unsigned char>> this_account() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return last_error();
  UniqueHandle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) return last_error();
  return user;
}

PSID sid_in(const std::vector<unsigned char>& token_user) {
  return reinterpret_cast<const TOKEN_USER*>(token_user.data())->User.Sid;
}

// The owner of a handle's object, in `descriptor`'s memory.
OsResult<PSID> owner_of(HANDLE object, LocalMemory& descriptor) {
  PSID owner = nullptr;
  DWORD read = GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                               &descriptor.p);
  if (read != ERROR_SUCCESS) return os_fail(read);
  return owner;
}

// Whether the folder belongs to the account Velocis runs as, to Administrators or to SYSTEM.
OsResult<bool> owned_by_us(HANDLE folder) {
  LocalMemory descriptor;
  PSID owner = TRY(owner_of(folder, descriptor));
  if (owner == nullptr) return false;
  if (IsWellKnownSid(owner, WinBuiltinAdministratorsSid) || IsWellKnownSid(owner, WinLocalSystemSid)) return true;
  return EqualSid(owner, sid_in(TRY(this_account()))) != FALSE;
}

// Where a held folder really lies (its final path, the type of its volume) and whose it is.
OsResult<FolderFacts> facts_of(HANDLE folder) {
  FolderFacts facts;
  auto real = dos_path(TRY(final_path(folder)));
  facts.final_path = narrow(real);
  std::wstring volume(real.size() + 2, L'\0');
  if (!GetVolumePathNameW(real.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) return last_error();
  facts.fixed_drive = GetDriveTypeW(volume.c_str()) == DRIVE_FIXED;
  LocalMemory descriptor;
  PSID owner = TRY(owner_of(folder, descriptor));
  if (owner == nullptr) return facts;
  facts.owned_by_this_account = EqualSid(owner, sid_in(TRY(this_account()))) != FALSE;
  if (auto user = desktop_user())
    facts.owned_by_desktop_user = EqualSid(owner, const_cast<BYTE*>((*user)->standing.sid.data())) != FALSE;
  facts.owned_by_administrators = IsWellKnownSid(owner, WinBuiltinAdministratorsSid) != FALSE;
  return facts;
}

class Win32Folder final : public OpenFolder {
 public:
  Win32Folder(std::shared_ptr<const VolumePlace> root, std::string path, UniqueFileHandle handle)
      : root_(std::move(root)), path_(std::move(path)), handle_(std::move(handle)) {}

  OsResult<std::vector<DirEntry>> list() override { return list_folder(path_); }

  OsResult<std::unique_ptr<OpenFolder>> open(std::string_view name) override {
    if (!plain_name(name)) return os_fail(ERROR_INVALID_NAME);
    auto path = join_path(path_, name);
    auto handle = TRY(open_directory(path));
    if (!beneath(*root_, TRY(place_of(handle.get())))) return os_fail(ERROR_ACCESS_DENIED);
    return std::make_unique<Win32Folder>(root_, std::move(path), std::move(handle));
  }

  OsResult<void> delete_file(std::string_view name) override {
    if (!plain_name(name)) return os_fail(ERROR_INVALID_NAME);
    DWORD attributes = 0;
    auto file = TRY(open_for_delete(join_path(path_, name), attributes));
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return os_fail(ERROR_ACCESS_DENIED);
    if (!beneath(*root_, TRY(place_of(file.get())))) return os_fail(ERROR_ACCESS_DENIED);
    return delete_on_close(file.get());
  }

  OsResult<FolderFacts> facts() override { return facts_of(handle_.get()); }

 private:
  std::shared_ptr<const VolumePlace> root_;  // where the folder first opened lies
  std::string path_;
  UniqueFileHandle handle_;  // keeps the folder from being renamed or replaced meanwhile
};

// Each file is opened by its name under the held folder without following a reparse point and
// used only when its handle's real path is the folder's real path and that name. Renames go
// through the source's handle, to the folder's real path.
class Win32KeptFolder final : public KeptFolder {
 public:
  Win32KeptFolder(std::wstring root, std::string path, UniqueFileHandle handle)
      : root_(std::move(root)), path_(std::move(path)), handle_(std::move(handle)) {}

  OsResult<std::string> read(std::string_view name) override {
    auto file =
        TRY(open_file(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING));
    std::string bytes;
    char buffer[65536];
    for (;;) {
      DWORD read = 0;
      if (!ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr)) return last_error();
      if (read == 0) return bytes;
      bytes.append(buffer, read);
    }
  }

  OsResult<void> create_new(std::string_view name, std::string_view bytes) override {
    auto file = TRY(open_file(name, GENERIC_WRITE | DELETE, 0, CREATE_NEW));
    for (std::string_view rest = bytes; !rest.empty();) {
      DWORD written = 0;
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1 << 20));
      if (!WriteFile(file.get(), rest.data(), chunk, &written, nullptr)) {
        DWORD error = GetLastError();
        FILE_DISPOSITION_INFO disposition{TRUE};
        SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition);
        return os_fail(error);
      }
      rest.remove_prefix(written);
    }
    return {};
  }

  OsResult<void> rename_over(std::string_view from, std::string_view to) override {
    if (!plain_name(to)) return os_fail(ERROR_INVALID_NAME);
    // A link in the target's place would only be replaced, never written through; it is still
    // refused, so that whoever planted it hears of it.
    UniqueFileHandle target(CreateFileW(wide(join_path(path_, to)).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (target) {
      BY_HANDLE_FILE_INFORMATION info;
      if (!GetFileInformationByHandle(target.get(), &info)) return last_error();
      if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return os_fail(win_error::stopped_on_symlink);
      if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return os_fail(ERROR_ACCESS_DENIED);
      target.reset();
    }
    auto source = TRY(
        open_file(from, DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING));
    // The new name is the held folder's real path and `to`: the folder cannot be renamed or
    // replaced while it is held.
    auto new_name = root_ + L"\\" + wide(to);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + new_name.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(new_name.size() * sizeof(wchar_t));
    std::copy(new_name.begin(), new_name.end(), rename->FileName);
    if (!SetFileInformationByHandle(source.get(), FileRenameInfo, rename, static_cast<DWORD>(buffer.size())))
      return last_error();
    return {};
  }

  OsResult<void> remove(std::string_view name) override {
    if (!plain_name(name)) return os_fail(ERROR_INVALID_NAME);
    DWORD attributes = 0;
    auto file = TRY(open_for_delete(join_path(path_, name), attributes));
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return os_fail(ERROR_ACCESS_DENIED);
    if (!is_ours(TRY(final_path(file.get())), name)) return os_fail(ERROR_ACCESS_DENIED);
    return delete_on_close(file.get());
  }

  OsResult<FolderFacts> facts() override { return facts_of(handle_.get()); }

 private:
  // A file of the folder, never a reparse point or a folder, whose real path is the folder's
  // and the name.
  OsResult<UniqueFileHandle> open_file(std::string_view name, DWORD access, DWORD share, DWORD disposition) {
    if (!plain_name(name)) return os_fail(ERROR_INVALID_NAME);
    UniqueFileHandle file(CreateFileW(wide(join_path(path_, name)).c_str(), access | FILE_READ_ATTRIBUTES, share,
                                      nullptr, disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr));
    if (!file) return last_error();
    auto refuse = [&](DWORD code) -> std::unexpected<OsError> {
      if (disposition == CREATE_NEW) {  // made just now: it goes again
        FILE_DISPOSITION_INFO gone{TRUE};
        SetFileInformationByHandle(file.get(), FileDispositionInfo, &gone, sizeof gone);
      }
      return os_fail(code);
    };
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.get(), &info)) return refuse(GetLastError());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return refuse(win_error::stopped_on_symlink);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return refuse(ERROR_ACCESS_DENIED);
    auto real = final_path(file.get());
    if (!real) return refuse(real.error().code);
    if (!is_ours(*real, name)) return refuse(win_error::stopped_on_symlink);
    return file;
  }

  bool is_ours(const std::wstring& real, std::string_view name) const {
    return same_name(real, root_ + L"\\" + wide(name));
  }

  std::wstring root_;  // final path of the folder
  std::string path_;
  UniqueFileHandle handle_;  // keeps the folder from being renamed or replaced meanwhile
};

// How much of a path is its root, which no folder is made of: "\\server\share" of a share (a
// data folder redirected to the network), "\\?\C:" or "\\?\UNC\server\share" of an
// extended path; 0 for a path on a drive, whose drive the loop passes over itself.
std::size_t root_length(std::string_view path) {
  auto separator_after = [&](std::size_t from, int count) {
    std::size_t at = from;
    for (int i = 0; i < count && at != std::string_view::npos; ++i) at = path.find_first_of("\\/", at + 1);
    return at == std::string_view::npos ? path.size() : at;
  };
  if (path.starts_with("\\\\?\\UNC\\")) return separator_after(7, 2);  // after server and share
  if (path.starts_with("\\\\?\\")) return separator_after(3, 1);       // after the drive
  if (path.starts_with("\\\\")) return separator_after(1, 2);          // after server and share
  return 0;
}

// Each folder from below the path's root down to the path, opened without following a reparse
// point and held while the next one is opened or made: a link on the way (a junction in place of
// AppData) stops the walk (stopped_on_symlink), so that nothing is ever made or kept through
// one. With `make`, a missing folder is created, owned by the account Velocis runs as (an
// elevated token would give it to Administrators). Answers the last folder's handle.
OsResult<UniqueFileHandle> open_levels(std::string_view path, bool make, DWORD access = 0) {
  SECURITY_DESCRIPTOR owned_by_us;
  std::vector<unsigned char> user;
  if (make) {
    user = TRY(this_account());
    if (!InitializeSecurityDescriptor(&owned_by_us, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorOwner(&owned_by_us, sid_in(user), FALSE))
      return last_error();
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &owned_by_us, FALSE};
  std::vector<UniqueFileHandle> held;
  auto root = root_length(path);
  for (std::size_t at = root == 0 ? 0 : root + 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '\\' && path[at] != '/') continue;
    auto prefix = path.substr(0, at);
    if (prefix.empty() || prefix.back() == '\\' || prefix.back() == '/' || prefix.back() == ':') continue;
    if (make && !CreateDirectoryW(wide(prefix).c_str(), &attributes)) {
      // One that exists already (or that we may not make but is there) is opened and checked.
      DWORD error = GetLastError();
      if (error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) return os_fail(error);
    }
    held.push_back(TRY(open_directory(prefix, at == path.size() ? access : 0)));
  }
  if (held.empty()) return open_directory(path, access);
  return std::move(held.back());
}

class Win32FileSystem final : public FileSystem {
 public:
  OsResult<FileAttributes> attributes(std::string_view path) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) return last_error();
    return attributes_of(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime);
  }

  OsResult<std::vector<DirEntry>> list(std::string_view folder) override { return list_folder(folder); }

  OsResult<std::unique_ptr<KeptFolder>> open_kept_folder(std::string_view path) override {
    auto folder = TRY(open_levels(path, false, FILE_TRAVERSE));
    if (!TRY(owned_by_us(folder.get()))) return os_fail(win_error::invalid_owner);
    auto root = TRY(final_path(folder.get()));
    return std::make_unique<Win32KeptFolder>(std::move(root), std::string(path), std::move(folder));
  }

  Result<std::string> admin_folder(std::string_view name) override { return prepare_admin_folder(name); }

  OsResult<std::string> read_file(std::string_view path) override {
    UniqueFileHandle file(CreateFileW(wide(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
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
    TRY(open_levels(path, true));
    return {};
  }

  // The anchor's real path must be the anchor itself (no link in its place or on its way: a
  // junction C:\Users\Player\AppData -> C:\Windows leads nowhere); below it, the folder's real
  // path must be exactly the anchor's and the names of `below`.
  OsResult<std::unique_ptr<OpenFolder>> open_folder(std::string_view anchor, std::string_view below) override {
    auto anchor_handle = TRY(open_directory(anchor));
    auto expected = TRY(final_path(anchor_handle.get()));
    if (!same_name(dos_path(expected), TRY(full_path(anchor)))) return os_fail(win_error::stopped_on_symlink);
    std::string path(anchor);
    for (auto part : path_components(below)) {
      if (!plain_name(part)) return os_fail(ERROR_INVALID_NAME);
      path = join_path(path, part);
      expected += L'\\';
      expected += wide(part);
    }
    // Everything below is reached by its "\\?\" path: temporary folders hold trees deeper than
    // MAX_PATH, which a plain path cannot name unless the PC's long-path policy is on.
    auto walk = extended_length_path(narrow(TRY(full_path(path))));
    if (path.size() == anchor.size()) {
      auto root = std::make_shared<const VolumePlace>(TRY(place_of(anchor_handle.get())));
      return std::make_unique<Win32Folder>(std::move(root), walk, std::move(anchor_handle));
    }
    auto handle = TRY(open_directory(walk));
    if (!same_name(TRY(final_path(handle.get())), expected))
      return os_fail(win_error::stopped_on_symlink);  // a link on the way
    auto root = std::make_shared<const VolumePlace>(TRY(place_of(handle.get())));
    return std::make_unique<Win32Folder>(std::move(root), walk, std::move(handle));
  }

  OsResult<ProgramVersionInfo> version_info(std::string_view path) override { return read_version_info(path); }

  OsResult<SaveChoice> choose_save_path(std::string_view suggested_name) override {
    return show_save_dialog(suggested_name);
  }
};

}  // namespace

std::unique_ptr<FileSystem> make_file_system() { return std::make_unique<Win32FileSystem>(); }

}  // namespace velocis::win32
