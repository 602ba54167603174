#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "base/result.h"

namespace velocis {

// A failed system call, by its Windows error code. The sim produces the same codes.
struct OsError {
  std::uint32_t code;
};

template <class T>
using OsResult = std::expected<T, OsError>;

inline std::unexpected<OsError> os_fail(std::uint32_t code) { return std::unexpected(OsError{code}); }

// Windows error codes the engine tells apart.
namespace win_error {
constexpr std::uint32_t file_not_found = 2;
constexpr std::uint32_t path_not_found = 3;
constexpr std::uint32_t access_denied = 5;
constexpr std::uint32_t invalid_data = 13;
constexpr std::uint32_t sharing_violation = 32;
constexpr std::uint32_t not_supported = 50;      // an operation this seam does not offer
constexpr std::uint32_t invalid_parameter = 87;  // e.g. no process has that pid
constexpr std::uint32_t invalid_name = 123;      // a path whose syntax Windows refuses
constexpr std::uint32_t filename_too_long = 206;
constexpr std::uint32_t dir_not_empty = 145;  // also a registry key that holds a value or subkey
constexpr std::uint32_t file_exists = 80;
constexpr std::uint32_t more_data = 234;
constexpr std::uint32_t no_more_items = 259;
constexpr std::uint32_t stopped_on_symlink = 681;  // a link where none may be
constexpr std::uint32_t invalid_owner = 1307;
// ERROR_NO_SUCH_LOGON_SESSION, which the seams answer for the desktop user's hive, folders and
// shell when nobody can be found at the desktop; its text is our own (below).
constexpr std::uint32_t no_desktop_user = 1312;
}  // namespace win_error

// Nothing stands at that place: the file or one of the folders on the way to it.
inline bool is_not_found(OsError error) {
  return error.code == win_error::file_not_found || error.code == win_error::path_not_found;
}

// "the system's message (os error N)": one function per platform.
std::string os_error_text(std::uint32_t code);
inline std::string os_error_text(OsError error) { return os_error_text(error.code); }

// A failed call's system message as the operation's error text.
inline std::unexpected<std::string> fail(OsError error) { return fail(os_error_text(error)); }

// For the calls that fill a caller's buffer and answer a length (GetFullPathNameW,
// GetEnvironmentVariableW, GetWindowsDirectoryW, GetModuleFileNameW...): `call(data, capacity)`
// answers 0 on failure, the length written (below capacity, its terminating null not counted)
// when it fits, else the capacity it needs (its null counted), or the capacity itself when it
// only truncates and says nothing of the size (then it is doubled). `error()` gives the
// failure's code. Past `limit` characters, filename_too_long: no answer Windows gives is longer.
template <class Char, class Call, class Error>
OsResult<std::basic_string<Char>> grow_until_fits(Call call, Error error, std::size_t first = 260,
                                                  std::size_t limit = 32768) {
  std::basic_string<Char> buffer(first, Char{});
  for (;;) {
    std::size_t n = call(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    if (n == 0) return os_fail(error());
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    std::size_t next = n > buffer.size() ? n : buffer.size() * 2;
    if (next > limit) return os_fail(win_error::filename_too_long);
    buffer.resize(next);
  }
}

}  // namespace velocis
