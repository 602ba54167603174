/*
 * Turns a Windows error code into UTF-8 text that ends with the code, such as "... (os error 5)",
 * taking the wording from the system's message table.
 */
#include <windows.h>

#include <string>

#include "base/os_error.h"
#include "platform/desktop_user.h"

namespace velocis {

std::string os_error_text(std::uint32_t code) {
  // This one code gets the program's own wording instead of the system's.
  if (code == win_error::no_desktop_user) return std::string(no_desktop_user_text) + " (os error 1312)";
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message;
  // System messages end with a line break, which is trimmed before the UTF-8 conversion.
  if (length > 0 && buffer != nullptr) {
    while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n')) --length;
    int bytes = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    message.resize(static_cast<std::size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), message.data(), bytes, nullptr, nullptr);
  } else {
    message = "Unknown error " + std::to_string(code);
  }
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text, and LocalFree releases it.
  if (buffer != nullptr) LocalFree(buffer);
  return message + " (os error " + std::to_string(code) + ")";
}

}  // namespace velocis
