// The update package's folder: writable by Administrators and SYSTEM only, so that no program
// of the (non-elevated) user can swap the verified package before msiexec opens it.
#include "platform/win32/update_folder.h"

#include <windows.h>
#include <aclapi.h>
#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "platform/win32/desktop_user.h"
#include "platform/win32/handles.h"
#include "platform/win32/win32.h"

namespace velocis::win32 {

namespace {

// Owner Administrators; full control for SYSTEM and Administrators, inherited by everything
// inside; nothing inherited from above (P).
constexpr wchar_t admin_only_sddl[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

struct LocalMemory {
  void* p = nullptr;
  ~LocalMemory() {
    if (p != nullptr) LocalFree(p);
  }
};

// Whether two access lists hold the same entries in the same order (a null list, which lets
// everyone in, equals none but itself).
bool same_entries(PACL a, PACL b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (a->AceCount != b->AceCount) return false;
  for (DWORD i = 0; i < a->AceCount; ++i) {
    void *ace_a = nullptr, *ace_b = nullptr;
    if (!GetAce(a, i, &ace_a) || !GetAce(b, i, &ace_b)) return false;
    auto size = static_cast<const ACE_HEADER*>(ace_a)->AceSize;
    if (size != static_cast<const ACE_HEADER*>(ace_b)->AceSize || std::memcmp(ace_a, ace_b, size) != 0) return false;
  }
  return true;
}

// Creates `path` with `descriptor`, or takes the folder that is there when it is a plain folder
// owned by Administrators or SYSTEM, and gives it the descriptor's DACL when its own differs.
// `what` names what the folder is for, in the refusals.
Result<void> secure_folder(const std::string& path, PSECURITY_DESCRIPTOR descriptor, std::string_view what) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  if (CreateDirectoryW(wide(path).c_str(), &attributes)) return {};
  DWORD created = GetLastError();
  if (created != ERROR_ALREADY_EXISTS) return fail("cannot create " + path + ": " + os_error_text(created));

  // It was there before: by whom, and is it a folder at all (not a link leading elsewhere)?
  UniqueFileHandle folder(CreateFileW(wide(path).c_str(), READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!folder) return fail("cannot open " + path + ": " + os_error_text(GetLastError()));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(folder.get(), &info))
    return fail("cannot read " + path + ": " + os_error_text(GetLastError()));
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return fail(path + " is not a plain folder; refusing to save " + std::string(what) + " there");

  PSID owner = nullptr;
  PACL existing = nullptr;
  LocalMemory existing_descriptor;
  DWORD read = GetSecurityInfo(folder.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                               &owner, nullptr, &existing, nullptr, &existing_descriptor.p);
  if (read != ERROR_SUCCESS) return fail("cannot read the owner of " + path + ": " + os_error_text(read));
  // A folder the user made (ProgramData lets anyone make one) is the user's to change, whatever
  // its DACL says now.
  if (owner == nullptr ||
      !(IsWellKnownSid(owner, WinBuiltinAdministratorsSid) || IsWellKnownSid(owner, WinLocalSystemSid)))
    return fail(path + " belongs to an account other than Administrators or SYSTEM, so another program could change " +
                std::string(what) + " in it; delete the folder and try again");

  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(existing_descriptor.p, &control, &revision);
  if ((control & SE_DACL_PROTECTED) != 0 && same_entries(existing, dacl)) return {};
  // On this folder alone: SetSecurityInfo would carry the inheritable entries down through all
  // that lies below, which in the browser's data folder is the user's to fill (links included),
  // and would walk its whole cache at every start. Each level is set in turn, and what is made
  // below from now on inherits the new list.
  if (!SetKernelObjectSecurity(folder.get(), DACL_SECURITY_INFORMATION, descriptor))
    return fail("cannot restrict the access to " + path + ": " + os_error_text(GetLastError()));
  return {};
}

// The package: SYSTEM and Administrators only, nothing inherited.
constexpr wchar_t admin_only_file_sddl[] = L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)";

class Win32HeldFile final : public HeldFile {
 public:
  explicit Win32HeldFile(UniqueFileHandle file) : file_(std::move(file)) {}

 private:
  UniqueFileHandle file_;
};

OsResult<void> write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20)), written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return os_fail(GetLastError());
    bytes.remove_prefix(written);
  }
  return {};
}

bool holds(HANDLE file, std::string_view bytes) {
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return false;
  std::string buffer(1u << 16, '\0');
  std::size_t at = 0;
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) return false;
    if (read == 0) return at == bytes.size();
    if (bytes.substr(at, read) != std::string_view(buffer.data(), read)) return false;
    at += read;
  }
}

