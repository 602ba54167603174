/*
 * Supplies the process's view of its environment: variables, known folders, the temp folder, its
 * own path and the clock. Folders for the person at the desktop go through desktop_user(): they
 * come from the shell's token when one was kept, and otherwise are built from the profile path
 * recorded for that person.
 */
#include <windows.h>
#include <shlobj.h>
#include <knownfolders.h>

#include <chrono>

#include "base/text.h"
#include "platform/win32/desktop_user.h"
#include "platform/win32/win32.h"

namespace velocis::win32 {

namespace {

// A null token asks for the folders of the account Velocis runs as.
OsResult<std::string> shell_folder(const KNOWNFOLDERID& id, HANDLE token) {
  PWSTR path = nullptr;
  HRESULT hr = SHGetKnownFolderPath(id, 0, token, &path);
  if (FAILED(hr)) {
    // SHGetKnownFolderPath's output must be freed even when the call fails.
    CoTaskMemFree(path);
    return os_fail(HRESULT_FACILITY(hr) == FACILITY_WIN32 ? HRESULT_CODE(hr) : static_cast<std::uint32_t>(hr));
  }
  std::string out = narrow(path);
  CoTaskMemFree(path);
  return out;
}

class Win32Environment final : public Environment {
 public:
  std::optional<std::string> variable(std::string_view name) override {
    auto wname = wide(name);
    auto value =
        filled_buffer([&](wchar_t* data, DWORD size) { return GetEnvironmentVariableW(wname.c_str(), data, size); });
    if (!value) return std::nullopt;  // unset, or set to nothing
    return narrow(*value);
  }

  OsResult<std::string> known_folder(KnownFolder folder) override {
    if (folder == KnownFolder::Windows) return narrow(TRY(system_folder(SystemFolder::Windows)));
    // Any folder other than the two AppData folders is ProgramData.
    const KNOWNFOLDERID& id = folder == KnownFolder::RoamingAppData ? FOLDERID_RoamingAppData
                              : folder == KnownFolder::LocalAppData ? FOLDERID_LocalAppData
                                                                    : FOLDERID_ProgramData;
    return shell_folder(id, nullptr);
  }

  // Through the desktop user's token, as SHGetKnownFolderPath documents for another user; found
  // without their token (the console session's user), the folders' places below their profile,
  // where Windows makes them.
  OsResult<std::string> desktop_user_folder(KnownFolder folder) override {
    const DesktopUser* user = TRY(desktop_user());
    // The Windows folder and ProgramData are the same for every account, so this process's own
    // answer is used.
    if (folder == KnownFolder::Windows || folder == KnownFolder::ProgramData) return known_folder(folder);
    if (!user->token) {
      auto profile = TRY(user->profile);
      // Example: a profile of "C:\Users\P" gives "C:\Users\P\AppData\Local".
      return profile + (folder == KnownFolder::RoamingAppData ? "\\AppData\\Roaming" : "\\AppData\\Local");
    }
    return shell_folder(folder == KnownFolder::RoamingAppData ? FOLDERID_RoamingAppData : FOLDERID_LocalAppData,
                        user->token.get());
  }

  // ProfileList's record (platform/desktop_user.h: profile_folder_of).
  OsResult<std::string> desktop_user_profile() override {
    const DesktopUser* user = TRY(desktop_user());
    return user->profile;
  }

  OsResult<std::string> temp_folder() override {
    wchar_t buffer[MAX_PATH + 2];
    DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
    if (n == 0) return last_error();
    std::wstring path(buffer, n);
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    return narrow(path);
  }

  OsResult<std::string> executable_path() override {
    // A path too long for the buffer comes back cut to its size, which is then doubled.
    return narrow(
        TRY(filled_buffer([](wchar_t* data, DWORD size) { return GetModuleFileNameW(nullptr, data, size); })));
  }

  std::int64_t now() override {
    auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // A clock set before 1970 reads as 0.
    return seconds < 0 ? 0 : seconds;
  }
};

}  // namespace

std::unique_ptr<Environment> make_environment() { return std::make_unique<Win32Environment>(); }

}  // namespace velocis::win32
