/*
 * Simulates the Windows registry on the "registry" section of the simulated PC's state. Paths are
 * split into components and walked through "subkeys" without regard to ASCII case. Values are
 * stored in readable form (sz, expand_sz, dword) when their bytes survive the round trip, and as
 * type and hex otherwise; decode turns either form back into raw type and bytes. SimRegistry
 * resolves the desktop user's hive, consults control-surface faults and, for writes, elevation,
 * then reads or changes the section inside the PC's read and change calls. The world functions
 * write the same state without these checks.
 */
#include <cstring>

#include "base/paths.h"
#include "base/text.h"
#include "platform/sim/sim.h"

namespace velocis::sim {

namespace {

// The "registry" section: {"HKCU": key, "HKLM": key, "HKU\\<account>": key}, a key being
// {"values": [{"name", "sz" | "expand_sz" | "dword" | "type" + "hex"}], "subkeys": {name: key}}.
// "HKCU" is the program's own account's hive; `Hive::Hkcu` is the desktop user's, which is
// "HKU\<account>" when another account sits at the desktop (desktop_user_of).
// Names compare without regard to ASCII case, as Windows' do.

template <class J>
J* find_child(J& key, std::string_view name) {
  // A key without "subkeys" has no children; the scan returns the first name that matches
  // case-insensitively. As a template it serves both const and mutable Json.
  auto subkeys = key.find("subkeys");
  if (subkeys == key.end()) return nullptr;
  for (auto it = subkeys->begin(); it != subkeys->end(); ++it)
    if (ascii_iequals(it.key(), name)) return &*it;
  return nullptr;
}

template <class J>
J* find_key(J& registry, std::string_view root, std::string_view path) {
  // The root name is looked up exactly, not case-insensitively; an empty path answers the root key
  // itself.
  auto top = registry.find(root);
  if (top == registry.end()) return nullptr;
  J* key = &*top;
  for (const auto& part : path_components(path, key_separators)) {
    key = find_child(*key, part);
    if (key == nullptr) return nullptr;
  }
  return key;
}

Json& create_key(Json& registry, std::string_view root, std::string_view path) {
  // Missing roots and components are created as empty objects, while existing ones keep their
  // stored spelling: creating "Software\Foo" under an existing "SOFTWARE" adds only "Foo" below
  // "SOFTWARE".
  Json* key = &registry[std::string(root)];
  for (const auto& part : path_components(path, key_separators)) {
    Json* child = find_child(*key, part);
    if (child == nullptr) {
      child = &((*key)["subkeys"][std::string(part)] = Json::object());
    }
    key = child;
  }
  return *key;
}

// Two lowercase digits per byte, high nibble first: 0xA5 becomes "a5".
std::string to_hex(const std::vector<std::uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  // Letters of either case map to 10–15; an odd trailing character is dropped, so "a5f" gives
  // {0xA5}.
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  return out;
}

// UTF-16LE code units plus a two-byte terminator: "A" gives {0x41, 0, 0, 0}.
std::vector<std::uint8_t> utf16_bytes(std::string_view text) {
  auto wide = utf8_to_utf16(text);
  std::vector<std::uint8_t> out;
  for (char16_t c : wide) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// Readable forms are tried first; a raw entry without "type" gives type 0, and one without "hex"
// gives empty data. A dword is little-endian: 0x12345678 gives {0x78, 0x56, 0x34, 0x12}.
RawValue decode(const Json& v) {
  if (v.contains("sz")) return {reg_type::sz, utf16_bytes(v["sz"].get<std::string>())};
  if (v.contains("expand_sz")) return {reg_type::expand_sz, utf16_bytes(v["expand_sz"].get<std::string>())};
  if (v.contains("dword")) {
    auto n = v["dword"].get<std::uint32_t>();
    return {reg_type::dword, {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16), std::uint8_t(n >> 24)}};
  }
  return {v.value("type", 0u), from_hex(v.value("hex", ""))};
}

// Readable forms where the data round-trips exactly; raw type and bytes otherwise.
Json encode(std::string_view name, const RawValue& value) {
  Json v = {{"name", name}};
  const auto& d = value.data;
  // A dword of any size other than 4 bytes falls through to the raw form.
  if (value.type == reg_type::dword && d.size() == 4) {
    v["dword"] = std::uint32_t(d[0]) | std::uint32_t(d[1]) << 8 | std::uint32_t(d[2]) << 16 | std::uint32_t(d[3]) << 24;
    return v;
  }
  // Strings are made readable only when the data has even length and ends in a zero pair.
  if ((value.type == reg_type::sz || value.type == reg_type::expand_sz) && d.size() >= 2 && d.size() % 2 == 0 &&
      d[d.size() - 1] == 0 && d[d.size() - 2] == 0) {
    std::u16string wide;
    // Stops before the terminating pair, which utf16_bytes adds back.
    for (std::size_t i = 0; i + 2 < d.size(); i += 2) wide += static_cast<char16_t>(d[i] | d[i + 1] << 8);
    // An embedded null or bytes that do not re-encode identically would change on the next read,
    // so these keep the hex form.
    if (wide.find(u'\0') == std::u16string::npos) {
      auto text = utf16_to_utf8(wide);
      if (utf16_bytes(text) == d) {
        v[value.type == reg_type::sz ? "sz" : "expand_sz"] = text;
        return v;
      }
    }
  }
  v["type"] = value.type;
  v["hex"] = to_hex(d);
  return v;
}

// Replaces the first value whose name matches case-insensitively, keeping the stored spelling of
// its name; otherwise appends. A "values" member that is not an array is reset first.
void set_in(Json& reg, std::string_view root, std::string_view path, std::string_view name, const RawValue& value) {
  Json& key = create_key(reg, root, path);
  Json& values = key["values"];
  if (!values.is_array()) values = Json::array();
  for (auto& v : values)
    if (ascii_iequals(v.value("name", ""), name)) {
      v = encode(v.value("name", ""), value);
      return;
    }
  values.push_back(encode(name, value));
}

class SimRegistry final : public Registry {
 public:
  explicit SimRegistry(std::shared_ptr<SimPc> pc) : pc_(std::move(pc)) {}

