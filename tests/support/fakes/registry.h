// The two registry seams in memory: the raw registry (`FakeRegistry`: keys in creation order,
// values with their type and bytes) and the typed RegistryAccess of the tweak engine
// (`FakeRegistryAccess`, every read and write logged). Names compare without regard to ASCII
// case, as Windows' do. Faults come from the decorators in faults.h, or by overriding a method.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/text.h"
#include "engine/registry.h"
#include "platform/raw_registry.h"

namespace velocis::fakes {

// REG_SZ data as Windows stores it: UTF-16LE with its terminating zero.
inline std::vector<std::uint8_t> utf16z(std::string_view text) {
  // Each UTF-16 code unit becomes two bytes, low byte first. For example, "A" gives 0x41 0x00, and
  // U+00E9 gives 0xE9 0x00.
  std::vector<std::uint8_t> out;
  for (char16_t c : utf8_to_utf16(text)) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  // The terminator is one UTF-16 unit, so it takes two zero bytes. Empty text therefore gives
  // exactly {0, 0}.
  out.push_back(0);
  out.push_back(0);
  return out;
}
inline RawValue sz(std::string_view text) { return {reg_type::sz, utf16z(text)}; }
inline RawValue expand_sz(std::string_view text) { return {reg_type::expand_sz, utf16z(text)}; }
// The bytes are stored lowest first, as REG_DWORD keeps them. For example, 0x12345678 becomes 78
// 56 34 12.
inline RawValue dword(std::uint32_t n) {
  return {reg_type::dword, {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16), std::uint8_t(n >> 24)}};
}
// Only the lowest `bytes` bytes of n are written, low byte first. For example, n = 0x1234 with
// bytes = 1 gives {0x34}, and with bytes = 4 gives 34 12 00 00.
inline RawValue little_endian(std::uint32_t type, std::uint64_t n, std::size_t bytes) {
  RawValue raw{type, {}};
  for (std::size_t i = 0; i < bytes; ++i) raw.data.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  return raw;
}

// Keys are one flat list of records searched in order. So creation order is the order enum_subkeys
// reports, and the first spelling of a path is the one kept.
class FakeRegistry : public Registry {
 public:
  // Every parent is made too, as RegCreateKeyExW makes them.
  void add_key(Hive root, std::string_view path) {
    // The loop stops at each backslash and once at the end, taking the prefix before each stop.
    // For example, "A\B\C" yields "A", "A\B" and "A\B\C". An empty path yields one key with an
    // empty path.
    for (std::size_t i = 0; i <= path.size(); ++i) {
      if (i < path.size() && path[i] != '\\') continue;
      auto at = path.substr(0, i);
      // find ignores ASCII case, so adding "a\b" after "A\B" creates nothing new.
      if (find(root, at) == nullptr) keys_.push_back({root, std::string(at), {}});
    }
  }
  // A value whose name matches without regard to case is replaced in place, keeping its first
  // spelling and position. A new name goes to the end, so enum_values lists values in the order
  // they were first set.
  void set(Hive root, std::string_view path, std::string_view name, RawValue value) {
    add_key(root, path);
    auto* key = find(root, path);
    for (auto& v : key->values)
      if (ascii_iequals(v.name, name)) {
        v.value = std::move(value);
        return;
      }
    key->values.push_back({std::string(name), std::move(value)});
  }
  bool has_key(Hive root, std::string_view path) { return find(root, path) != nullptr; }
  // Any failure of query_value, whether a missing key or a missing value, becomes nullopt.
  std::optional<RawValue> get(Hive root, std::string_view path, std::string_view name) {
    auto value = query_value(root, path, name);
    if (!value) return std::nullopt;
    return *value;
  }

  // A missing key and a missing value both answer file_not_found, so callers cannot tell the two
  // apart here.
  OsResult<RawValue> query_value(Hive root, std::string_view path, std::string_view name) override {
    auto* key = find(root, path);
    if (key == nullptr) return os_fail(win_error::file_not_found);
    for (const auto& v : key->values)
      if (ascii_iequals(v.name, name)) return v.value;
    return os_fail(win_error::file_not_found);
  }
  // set creates the whole key chain first, so this write never fails.
  OsResult<void> set_value(Hive root, std::string_view path, std::string_view name, const RawValue& value) override {
    set(root, path, name, value);
    return {};
  }
  OsResult<void> delete_value(Hive root, std::string_view path, std::string_view name) override {
    auto* key = find(root, path);
    if (key == nullptr) return os_fail(win_error::file_not_found);
    auto it =
        std::find_if(key->values.begin(), key->values.end(), [&](auto& v) { return ascii_iequals(v.name, name); });
    if (it == key->values.end()) return os_fail(win_error::file_not_found);
    key->values.erase(it);
    return {};
  }
  // This returns a copy of the key's values in insertion order.
  OsResult<std::vector<NamedRawValue>> enum_values(Hive root, std::string_view path) override {
    auto* key = find(root, path);
    if (key == nullptr) return os_fail(win_error::file_not_found);
    return key->values;
  }
  // The lower-cased path plus a backslash is matched against each lower-cased key path. A
  // remainder with no further backslash is a direct child. For example, under "A", the keys "A\B"
  // and "A\B\C" give only "B". ASCII lowering keeps lengths, so cutting the stored path at
  // prefix.size() returns the child in its stored case.
  OsResult<std::vector<std::string>> enum_subkeys(Hive root, std::string_view path) override {
    if (find(root, path) == nullptr) return os_fail(win_error::file_not_found);
    std::vector<std::string> names;
    auto prefix = ascii_lower(path) + "\\";
    for (const auto& key : keys_) {
      auto lower = ascii_lower(key.path);
      if (key.root != root || !lower.starts_with(prefix)) continue;
      auto rest = std::string_view(key.path).substr(prefix.size());
      if (!rest.empty() && rest.find('\\') == std::string_view::npos) names.emplace_back(rest);
    }
    return names;
  }
  OsResult<std::uint32_t> count_values(Hive root, std::string_view path) override {
    auto* key = find(root, path);
    if (key == nullptr) return os_fail(win_error::file_not_found);
    return static_cast<std::uint32_t>(key->values.size());
  }
  // The key exists at this point, so enum_subkeys succeeds. Any value or any direct child refuses
  // the delete with dir_not_empty.
  OsResult<void> delete_empty_key(Hive root, std::string_view path) override {
    auto* key = find(root, path);
    if (key == nullptr) return os_fail(win_error::file_not_found);
    auto subkeys = enum_subkeys(root, path);
    if (!key->values.empty() || !subkeys->empty()) return os_fail(win_error::dir_not_empty);
    // Matching ignores case, so the record is removed whatever spelling the caller used.
    std::erase_if(keys_, [&](const Key& k) { return k.root == root && ascii_iequals(k.path, path); });
    return {};
  }

