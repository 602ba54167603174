/*
 * Finds the person at the desktop, describes what their programs may do to others, and starts
 * programs through their shell. look_for_desktop_user passes find_desktop_account a set of
 * lookups: the shell's SID, read from its token, and the session's account name, SID and
 * ProfileList path. find_desktop_user keeps the result behind a mutex and holds back repeated
 * lookups after a miss. The shell's token is found through shell_window and opened inside
 * with_debug_privilege, then read by standing_of; within_reach_of compares a process's standing
 * with the desktop's. open_through_desktop_shell walks from the shell's window list to
 * IShellDispatch2, so the shell itself starts the program.
 */
#include "platform/win32/desktop_user.h"

#include <exdisp.h>
#include <sddl.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>
#include <wtsapi32.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/win32/win32.h"

namespace velocis::win32 {

namespace {

// One COM interface pointer, released once.
template <class T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_ != nullptr) p_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  // Hands the slot to a function that fills it; an interface already held is not released first,
  // so each Com is filled once.
  T** out() { return &p_; }
  void** out_void() { return reinterpret_cast<void**>(&p_); }

 private:
  T* p_ = nullptr;
};

// A Win32 error wrapped as an HRESULT gives back its Win32 code, and any other HRESULT keeps all
// its bits: 0x80070005 has facility 7 (Win32) and becomes 5, while E_FAIL stays whole.
std::uint32_t code_of(HRESULT hr) {
  return HRESULT_FACILITY(hr) == FACILITY_WIN32 ? HRESULT_CODE(hr) : static_cast<std::uint32_t>(hr);
}

// COM for the calling thread unless it has it already (in either apartment).
class ComScope {
 public:
  // On a thread already in the multithreaded apartment this fails with RPC_E_CHANGED_MODE and
  // nothing is undone later; S_FALSE (already apartment-threaded) counts as success and is
  // balanced by CoUninitialize.
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT hr_;
};

// The desktop in the shell's window list, whose dispatch object leads to its shell view.
HRESULT find_desktop(Com<IDispatch>& desktop, long& window) {
  Com<IShellWindows> windows;
  // CLSCTX_LOCAL_SERVER: the window list is served out of process, by the shell.
  HRESULT hr =
      CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows, windows.out_void());
  if (FAILED(hr)) return hr;
  VARIANT location;
  VariantInit(&location);
  location.vt = VT_I4;
  // A VT_I4 CSIDL picks the desktop folder; `root` stays VT_EMPTY.
  location.lVal = CSIDL_DESKTOP;
  VARIANT root;
  VariantInit(&root);
  // SWFO_NEEDDISPATCH asks for the window's dispatch object; `window` receives its handle.
  hr = windows->FindWindowSW(&location, &root, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH, desktop.out());
  // S_FALSE: no desktop is registered.
  return hr == S_OK && desktop.get() != nullptr ? S_OK : E_FAIL;
}

// GetShellWindow names the shell that registered itself as such; Wine's desktop registers
// none, and then the taskbar's window, which the shell's process also makes, tells whose shell
// it is. Both are windows of this session's desktop.
// Wine also ends its desktop's process while no program has a window and starts it again when
// the desktop window is asked for, so a missing one is waited for a moment (3 s at most).
HWND shell_window() {
  // The answer is dropped; only the call itself matters here.
  GetDesktopWindow();
  // 30 tries, 100 ms apart.
  for (int tries = 0; tries < 30; ++tries) {
    if (HWND window = GetShellWindow()) return window;
    if (HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr)) return taskbar;
    Sleep(100);
  }
  return nullptr;
}

// The TOKEN_USER of a token.
OsResult<std::vector<BYTE>> token_user(HANDLE token) {
  DWORD size = 0;
  // This first call, with no buffer, only reports the size; a size of 0 means the token could not
  // be read at all.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0) return last_error();
  std::vector<BYTE> user(size);
  if (!GetTokenInformation(token, TokenUser, user.data(), size, &size)) return last_error();
  return user;
}

std::vector<BYTE> sid_bytes(PSID sid) {
  auto* bytes = static_cast<const BYTE*>(sid);
  // Copies GetLengthSid bytes, so the SID outlives the buffer it points into.
  return {bytes, bytes + GetLengthSid(sid)};
}

