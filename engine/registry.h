#pragma once

// The engine's one door to the registry: the records of a change (RegChange, RegValue, Prior)
// and RegistryAccess (SystemRegistryAccess over the raw seam), which owns the type rules and
// what Missing means.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "platform/raw_registry.h"

namespace velocis {

// The two roots a tweak may touch; no other exists.
inline constexpr std::array<std::string_view, 2> hive_names = {"Hkcu", "Hklm"};

// One registry value's data, or the fact that the value does not exist.
struct RegValue {
  struct Dword {
    std::uint32_t value = 0;
    friend bool operator==(const Dword&, const Dword&) = default;
  };
  struct Str {  // REG_SZ when written; REG_EXPAND_SZ reads as Str, unexpanded
    std::string text;
    friend bool operator==(const Str&, const Str&) = default;
  };
  struct Binary {
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const Binary&, const Binary&) = default;
  };
  struct Missing {
    friend bool operator==(const Missing&, const Missing&) = default;
  };

  std::variant<Dword, Str, Binary, Missing> data = Missing{};

  RegValue() = default;
  RegValue(Dword v) : data(v) {}
  RegValue(Str v) : data(std::move(v)) {}
  RegValue(Binary v) : data(std::move(v)) {}
  RegValue(Missing v) : data(v) {}

  bool is_missing() const { return std::holds_alternative<Missing>(data); }
  // nullptr unless the value is of that kind.
  const std::uint32_t* dword() const;
  const std::string* str() const;

  friend bool operator==(const RegValue&, const RegValue&) = default;
};

// One value at one place: what a tweak writes, or what stood there before.
struct RegChange {
  Hive hive = Hive::Hkcu;
  std::string path;  // below the root, backslash-separated, no leading backslash
  std::string name;
  RegValue value;
  friend bool operator==(const RegChange&, const RegChange&) = default;
};

// A key, for the keys a tweak's writes created: {"hive", "path"}.
struct RegKey {
  Hive hive = Hive::Hkcu;
  std::string path;
  friend bool operator==(const RegKey&, const RegKey&) = default;
};
Json to_json(const RegKey& key);
Result<RegKey> read_reg_key(const Json& json);

// What stood before one applied tweak.
struct Prior {
  struct Registry {
    std::vector<RegChange> changes;  // one per write of the tweak, in write order
    friend bool operator==(const Registry&, const Registry&) = default;
  };
  struct PowerPlan {
    std::string previous_guid;
    std::optional<std::string> created_guid;  // a plan that applying created; revert deletes it
    friend bool operator==(const PowerPlan&, const PowerPlan&) = default;
  };

  std::variant<Registry, PowerPlan> data;
  friend bool operator==(const Prior&, const Prior&) = default;
};

// JSON forms: {"Dword": 1}, {"Str": "x"}, {"Binary": [1, 2]}, "Missing";
// {"hive", "path", "name", "value"}; {"Registry": [...]} or {"PowerPlan": {"previous_guid", "created_guid"}}.
Json to_json(const RegValue& value);
Json to_json(const RegChange& change);
Json to_json(const Prior& prior);
Result<Hive> read_hive(const Json& json);
Result<RegValue> read_reg_value(const Json& json);
Result<RegChange> read_reg_change(const Json& json);
Result<Prior> read_prior(const Json& json);

struct NamedValue {
  std::string name;
  RegValue value;
  friend bool operator==(const NamedValue&, const NamedValue&) = default;
};

// Every registry access of the tweak engine, restore points and startup entries. Holds no
// state: each call opens what it needs and closes it before returning.
class RegistryAccess {
 public:
  virtual ~RegistryAccess() = default;
  // A value or key that does not exist is Missing, never an error. REG_SZ/REG_EXPAND_SZ read
  // as Str (trailing NULs dropped), REG_BINARY as Binary, a 4-byte REG_DWORD as Dword; any
  // other type fails with "{path}\{name} has unsupported type {n}".
  virtual Result<RegValue> read_value(Hive hive, std::string_view path, std::string_view name) = 0;
  // Creates missing keys (only delete_empty_key removes one). Missing deletes the value; an absent value or
  // key is success.
  virtual Result<void> write_value(Hive hive, std::string_view path, std::string_view name, const RegValue& value) = 0;
  // In enumeration order; values of other types are skipped, a value whose data does not fit
  // its type (a REG_DWORD of other than four bytes) is listed as Missing; an absent key is an
  // empty list.
  virtual Result<std::vector<NamedValue>> list_values(Hive hive, std::string_view path) = 0;
  virtual Result<bool> key_exists(Hive hive, std::string_view path) = 0;
  // True when the key was deleted; false when it is absent or holds a value or subkey (and stays).
  virtual Result<bool> delete_empty_key(Hive hive, std::string_view path) = 0;
};

// The production implementation over the raw registry seam.
class SystemRegistryAccess final : public RegistryAccess {
 public:
  explicit SystemRegistryAccess(Registry& raw) : raw_(raw) {}
  Result<RegValue> read_value(Hive hive, std::string_view path, std::string_view name) override;
  Result<void> write_value(Hive hive, std::string_view path, std::string_view name, const RegValue& value) override;
  Result<std::vector<NamedValue>> list_values(Hive hive, std::string_view path) override;
  Result<bool> key_exists(Hive hive, std::string_view path) override;
  Result<bool> delete_empty_key(Hive hive, std::string_view path) override;

 private:
  Registry& raw_;
};

// The conversion rules, shared by every implementation.
// nullopt for a type the record cannot hold; an error for a REG_DWORD that is not 4 bytes.
Result<std::optional<RegValue>> decode_raw_value(const RawValue& raw);
// The registry form of a Dword, Str or Binary (Missing has none).
RawValue encode_raw_value(const RegValue& value);
std::string unsupported_type_text(std::string_view path, std::string_view name, std::uint32_t type);

}  // namespace velocis