 private:
  struct Key {
    Hive root;
    std::string path;
    std::vector<NamedRawValue> values;
  };
  // Linear search returning the first record whose root matches and whose path matches without
  // regard to case.
  Key* find(Hive root, std::string_view path) {
    for (auto& key : keys_)
      if (key.root == root && ascii_iequals(key.path, path)) return &key;
    return nullptr;
  }
  std::vector<Key> keys_;
};

// Values live in a map keyed by the lower-cased (hive, path, name). Keys are tracked apart, as
// lower-cased paths, so a key can exist with no values.
class FakeRegistryAccess : public RegistryAccess {
 public:
  using Place = std::tuple<Hive, std::string, std::string>;

  void put(Hive hive, std::string_view path, std::string_view name, RegValue value) {
    add_key(hive, path);
    values_[place(hive, path, name)] = std::move(value);
  }
  // Every parent is made too, as RegCreateKeyExW makes them.
  void add_key(Hive hive, std::string_view path) {
    // Starting at 1 means a leading backslash never adds an empty key, and an empty path adds
    // nothing. For example, "A\B" adds "a" and "a\b".
    for (std::size_t i = 1; i <= path.size(); ++i)
      if (i == path.size() || path[i] == '\\') keys_.insert({hive, ascii_lower(path.substr(0, i))});
  }
  bool has_key(Hive hive, std::string_view path) const { return keys_.contains({hive, ascii_lower(path)}); }
  // An absent value comes back as RegValue::Missing, not as an error.
  RegValue get(Hive hive, std::string_view path, std::string_view name) const {
    auto it = values_.find(place(hive, path, name));
    return it == values_.end() ? RegValue(RegValue::Missing{}) : it->second;
  }
  const std::map<Place, RegValue>& all() const { return values_; }

  // A read is logged with an empty value and always succeeds.
  Result<RegValue> read_value(Hive hive, std::string_view path, std::string_view name) override {
    reads.push_back({hive, std::string(path), std::string(name), {}});
    return get(hive, path, name);
  }
  // Writing Missing erases only the value and leaves its key in place. Any other value goes
  // through put, which also creates the key chain.
  Result<void> write_value(Hive hive, std::string_view path, std::string_view name, const RegValue& value) override {
    writes.push_back({hive, std::string(path), std::string(name), value});
    if (value.is_missing())
      values_.erase(place(hive, path, name));
    else
      put(hive, path, name, value);
    return {};
  }
  Result<bool> key_exists(Hive hive, std::string_view path) override { return has_key(hive, path); }
  // This answers false when the key is absent, when it holds any value, or when any key lies
  // anywhere below it. Both stores hold lower-cased paths, so comparisons use `lower`.
  Result<bool> delete_empty_key(Hive hive, std::string_view path) override {
    auto lower = ascii_lower(path);
    if (!has_key(hive, path)) return false;
    for (const auto& [where, value] : values_)
      if (std::get<0>(where) == hive && std::get<1>(where) == lower) return false;
    for (const auto& [root, key] : keys_)
      if (root == hive && key.starts_with(lower + "\\")) return false;
    keys_.erase({hive, lower});
    return true;
  }
  // Results come in map order, that is sorted by lower-cased name rather than insertion order, and
  // the names come back lower-cased.
  Result<std::vector<NamedValue>> list_values(Hive hive, std::string_view path) override {
    std::vector<NamedValue> out;
    for (const auto& [where, value] : values_)
      if (std::get<0>(where) == hive && std::get<1>(where) == ascii_lower(path))
        out.push_back({std::get<2>(where), value});
    return out;
  }

  std::vector<RegChange> reads;
  std::vector<RegChange> writes;

 private:
  // Lowering both path and name makes "Foo" and "FOO" the same slot, and the last write wins.
  static Place place(Hive hive, std::string_view path, std::string_view name) {
    return {hive, ascii_lower(path), ascii_lower(name)};
  }
  std::map<Place, RegValue> values_;
  std::set<std::pair<Hive, std::string>> keys_;
};

}  // namespace velocis::fakes