OsResult<std::string> sid_text(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return last_error();
  std::string out = narrow(text);
  // ConvertSidToStringSidW's text is LocalAlloc'd, so it is freed once narrowed.
  LocalFree(text);
  return out;
}

// The level given to a standing built without a token.
constexpr DWORD medium_integrity = 0x2000;  // SECURITY_MANDATORY_MEDIUM_RID

// The desktop shell's token, opened with SeDebugPrivilege enabled.
OsResult<UniqueHandle> shell_token() {
  HWND window = shell_window();
  DWORD pid = 0;
  // A window whose process cannot be named counts as no desktop user, the same as no window.
  if (window == nullptr || GetWindowThreadProcessId(window, &pid) == 0 || pid == 0)
    return os_fail(win_error::no_desktop_user);
  UniqueHandle token;
  DWORD error = ERROR_SUCCESS;
  // The error is captured inside `work` because the last error is only kept across
  // with_debug_privilege, not passed back by it. The token handle opened while the privilege is
  // worn stays in use after the thread reverts.
  with_debug_privilege([&] {
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process || !OpenProcessToken(process.get(), TOKEN_QUERY | TOKEN_IMPERSONATE, token.out()))
      error = GetLastError();
  });
  if (error != ERROR_SUCCESS) return os_fail(error);
  return token;
}

std::string windows_folder() {
  auto folder = system_folder(SystemFolder::Windows);
  // Empty when the Windows folder cannot be read.
  return folder ? narrow(*folder) : std::string();
}

Result<std::unique_ptr<DesktopUser>> look_for_desktop_user() {
  auto user = std::make_unique<DesktopUser>();
  DesktopUserLookups lookups{
      .shell_sid = [&]() -> OsResult<std::string> {
        // When called, this also stores the shell's token and standing in `user`; they are kept
        // only when the chosen account is the shell's.
        user->token = TRY(shell_token());
        auto standing = standing_of(user->token.get());
        // GetLastError may hold no error here; ERROR_INVALID_DATA keeps the failure from carrying
        // a success code.
        if (!standing) return os_fail(GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_INVALID_DATA);
        user->standing = std::move(*standing);
        return sid_text(user->standing.sid.data());
      },
      .session_user = session_user,
      .sid_of = sid_of_account,
      .profile_image_path = profile_image_path,
      .windows_folder = windows_folder(),
  };
  auto account = TRY(find_desktop_account(lookups));
  user->sid = wide(account.sid);
  user->profile = std::move(account.profile);
  if (!account.from_shell) {
    // Without their token: what an unelevated program of theirs in this session may do.
    PSID sid = nullptr;
    if (!ConvertStringSidToSidW(user->sid.c_str(), &sid))
      return fail("cannot read the account \"" + account.sid + "\": " + os_error_text(GetLastError()));
    // A shell token read during the lookups is dropped when another account was chosen, so the
    // token and the standing describe the same person.
    user->token.reset();
    DWORD session = 0;
    // Failure is ignored and leaves session 0.
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    user->standing = {sid_bytes(sid), session, false, medium_integrity};
    LocalFree(sid);
  }
  UniqueHandle own;
  // When this process's token cannot be read, is_this_account stays false.
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, own.out()))
    if (auto own_user = token_user(own.get()))
      user->is_this_account =
          EqualSid(reinterpret_cast<const TOKEN_USER*>(own_user->data())->User.Sid, user->standing.sid.data()) != 0;
  return user;
}

}  // namespace

std::optional<Standing> standing_of(HANDLE token) {
  Standing standing;
  auto user = token_user(token);
  if (!user) return std::nullopt;
  standing.sid = sid_bytes(reinterpret_cast<const TOKEN_USER*>(user->data())->User.Sid);
  DWORD size = 0;
  TOKEN_ELEVATION elevation{};
  if (!GetTokenInformation(token, TokenSessionId, &standing.session, sizeof standing.session, &size) ||
      !GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size))
    return std::nullopt;
  standing.elevated = elevation.TokenIsElevated != 0;
  size = 0;
  GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
  // A size smaller than the label structure cannot be read as one.
  if (size < sizeof(TOKEN_MANDATORY_LABEL)) return std::nullopt;
  std::vector<BYTE> label(size);
  if (!GetTokenInformation(token, TokenIntegrityLevel, label.data(), size, &size)) return std::nullopt;
  PSID sid = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(label.data())->Label.Sid;
  if (!IsValidSid(sid) || *GetSidSubAuthorityCount(sid) == 0) return std::nullopt;
  // The label's last sub-authority is the level: S-1-16-8192 gives 8192, 0x2000, medium.
  standing.integrity = *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1u);
  return standing;
}

