#include "platform/win32/save_dialog.h"

#include <windows.h>
#include <commdlg.h>

#include <string>

#include "platform/win32/win32.h"

namespace velocis::win32 {

OsResult<SaveChoice> show_save_dialog(std::string_view suggested_name) {
  // Room for the longest path Windows takes; the suggestion is cut to fit it.
  std::wstring file = wide(suggested_name).substr(0, 32766);
  file.resize(32768, L'\0');
  static constexpr wchar_t filter[] = L"CSV (*.csv)\0*.csv\0";
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = GetActiveWindow();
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

}  // namespace velocis::win32
