/*
 * Reads a file's version resource and takes its CompanyName and FileDescription strings.
 * read_version_info loads the whole resource block once, builds the list of string tables to try
 * (each translation the file declares, then two US English tables), and a local lambda asks each
 * table in turn for a name, keeping the first non-empty value.
 */
#include "platform/win32/version_info.h"

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "platform/win32/win32.h"

namespace velocis::win32 {

namespace {

struct Translation {
  WORD language;
  WORD code_page;
};

// Language then code page as eight uppercase hex digits: language 0x0409 with code page 0x04B0
// gives "040904B0", the name of a string table; the buffer of 9 holds those digits and the NUL.
std::wstring table_name(Translation t) {
  wchar_t name[9];
  std::swprintf(name, 9, L"%04X%04X", static_cast<unsigned>(t.language), static_cast<unsigned>(t.code_page));
  return name;
}

}  // namespace

OsResult<ProgramVersionInfo> read_version_info(std::string_view path) {
  std::wstring file = wide(path);
  DWORD unused = 0;
  // Both read the resource as data (the file is mapped, never run).
  DWORD size = GetFileVersionInfoSizeW(file.c_str(), &unused);
  // Zero means the file has no version resource or could not be read; the reason is
  // GetLastError's.
  if (size == 0) return last_error();
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return last_error();

  std::vector<std::wstring> tables;
  void* listed = nullptr;
  UINT listed_bytes = 0;
  if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &listed, &listed_bytes) && listed != nullptr) {
    const auto* translations = static_cast<const Translation*>(listed);
    // The value is an array of language and code-page pairs, so its byte count divided by the pair
    // size gives how many there are.
    for (UINT i = 0; i < listed_bytes / sizeof(Translation); ++i) tables.push_back(table_name(translations[i]));
  }
  tables.push_back(L"040904B0");  // US English, Unicode
  tables.push_back(L"040904E4");  // US English, Western European

  auto text = [&](const wchar_t* name) -> std::string {
    for (const auto& table : tables) {
      std::wstring key = L"\\StringFileInfo\\" + table + L"\\" + name;
      void* value = nullptr;
      UINT length = 0;  // in characters, with the terminating NUL
      if (VerQueryValueW(block.data(), key.c_str(), &value, &length) && value != nullptr && length > 0) {
        const auto* chars = static_cast<const wchar_t*>(value);
        // wcsnlen keeps the copy within the reported length even when no NUL falls inside it, and
        // leaves the NUL out.
        return narrow(std::wstring_view(chars, wcsnlen(chars, length)));
      }
    }
    // No table holding the string leaves that field empty instead of failing the read.
    return {};
  };
  return ProgramVersionInfo{text(L"CompanyName"), text(L"FileDescription")};
}

}  // namespace velocis::win32
