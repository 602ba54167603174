#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/win32/desktop_user.h"
#include "platform/win32/handles.h"
#include "platform/win32/subkey_walk.h"
#include "platform/win32/win32.h"

namespace velocis::win32 {

namespace {

// HKEY_LOCAL_MACHINE, or the desktop user's hive: HKEY_CURRENT_USER when they are the account
// Velocis runs as, else HKEY_USERS\<their SID> (HKEY_CURRENT_USER is the elevated account's). The
// hive's key is opened with what the call needs of it: reading below it needs nothing of it,
// creating a key directly below it needs KEY_CREATE_SUB_KEY.
struct Root {
  HKEY handle = HKEY_LOCAL_MACHINE;
  UniqueKey owned;
};
OsResult<Root> root_key(Hive hive, REGSAM access) {
  Root root;
  if (hive == Hive::Hklm) return root;
  const DesktopUser* user = TRY(desktop_user());
  // The same hive, by the key Windows keeps open for this account.
  if (user->is_this_account) {
    root.handle = HKEY_CURRENT_USER;
    return root;
  }
  LSTATUS status = RegOpenKeyExW(HKEY_USERS, user->sid.c_str(), 0, access, root.owned.out());
  if (status != ERROR_SUCCESS) return os_fail(static_cast<std::uint32_t>(status));
  root.handle = root.owned.get();
  return root;
}

// Native 64-bit view of a 64-bit program: no redirection flag.
// Each call asks for the rights it needs and no more: Windows gives Administrators only some
// rights on many keys (services, policies), and asking for more fails there.
OsResult<UniqueKey> open_key(Hive hive, std::string_view path, REGSAM access) {
  auto root = TRY(root_key(hive, KEY_QUERY_VALUE));
  UniqueKey key;
  LSTATUS status = RegOpenKeyExW(root.handle, wide(path).c_str(), 0, access, key.out());
  if (status != ERROR_SUCCESS) return os_fail(static_cast<std::uint32_t>(status));
  return key;
}

std::string value_name(const wchar_t* name, DWORD length) { return narrow(std::wstring_view(name, length)); }

// The registry's limits, in characters without the terminating NUL.
constexpr std::size_t max_key_name = 255;
constexpr std::size_t max_value_name = 16'383;

class Win32Registry final : public Registry {
 public:
  OsResult<RawValue> query_value(Hive root, std::string_view path, std::string_view name) override {
    auto key = TRY(open_key(root, path, KEY_QUERY_VALUE));
    auto wname = wide(name);
    DWORD type = 0, size = 0;
    LSTATUS status = RegQueryValueExW(key.get(), wname.c_str(), nullptr, &type, nullptr, &size);
    std::vector<std::uint8_t> data;
    // The value may grow between the two calls; ask again until it fits.
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
      data.resize(size);
      status = RegQueryValueExW(key.get(), wname.c_str(), nullptr, &type, data.empty() ? nullptr : data.data(), &size);
      if (status == ERROR_SUCCESS) {
        data.resize(size);
        return RawValue{type, std::move(data)};
      }
    }
    return os_fail(static_cast<std::uint32_t>(status));
  }

  OsResult<void> set_value(Hive root, std::string_view path, std::string_view name, const RawValue& value) override {
    auto hive = TRY(root_key(root, KEY_QUERY_VALUE | KEY_CREATE_SUB_KEY));
    UniqueKey key;
    LSTATUS status = RegCreateKeyExW(hive.handle, wide(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE, nullptr, key.out(), nullptr);
    if (status != ERROR_SUCCESS) return os_fail(static_cast<std::uint32_t>(status));
    status = RegSetValueExW(key.get(), wide(name).c_str(), 0, value.type, value.data.data(),
                            static_cast<DWORD>(value.data.size()));
    if (status != ERROR_SUCCESS) return os_fail(static_cast<std::uint32_t>(status));
    return {};
  }

  OsResult<void> delete_value(Hive root, std::string_view path, std::string_view name) override {
    auto key = TRY(open_key(root, path, KEY_SET_VALUE));
    LSTATUS status = RegDeleteValueW(key.get(), wide(name).c_str());
    if (status != ERROR_SUCCESS) return os_fail(static_cast<std::uint32_t>(status));
    return {};
  }

  OsResult<std::vector<NamedRawValue>> enum_values(Hive root, std::string_view path) override {
    auto key = TRY(open_key(root, path, KEY_QUERY_VALUE));
    std::vector<NamedRawValue> values;
    std::vector<wchar_t> name(256);
    std::vector<std::uint8_t> data(256);
    for (DWORD index = 0;;) {
      DWORD name_length = static_cast<DWORD>(name.size());
      DWORD type = 0;
      DWORD size = static_cast<DWORD>(data.size());
      LSTATUS status = RegEnumValueW(key.get(), index, name.data(), &name_length, nullptr, &type, data.data(), &size);
      if (status == ERROR_MORE_DATA) {
        // The data's size is told; a name that does not fit is not. The data grows to the size
        // told, the name buffer to the registry's limit and no further, so a value can never
        // make it grow without end.
        if (size > data.size()) {
          data.resize(size);
        } else if (name.size() < max_value_name + 1) {
          name.resize(std::min<std::size_t>(name.size() * 2, max_value_name + 1));
        } else {
          return os_fail(static_cast<std::uint32_t>(status));
        }
        continue;
      }
      if (status == ERROR_NO_MORE_ITEMS) break;
      if (status != ERROR_SUCCESS) return os_fail(static_cast<std::uint32_t>(status));
      values.push_back({value_name(name.data(), name_length), RawValue{type, {data.begin(), data.begin() + size}}});
      ++index;
    }
    return values;
  }

  OsResult<std::vector<std::string>> enum_subkeys(Hive root, std::string_view path) override {
    auto key = TRY(open_key(root, path, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE));
    DWORD count = 0;
    LSTATUS status = RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) return os_fail(static_cast<std::uint32_t>(status));
    return walk_subkeys(count, [&](std::uint32_t index) {
      wchar_t name[max_key_name + 1];
      DWORD length = max_key_name + 1;
      LSTATUS found = RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
      if (found != ERROR_SUCCESS) return SubkeyAt{static_cast<std::uint32_t>(found), {}};
      return SubkeyAt{ERROR_SUCCESS, value_name(name, length)};
    });
  }

  OsResult<std::uint32_t> count_values(Hive root, std::string_view path) override {
    auto key = TRY(open_key(root, path, KEY_QUERY_VALUE));
    DWORD count = 0;
    LSTATUS status = RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                                      nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) return os_fail(static_cast<std::uint32_t>(status));
    return static_cast<std::uint32_t>(count);
  }

  // RegDeleteKeyExW itself refuses a key with subkeys; the values are checked first.
  OsResult<void> delete_empty_key(Hive root, std::string_view path) override {
    auto key = TRY(open_key(root, path, KEY_QUERY_VALUE));
    DWORD subkeys = 0, values = 0;
    LSTATUS status = RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                      nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) return os_fail(static_cast<std::uint32_t>(status));
    if (subkeys != 0 || values != 0) return os_fail(win_error::dir_not_empty);
    auto hive = TRY(root_key(root, KEY_QUERY_VALUE));
    status = RegDeleteKeyExW(hive.handle, wide(path).c_str(), KEY_WOW64_64KEY, 0);
    if (status != ERROR_SUCCESS) return os_fail(static_cast<std::uint32_t>(status));
    return {};
  }
};

}  // namespace

std::unique_ptr<Registry> make_registry() { return std::make_unique<Win32Registry>(); }

}  // namespace velocis::win32