  OsResult<RawValue> query_value(Hive hive, std::string_view path, std::string_view name) override {
    auto root = TRY(root_of(hive));
    // The fault is checked before the lookup, so a set fault fails the read even for a value that
    // does not exist.
    if (auto code = pc_->fault("registry.read", target(root, path, name))) return os_fail(*code);
    return pc_->read("registry", [&](const Json& reg) -> OsResult<RawValue> {
      const Json* key = find_key(reg, root, path);
      if (key == nullptr || !key->contains("values")) return os_fail(win_error::file_not_found);
      for (const auto& v : (*key)["values"])
        if (ascii_iequals(v.value("name", ""), name)) return decode(v);
      return os_fail(win_error::file_not_found);
    });
  }

  OsResult<void> set_value(Hive hive, std::string_view path, std::string_view name, const RawValue& value) override {
    auto root = TRY(root_of(hive));
    if (auto code = denied(hive, path, "registry.set", target(root, path, name))) return os_fail(*code);
    // Intermediate keys are created as needed; once denied passes, the write cannot fail.
    pc_->change("registry", [&](Json& reg) { set_in(reg, root, path, name, value); });
    return {};
  }

  OsResult<void> delete_value(Hive hive, std::string_view path, std::string_view name) override {
    auto root = TRY(root_of(hive));
    // The key's existence is checked before denied, so a missing key reports file_not_found even
    // where a write would be refused; a missing value is found only afterwards.
    auto exists = pc_->read("registry", [&](const Json& reg) { return find_key(reg, root, path) != nullptr; });
    if (!exists) return os_fail(win_error::file_not_found);
    if (auto code = denied(hive, path, "registry.delete", target(root, path, name))) return os_fail(*code);
    return pc_->change("registry", [&](Json& reg) -> OsResult<void> {
      Json* key = find_key(reg, root, path);
      if (key == nullptr || !key->contains("values")) return os_fail(win_error::file_not_found);
      auto& values = (*key)["values"];
      for (auto it = values.begin(); it != values.end(); ++it)
        if (ascii_iequals(it->value("name", ""), name)) {
          values.erase(it);
          return {};
        }
      return os_fail(win_error::file_not_found);
    });
  }

  OsResult<std::vector<NamedRawValue>> enum_values(Hive hive, std::string_view path) override {
    auto root = TRY(root_of(hive));
    if (auto code = pc_->fault("registry.read", target(root, path, ""))) return os_fail(*code);
    return pc_->read("registry", [&](const Json& reg) -> OsResult<std::vector<NamedRawValue>> {
      const Json* key = find_key(reg, root, path);
      if (key == nullptr) return os_fail(win_error::file_not_found);
      std::vector<NamedRawValue> out;
      // A key with no "values" yields an empty list, not an error.
      if (key->contains("values"))
        for (const auto& v : (*key)["values"]) out.push_back({v.value("name", ""), decode(v)});
      return out;
    });
  }

  OsResult<std::vector<std::string>> enum_subkeys(Hive hive, std::string_view path) override {
    auto root = TRY(root_of(hive));
    // No fault is consulted here, unlike enum_values; names come in the JSON object's iteration
    // order.
    return pc_->read("registry", [&](const Json& reg) -> OsResult<std::vector<std::string>> {
      const Json* key = find_key(reg, root, path);
      if (key == nullptr) return os_fail(win_error::file_not_found);
      std::vector<std::string> out;
      if (key->contains("subkeys"))
        for (const auto& [name, node] : (*key)["subkeys"].items()) out.push_back(name);
      return out;
    });
  }

