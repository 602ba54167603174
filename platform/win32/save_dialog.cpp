#include "platform/win32/save_dialog.h"

#include <windows.h>
#include <commdlg.h>
#include <objbase.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/win32/win32.h"

namespace velocis::win32 {

namespace {

// The window the person is using, when it is ours.
HWND own_foreground_window() {
  HWND window = GetForegroundWindow();
  DWORD process = 0;
  if (window) GetWindowThreadProcessId(window, &process);
  return process == GetCurrentProcessId() ? window : nullptr;
}

OsResult<SaveChoice> run_dialog(const std::wstring& suggested_name) {
  // Room for the longest path Windows takes; the suggestion is cut to fit it.
  std::wstring file = suggested_name.substr(0, 32766);
  file.resize(32768, L'\0');
  static constexpr wchar_t filter[] = L"CSV (*.csv)\0*.csv\0";
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = own_foreground_window();
  dialog.lpstrFilter = filter;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrDefExt = L"csv";
  dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
  if (GetSaveFileNameW(&dialog)) return SaveChoice{SaveChoice::Chosen, narrow(file.c_str())};
  // The dialog's own failures (CommDlgExtendedError) have codes of their own, not Windows'
  // error codes; none is the user cancelling.
  if (CommDlgExtendedError() == 0) return SaveChoice{SaveChoice::Cancelled, {}};
  return os_fail(ERROR_CAN_NOT_COMPLETE);
}

}  // namespace

OsResult<SaveChoice> show_save_dialog(std::string_view suggested_name) {
  // One at a time: the page may ask again and again, and each would stack another dialog.
  static std::atomic<bool> open = false;
  if (open.exchange(true)) return os_fail(ERROR_BUSY);
  struct Closed {
    ~Closed() { open = false; }
  } closed;
  OsResult<SaveChoice> choice = os_fail(ERROR_CAN_NOT_COMPLETE);
  std::thread dialog([&, name = wide(suggested_name)] {
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    choice = run_dialog(name);
    if (SUCCEEDED(com)) CoUninitialize();
  });
  dialog.join();
  return choice;
}

}  // namespace velocis::win32
