#include "platform/win32/desktop_user.h"

#include <exdisp.h>
#include <sddl.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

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
  T** out() { return &p_; }
  void** out_void() { return reinterpret_cast<void**>(&p_); }

 private:
  T* p_ = nullptr;
};

std::uint32_t code_of(HRESULT hr) {
  return HRESULT_FACILITY(hr) == FACILITY_WIN32 ? HRESULT_CODE(hr) : static_cast<std::uint32_t>(hr);
}

// COM for the calling thread unless it has it already (in either apartment).
class ComScope {
 public:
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
  HRESULT hr =
      CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows, windows.out_void());
  if (FAILED(hr)) return hr;
  VARIANT location;
  VariantInit(&location);
  location.vt = VT_I4;
  location.lVal = CSIDL_DESKTOP;
  VARIANT root;
  VariantInit(&root);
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
  GetDesktopWindow();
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
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0) return os_fail(GetLastError());
  std::vector<BYTE> user(size);
  if (!GetTokenInformation(token, TokenUser, user.data(), size, &size)) return os_fail(GetLastError());
  return user;
}

PSID sid_of(const std::vector<BYTE>& user) { return reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid; }

// What Windows weighs when one program acts on another.
struct Standing {
  std::vector<BYTE> user;  // TOKEN_USER
  DWORD session = 0;
  bool elevated = false;
  DWORD integrity = 0;  // the RID of the mandatory label: 0x2000 medium, 0x3000 high, …
};

std::optional<Standing> standing_of(HANDLE token) {
  Standing standing;
  auto user = token_user(token);
  if (!user) return std::nullopt;
  standing.user = std::move(*user);
  DWORD size = 0;
  TOKEN_ELEVATION elevation{};
  if (!GetTokenInformation(token, TokenSessionId, &standing.session, sizeof standing.session, &size) ||
      !GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size))
    return std::nullopt;
  standing.elevated = elevation.TokenIsElevated != 0;
  size = 0;
  GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
  if (size < sizeof(TOKEN_MANDATORY_LABEL)) return std::nullopt;
  std::vector<BYTE> label(size);
  if (!GetTokenInformation(token, TokenIntegrityLevel, label.data(), size, &size)) return std::nullopt;
  PSID sid = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(label.data())->Label.Sid;
  if (!IsValidSid(sid) || *GetSidSubAuthorityCount(sid) == 0) return std::nullopt;
  standing.integrity = *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1u);
  return standing;
}

OsResult<std::unique_ptr<DesktopUser>> find_desktop_user() {
  HWND window = shell_window();
  DWORD pid = 0;
  if (window == nullptr || GetWindowThreadProcessId(window, &pid) == 0 || pid == 0)
    return os_fail(win_error::no_desktop_user);
  UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return os_fail(GetLastError());
  auto user = std::make_unique<DesktopUser>();
  if (!OpenProcessToken(process.get(), TOKEN_QUERY | TOKEN_IMPERSONATE, user->token.out()))
    return os_fail(GetLastError());
  user->token_user = TRY(token_user(user->token.get()));
  UniqueHandle own;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, own.out()))
    if (auto own_user = token_user(own.get()))
      user->is_this_account = EqualSid(sid_of(*own_user), sid_of(user->token_user)) != 0;
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid_of(user->token_user), &text)) return os_fail(GetLastError());
  user->sid = text;
  LocalFree(text);
  return user;
}

}  // namespace

OsResult<const DesktopUser*> desktop_user() {
  static std::mutex mutex;
  static std::unique_ptr<DesktopUser> found;
  // A lookup that found nobody is not repeated for a few seconds: each may wait for the shell,
  // and a command makes many registry calls.
  static std::chrono::steady_clock::time_point missed_at;
  static std::optional<OsError> missed;
  std::lock_guard lock(mutex);
  if (found) return found.get();
  auto now = std::chrono::steady_clock::now();
  if (missed && now - missed_at < std::chrono::seconds(5)) return std::unexpected(*missed);
  auto user = find_desktop_user();
  if (!user) {
    missed = user.error();
    missed_at = now;
    return std::unexpected(user.error());
  }
  found = std::move(*user);
  return found.get();
}

bool within_reach_of(HANDLE shell_token, HANDLE process) {
  UniqueHandle token;
  if (!OpenProcessToken(process, TOKEN_QUERY, token.out())) return false;
  auto theirs = standing_of(token.get());
  auto shell = standing_of(shell_token);
  if (!theirs || !shell) return false;
  return EqualSid(sid_of(theirs->user), sid_of(shell->user)) != 0 && theirs->session == shell->session &&
         (!theirs->elevated || shell->elevated) && theirs->integrity <= shell->integrity;
}

OsResult<void> open_through_desktop_shell(std::string_view program, std::string_view folder) {
  ComScope com;
  Com<IDispatch> desktop;
  long window = 0;
  if (FAILED(find_desktop(desktop, window))) return os_fail(win_error::no_desktop_user);
  Com<IServiceProvider> services;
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
  hr = file == nullptr || directory.bstrVal == nullptr ? E_OUTOFMEMORY
                                                       : shell->ShellExecute(file, none, directory, none, show);
  SysFreeString(file);
  VariantClear(&directory);
  if (FAILED(hr)) return os_fail(code_of(hr));
  return {};
}

}  // namespace velocis::win32