  OsResult<std::uint32_t> count_values(Hive root, std::string_view path) override {
    // Goes through enum_values, so "registry.read" faults apply to the count as well.
    auto values = enum_values(root, path);
    if (!values) return std::unexpected(values.error());
    return static_cast<std::uint32_t>(values->size());
  }

  OsResult<void> delete_empty_key(Hive hive, std::string_view path) override {
    auto root = TRY(root_of(hive));
    auto exists = pc_->read("registry", [&](const Json& reg) { return find_key(reg, root, path) != nullptr; });
    if (!exists) return os_fail(win_error::file_not_found);
    if (auto code = denied(hive, path, "registry.delete", target(root, path, ""))) return os_fail(*code);
    auto parts = path_components(path, key_separators);
    // An empty path names the hive's root.
    if (parts.empty()) return os_fail(win_error::access_denied);  // a hive's root is never deleted
    return pc_->change("registry", [&](Json& reg) -> OsResult<void> {
      Json* key = find_key(reg, root, path);
      if (key == nullptr) return os_fail(win_error::file_not_found);
      // A member counts only when present and non-empty, so an empty "values" array does not block
      // deletion.
      auto holds = [&](const char* part) { return key->contains(part) && !(*key)[part].empty(); };
      if (holds("values") || holds("subkeys")) return os_fail(win_error::dir_not_empty);
      // The parent path is the prefix of path before the last component, found by pointer offset,
      // which relies on the parts viewing into path: "Software\Foo" gives "Software\".
      auto parent_path = path.substr(0, static_cast<std::size_t>(parts.back().data() - path.data()));
      // The parent exists because the key itself was found below it.
      Json& siblings = (*find_key(reg, root, parent_path))["subkeys"];
      for (auto it = siblings.begin(); it != siblings.end(); ++it)
        if (ascii_iequals(it.key(), parts.back())) {
          siblings.erase(it);
          break;
        }
      // A key without subkeys is written without the member, as the profile writes it.
      if (siblings.empty()) find_key(reg, root, parent_path)->erase("subkeys");
      return {};
    });
  }

 private:
  static std::string target(std::string_view root, std::string_view path, std::string_view name) {
    // The string that fault rules match, such as "HKLM\Software\X\Name"; an empty name leaves a
    // trailing backslash.
    return std::string(root) + "\\" + std::string(path) + "\\" + std::string(name);
  }

  // Hive::Hklm is fixed; any other hive is the desktop user's, and fails with no_desktop_user when
  // nobody is at the desktop.
  OsResult<std::string> root_of(Hive hive) {
    if (hive == Hive::Hklm) return "HKLM";
    auto user = desktop_user_of(*pc_);
    if (!user.found) return os_fail(win_error::no_desktop_user);
    return user.hive;
  }

  // HKLM, and the user's own Software\Policies (its users may only read it), are writable only
  // by an elevated process; faults set by the control surface apply too.
  std::optional<std::uint32_t> denied(Hive root, std::string_view path, std::string_view operation,
                                      std::string_view what) {
    // A fault takes precedence over the elevation check.
    if (auto code = pc_->fault(operation, what)) return code;
    // The path is lowered so any casing of "Software\Policies\" matches; a "machine" section
    // without "elevated" counts as elevated.
    if (root == Hive::Hklm || ascii_lower(path).starts_with("software\\policies\\")) {
      bool elevated = pc_->read("machine", [](const Json& m) { return m.value("elevated", true); });
      if (!elevated) return win_error::access_denied;
    }
    return std::nullopt;
  }

  std::shared_ptr<SimPc> pc_;
};

}  // namespace

// The world writes the desktop user's hive, or the program's own when nobody is at the desktop.
std::string world_root(SimPc& pc, Hive hive) { return hive == Hive::Hklm ? "HKLM" : desktop_user_of(pc).hive; }

void world_set_value(SimPc& pc, Hive hive, std::string_view path, std::string_view name, const RawValue& value) {
  // Unlike SimRegistry, this neither consults faults nor checks elevation, and it creates the key
  // path as needed.
  auto root = world_root(pc, hive);
  pc.change("registry", [&](Json& reg) { set_in(reg, root, path, name, value); });
}

// Answers whether a value was removed; a missing key, missing "values" or unmatched name gives
// false, without error.
bool world_delete_value(SimPc& pc, Hive hive, std::string_view path, std::string_view name) {
  auto root = world_root(pc, hive);
  return pc.change("registry", [&](Json& reg) {
    Json* key = find_key(reg, root, path);
    if (key == nullptr || !key->contains("values")) return false;
    auto& values = (*key)["values"];
    for (auto it = values.begin(); it != values.end(); ++it)
      if (ascii_iequals(it->value("name", ""), name)) {
        values.erase(it);
        return true;
      }
    return false;
  });
}

std::unique_ptr<Registry> make_registry(std::shared_ptr<SimPc> pc) {
  return std::make_unique<SimRegistry>(std::move(pc));
}

}  // namespace velocis::sim