void with_debug_privilege(const std::function<void()>& work) {
  UniqueHandle token;
  LUID debug{};
  // The thread wears a copy of the process's token; the copy gets the privilege enabled.
  bool worn = LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &debug) && ImpersonateSelf(SecurityImpersonation);
  // TRUE opens the thread token as the process, not as the thread's impersonation.
  if (worn && OpenThreadToken(GetCurrentThread(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, TRUE, token.out())) {
    TOKEN_PRIVILEGES enable{1, {{debug, SE_PRIVILEGE_ENABLED}}};
    // The result is not checked: where the process lacks the privilege, `work` simply runs without
    // it.
    AdjustTokenPrivileges(token.get(), FALSE, &enable, 0, nullptr, nullptr);
  }
  work();
  DWORD error = GetLastError();  // what `work` left, for its caller
  // Only a thread that took on the copy goes back to the process token.
  if (worn) RevertToSelf();
  SetLastError(error);
}

OsResult<AccountName> session_user() {
  // The session Velocis' window shows on, where the shell was looked for: the console's, or a
  // remote desktop's (whose user the console session's would not be).
  DWORD session = 0;
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) return last_error();
  // `session` is this process's session, captured by reference.
  auto ask = [&](WTS_INFO_CLASS what) -> OsResult<std::string> {
    LPWSTR text = nullptr;
    DWORD bytes = 0;
    if (!WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, session, what, &text, &bytes)) return last_error();
    // A null text gives an empty string.
    std::string out = text != nullptr ? narrow(text) : std::string();
    WTSFreeMemory(text);
    return out;
  };
  AccountName account;
  account.name = TRY(ask(WTSUserName));
  account.domain = TRY(ask(WTSDomainName));
  return account;
}

OsResult<std::string> sid_of_account(const AccountName& account) {
  // "DOMAIN\name", or the bare name when no domain was reported.
  auto name = wide(account.domain.empty() ? account.name : account.domain + "\\" + account.name);
  // SECURITY_MAX_SID_SIZE fits any SID, so one call is enough; the domain buffer holds 256
  // characters.
  std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
  std::wstring domain(256, L'\0');
  DWORD sid_size = static_cast<DWORD>(sid.size()), domain_size = static_cast<DWORD>(domain.size());
  SID_NAME_USE use{};
  if (!LookupAccountNameW(nullptr, name.c_str(), sid.data(), &sid_size, domain.data(), &domain_size, &use))
    return last_error();
  // A group or a computer is nobody's desktop.
  if (use != SidTypeUser) return os_fail(ERROR_NONE_MAPPED);
  return sid_text(sid.data());
}

OsResult<std::string> profile_image_path(const std::string& sid) {
  auto key_name = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + wide(sid);
  UniqueKey key;
  // KEY_WOW64_64KEY reads the 64-bit view even from a 32-bit build.
  LSTATUS opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_name.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.out());
  if (opened != ERROR_SUCCESS) return os_fail(static_cast<std::uint32_t>(opened));
  std::wstring value(MAX_PATH, L'\0');
  for (;;) {
    DWORD type = 0, bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    LSTATUS read =
        RegQueryValueExW(key.get(), L"ProfileImagePath", nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes);
    if (read == ERROR_MORE_DATA) {
      // On ERROR_MORE_DATA, `bytes` holds the size needed; one spare character is added.
      value.resize(bytes / sizeof(wchar_t) + 1);
      continue;
    }
    if (read != ERROR_SUCCESS) return os_fail(static_cast<std::uint32_t>(read));
    if (type != REG_SZ && type != REG_EXPAND_SZ) return os_fail(ERROR_INVALID_DATA);
    // `bytes` is in bytes, so it is halved into characters; the string may or may not end with
    // NULs, and any there are stripped next.
    value.resize(bytes / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') value.pop_back();
    return narrow(value);
  }
}

