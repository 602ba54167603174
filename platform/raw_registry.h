#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/os_error.h"

namespace velocis {

// The two registry roots Velocis works in. `Hkcu` is the hive of the person at the desktop
// (HKEY_USERS\<their SID>), which is not the elevated process's own HKEY_CURRENT_USER when
// Velocis runs as another account (see Environment::desktop_user_folder); every call on it fails
// with win_error::no_desktop_user when nobody can be found at the desktop.
enum class Hive { Hkcu, Hklm };

// Registry types by their Windows numbers.
namespace reg_type {
constexpr std::uint32_t none = 0, sz = 1, expand_sz = 2, binary = 3, dword = 4, dword_big_endian = 5, multi_sz = 7,
                        qword = 11;
}

struct RawValue {
  std::uint32_t type = reg_type::none;
  std::vector<std::uint8_t> data;
};

struct NamedRawValue {
  std::string name;
  RawValue value;
};

// The raw registry, native 64-bit view. Paths are backslash-separated below the root. A
// missing key or value fails with the system's not-found code (2 or 3); what that means is
// the engine's business (engine/registry).
class Registry {
 public:
  virtual ~Registry() = default;
  virtual OsResult<RawValue> query_value(Hive root, std::string_view path, std::string_view name) = 0;
  // Creates the key and every missing parent (non-volatile), then sets the value.
  virtual OsResult<void> set_value(Hive root, std::string_view path, std::string_view name, const RawValue& value) = 0;
  virtual OsResult<void> delete_value(Hive root, std::string_view path, std::string_view name) = 0;
  virtual OsResult<std::vector<NamedRawValue>> enum_values(Hive root, std::string_view path) = 0;
  virtual OsResult<std::vector<std::string>> enum_subkeys(Hive root, std::string_view path) = 0;
  virtual OsResult<std::uint32_t> count_values(Hive root, std::string_view path) = 0;
  // Deletes the key only when it holds no value and no subkey; one that does fails with
  // win_error::dir_not_empty and is left as it is.
  virtual OsResult<void> delete_empty_key(Hive root, std::string_view path) = 0;
};

}  // namespace velocis