// The levels below ProgramData in turn, each guarding the next; the last gets `last_sddl`.
Result<std::string> prepare_levels(std::initializer_list<std::string_view> levels, const std::wstring& last_sddl,
                                   std::string_view what) {
  std::string folder = TRY(program_data_folder());
  LocalMemory admin_only, last;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(admin_only_sddl, SDDL_REVISION_1, &admin_only.p, nullptr) ||
      !ConvertStringSecurityDescriptorToSecurityDescriptorW(last_sddl.c_str(), SDDL_REVISION_1, &last.p, nullptr))
    return fail("cannot build the access list of the folder for " + std::string(what) + ": " +
                os_error_text(GetLastError()));
  std::size_t index = 0;
  for (auto level : levels) {
    if (!folder.ends_with('\\')) folder += '\\';
    folder += level;
    TRY(secure_folder(folder, ++index == levels.size() ? last.p : admin_only.p, what));
  }
  return folder;
}

}  // namespace

OsResult<std::unique_ptr<HeldFile>> create_update_file(std::string_view path, std::string_view bytes) {
  auto name = wide(path);
  // An earlier file of that name (a failed or older update) goes first, so the package is
  // never written into a file that someone else created or still holds.
  if (!DeleteFileW(name.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return os_fail(GetLastError());
  LocalMemory descriptor;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(admin_only_file_sddl, SDDL_REVISION_1, &descriptor.p,
                                                            nullptr))
    return os_fail(GetLastError());
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.p, FALSE};
  {
    UniqueFileHandle file(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return os_fail(GetLastError());
    TRY(write_all(file.get(), bytes));
  }
  // Held for reading only, sharing reading only: the installer can open it, nobody can change,
  // rename or delete it. What it holds now is what was written, read back through this handle.
  UniqueFileHandle held(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!held) return os_fail(GetLastError());
  if (!holds(held.get(), bytes)) return os_fail(ERROR_INVALID_DATA);
  return std::make_unique<Win32HeldFile>(std::move(held));
}

Result<std::string> program_data_folder() {
  wchar_t* known = nullptr;
  HRESULT hr = SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &known);
  std::string program_data = SUCCEEDED(hr) ? narrow(known) : std::string();
  CoTaskMemFree(known);
  if (FAILED(hr) || program_data.empty())
    return fail("cannot find the ProgramData folder: " + os_error_text(static_cast<std::uint32_t>(hr)));
  return program_data;
}

Result<std::string> prepare_update_folder() {
  return prepare_levels({"Velocis", "Updates"}, admin_only_sddl, "the update");
}

namespace {

class Win32UpdateFiles final : public UpdateFiles {
 public:
  Result<std::string> update_folder() override { return prepare_update_folder(); }
  OsResult<std::unique_ptr<HeldFile>> create_update_file(std::string_view path, std::string_view bytes) override {
    return win32::create_update_file(path, bytes);
  }
};

}  // namespace

std::unique_ptr<UpdateFiles> make_update_files() { return std::make_unique<Win32UpdateFiles>(); }

Result<std::string> prepare_admin_folder(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find_first_of("\\/:") != std::string_view::npos)
    return fail(std::string(name) + " is not the name of one folder");
  return prepare_levels({"Velocis", name}, admin_only_sddl, "the files of " + std::string(name));
}

Result<std::string> prepare_webview_data_folder(std::string_view user_sid) {
  // A SID names no folder but its own: "S-" and digits and dashes only.
  bool plain = user_sid.starts_with("S-") && user_sid.size() > 2;
  for (char c : user_sid.substr(2)) plain = plain && ((c >= '0' && c <= '9') || c == '-');
  if (!plain) return fail("\"" + std::string(user_sid) + "\" is not an account's security identifier");
  std::wstring sddl = std::wstring(admin_only_sddl) + L"(A;OICI;FA;;;" + wide(user_sid) + L")";
  return prepare_levels({"Velocis", "WebView2", user_sid}, sddl, "the browser's data");
}

Result<std::string> desktop_user_sid() {
  // The person at the desktop may not be the account that Velocis runs as (over-the-shoulder
  // elevation, Administrator Protection): a folder granted to Velocis' own account would leave
  // their browser without its data, so nobody found is an error.
  const DesktopUser* user = TRY(find_desktop_user());
  return narrow(user->sid);
}

}  // namespace velocis::win32