Result<const DesktopUser*> find_desktop_user() {
  // Function-local statics, shared by all callers; the lock serialises lookups, so one caller's
  // wait for the shell blocks the others.
  static std::mutex mutex;
  static std::unique_ptr<DesktopUser> found;
  // A lookup that found nobody is not repeated for a few seconds: each may wait for the shell,
  // and a command makes many registry calls.
  static std::chrono::steady_clock::time_point missed_at;
  static std::optional<std::string> missed;
  std::lock_guard lock(mutex);
  if (found) return found.get();
  auto now = std::chrono::steady_clock::now();
  // Example: a miss at 0 s is answered from memory until 5 s, and the next call after that looks
  // again.
  if (missed && now - missed_at < std::chrono::seconds(5)) return fail(*missed);
  auto user = look_for_desktop_user();
  if (!user) {
    missed = user.error();
    // `now` was taken before the lookup, so the lookup's own wait (up to 3 s in shell_window)
    // counts toward the 5 s.
    missed_at = now;
    return fail(user.error());
  }
  found = std::move(*user);
  return found.get();
}

OsResult<const DesktopUser*> desktop_user() {
  auto user = find_desktop_user();
  // The failure's text is dropped; only the code remains.
  if (!user) return os_fail(win_error::no_desktop_user);
  return *user;
}

bool within_reach_of(const Standing& desktop, HANDLE process) {
  UniqueHandle token;
  if (!OpenProcessToken(process, TOKEN_QUERY, token.out())) return false;
  auto theirs = standing_of(token.get());
  // An empty desktop SID is never matched.
  if (!theirs || desktop.sid.empty()) return false;
  // Example: for an unelevated desktop at medium (0x2000), an elevated process is out of reach,
  // and an unelevated low (0x1000) one of the same account and session is within it.
  return EqualSid(theirs->sid.data(), const_cast<BYTE*>(desktop.sid.data())) != 0 &&
         theirs->session == desktop.session && (!theirs->elevated || desktop.elevated) &&
         theirs->integrity <= desktop.integrity;
}

bool within_reach_of(HANDLE shell_token, HANDLE process) {
  auto shell = standing_of(shell_token);
  return shell && within_reach_of(*shell, process);
}

OsResult<void> open_through_desktop_shell(std::string_view program, std::string_view folder) {
  // Declared first, so it is destroyed after every Com below has released its interface.
  ComScope com;
  Com<IDispatch> desktop;
  long window = 0;
  // The HRESULT from find_desktop is not reported; any failure there counts as nobody at the
  // desktop.
  if (FAILED(find_desktop(desktop, window))) return os_fail(win_error::no_desktop_user);
  Com<IServiceProvider> services;
  // Each step runs only when every earlier one succeeded; the first failure's code is the one
  // reported.
  HRESULT hr = desktop->QueryInterface(IID_IServiceProvider, services.out_void());
  Com<IShellBrowser> browser;
  if (SUCCEEDED(hr)) hr = services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.out_void());
  Com<IShellView> view;
  if (SUCCEEDED(hr)) hr = browser->QueryActiveShellView(view.out());
  Com<IDispatch> background;
  if (SUCCEEDED(hr)) hr = view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.out_void());
  Com<IShellFolderViewDual> folder_view;
  if (SUCCEEDED(hr)) hr = background->QueryInterface(IID_IShellFolderViewDual, folder_view.out_void());
  Com<IDispatch> application;
  if (SUCCEEDED(hr)) hr = folder_view->get_Application(application.out());
  Com<IShellDispatch2> shell;
  if (SUCCEEDED(hr)) hr = application->QueryInterface(IID_IShellDispatch2, shell.out_void());
  if (FAILED(hr)) return os_fail(code_of(hr));

  BSTR file = SysAllocString(wide(program).c_str());
  VARIANT none, directory, show;
  VariantInit(&none);
  VariantInit(&directory);
  VariantInit(&show);
  directory.vt = VT_BSTR;
  directory.bstrVal = SysAllocString(wide(folder).c_str());
  show.vt = VT_I4;
  show.lVal = SW_SHOWNORMAL;
  // Both strings are checked before the call; `none` (VT_EMPTY) stands for the operation and the
  // arguments.
  hr = file == nullptr || directory.bstrVal == nullptr ? E_OUTOFMEMORY
                                                       : shell->ShellExecute(file, none, directory, none, show);
  SysFreeString(file);
  // VariantClear frees the folder's BSTR.
  VariantClear(&directory);
  if (FAILED(hr)) return os_fail(code_of(hr));
  return {};
}

}  // namespace velocis::win32
