#include <windows.h>
#include <shlobj.h>
#include <knownfolders.h>

#include <chrono>

#include "base/text.h"
#include "platform/win32/desktop_user.h"
#include "platform/win32/win32.h"

namespace velocis::win32 {

namespace {

OsResult<std::string> shell_folder(const KNOWNFOLDERID& id, HANDLE token) {
  PWSTR path = nullptr;
  HRESULT hr = SHGetKnownFolderPath(id, 0, token, &path);
  if (FAILED(hr)) {
    CoTaskMemFree(path);
    return os_fail(HRESULT_FACILITY(hr) == FACILITY_WIN32 ? HRESULT_CODE(hr) : static_cast<std::uint32_t>(hr));
  }
  std::string out = narrow(path);
  CoTaskMemFree(path);
  return out;
}

// ProfileImagePath as written, REG_EXPAND_SZ: "%SystemDrive%\\Users\\Player".
OsResult<std::wstring> profile_image_path(const std::wstring& sid) {
  auto key_name = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + sid;
  UniqueKey key;
  LSTATUS opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_name.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.out());
  if (opened != ERROR_SUCCESS) return os_fail(static_cast<std::uint32_t>(opened));
  std::wstring value(MAX_PATH, L'\0');
  for (;;) {
    DWORD type = 0, bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    LSTATUS read =
        RegQueryValueExW(key.get(), L"ProfileImagePath", nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes);
    if (read == ERROR_MORE_DATA) {
      value.resize(bytes / sizeof(wchar_t) + 1);
      continue;
    }
    if (read != ERROR_SUCCESS) return os_fail(static_cast<std::uint32_t>(read));
    if (type != REG_SZ && type != REG_EXPAND_SZ) return os_fail(ERROR_INVALID_DATA);
    value.resize(bytes / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') value.pop_back();
    return value;
  }
}

class Win32Environment final : public Environment {
 public:
  std::optional<std::string> variable(std::string_view name) override {
    auto wname = wide(name);
    std::wstring value(256, L'\0');
    for (;;) {
      DWORD n = GetEnvironmentVariableW(wname.c_str(), value.data(), static_cast<DWORD>(value.size()));
      if (n == 0) return std::nullopt;
      if (n < value.size()) {
        value.resize(n);
        return narrow(value);
      }
      value.resize(n);
    }
  }

  OsResult<std::string> known_folder(KnownFolder folder) override {
    if (folder == KnownFolder::Windows) {
      std::wstring path(MAX_PATH, L'\0');
      for (;;) {
        UINT n = GetWindowsDirectoryW(path.data(), static_cast<UINT>(path.size()));
        if (n == 0) return os_fail(GetLastError());
        if (n < path.size()) {
          path.resize(n);
          return narrow(path);
        }
        path.resize(n);
      }
    }
    const KNOWNFOLDERID& id = folder == KnownFolder::RoamingAppData ? FOLDERID_RoamingAppData
                              : folder == KnownFolder::LocalAppData ? FOLDERID_LocalAppData
                                                                    : FOLDERID_ProgramData;
    return shell_folder(id, nullptr);
  }

  // Through the desktop user's token, as SHGetKnownFolderPath documents for another user.
  OsResult<std::string> desktop_user_folder(KnownFolder folder) override {
    const DesktopUser* user = TRY(desktop_user());
    if (folder == KnownFolder::Windows || folder == KnownFolder::ProgramData) return known_folder(folder);
    return shell_folder(folder == KnownFolder::RoamingAppData ? FOLDERID_RoamingAppData : FOLDERID_LocalAppData,
                        user->token.get());
  }

  // %SystemDrive% and %SystemRoot% come from the Windows folder itself, never from the variables
  // of this process, which the user's environment can set; any other variable is refused.
  OsResult<std::string> desktop_user_profile() override {
    const DesktopUser* user = TRY(desktop_user());
    auto written = narrow(TRY(profile_image_path(user->sid)));
    auto windows = TRY(known_folder(KnownFolder::Windows));
    std::string profile;
    for (std::size_t at = 0; at < written.size();) {
      if (written[at] != '%') {
        profile += written[at++];
        continue;
      }
      auto end = written.find('%', at + 1);
      if (end == std::string::npos) return os_fail(ERROR_INVALID_DATA);
      auto name = std::string_view(written).substr(at + 1, end - at - 1);
      if (ascii_iequals(name, "SystemDrive"))
        profile += windows.substr(0, 2);
      else if (ascii_iequals(name, "SystemRoot"))
        profile += windows;
      else
        return os_fail(ERROR_INVALID_DATA);
      at = end + 1;
    }
    return profile;
  }

  OsResult<std::string> temp_folder() override {
    wchar_t buffer[MAX_PATH + 2];
    DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
    if (n == 0) return os_fail(GetLastError());
    std::wstring path(buffer, n);
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    return narrow(path);
  }

  OsResult<std::string> executable_path() override {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
      DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (n == 0) return os_fail(GetLastError());
      if (n < buffer.size()) {
        buffer.resize(n);
        return narrow(buffer);
      }
      buffer.resize(buffer.size() * 2);
    }
  }

  std::int64_t now() override {
    auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return seconds < 0 ? 0 : seconds;
  }
};

}  // namespace

std::unique_ptr<Environment> make_environment() { return std::make_unique<Win32Environment>(); }

}  // namespace velocis::win32
