#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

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

// What an elevated Velocis says instead of acting on its own account's settings and files,
// which may not be those of the person at the desktop.
inline constexpr std::string_view no_desktop_user_text =
    "the person signed in at the desktop cannot be found (neither the desktop shell's account nor the desktop "
    "session's user can be read), so nothing of theirs was read or changed";

// "the system's message (os error N)": one function per platform.
std::string os_error_text(std::uint32_t code);
inline std::string os_error_text(OsError error) { return os_error_text(error.code); }

}  // namespace velocis
