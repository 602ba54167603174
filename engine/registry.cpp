/*
 * Converts registry values and revert snapshots between in-memory variants, JSON and the raw bytes
 * the registry stores, and maps raw registry calls onto RegValue rules. In JSON, a variant with
 * data is a one-key object naming it, and a unit variant is a bare string. Record fields go
 * through tuples of field descriptors that both reading and writing use. SystemRegistryAccess
 * turns "not found" into a Missing value, an empty list or false rather than an error, and writing
 * Missing deletes the value.
 */
#include "engine/registry.h"

#include "base/text.h"

namespace velocis {

// Returns a pointer into this value, or null when it holds another alternative. The pointer is
// valid only while the value lives unchanged.
const std::uint32_t* RegValue::dword() const {
  auto* v = std::get_if<Dword>(&data);
  return v ? &v->value : nullptr;
}

const std::string* RegValue::str() const {
  auto* v = std::get_if<Str>(&data);
  return v ? &v->text : nullptr;
}

// Dword 5 becomes {"Dword":5}, and Missing becomes the bare string "Missing".
Json to_json(const RegValue& value) {
  struct {
    Json operator()(const RegValue::Dword& v) { return {{"Dword", v.value}}; }
    Json operator()(const RegValue::Str& v) { return {{"Str", v.text}}; }
    Json operator()(const RegValue::Binary& v) { return {{"Binary", v.bytes}}; }
    Json operator()(const RegValue::Missing&) { return "Missing"; }
  } visitor;
  return std::visit(visitor, value.data);
}

namespace {

// The same tuple drives both to_json and read_reg_change, so a field added here changes both
// directions.
constexpr std::tuple reg_change_fields{
    field("hive", &RegChange::hive, enum_codec<Hive>(hive_names)),
    field("path", &RegChange::path),
    field("name", &RegChange::name),
    field("value", &RegChange::value, codec(read_reg_value, to_json)),
};

constexpr std::tuple power_plan_fields{
    field("previous_guid", &Prior::PowerPlan::previous_guid),
    field("created_guid", &Prior::PowerPlan::created_guid),
};

}  // namespace

Json to_json(const RegChange& change) { return write_record(change, reg_change_fields); }

// Anything that does not hold Registry is written as PowerPlan.
Json to_json(const Prior& prior) {
  if (auto* registry = std::get_if<Prior::Registry>(&prior.data)) {
    return {{"Registry", write_list(registry->changes)}};
  }
  return {{"PowerPlan", write_record(std::get<Prior::PowerPlan>(prior.data), power_plan_fields)}};
}

Result<Hive> read_hive(const Json& json) { return read_enum<Hive>(json, hive_names); }

namespace {

constexpr std::array<std::string_view, 4> reg_value_names = {"Dword", "Str", "Binary", "Missing"};
constexpr std::array<std::string_view, 2> prior_names = {"Registry", "PowerPlan"};

// A variant with data is an object with one key naming it; one without is the bare name.
Result<std::pair<std::string, const Json*>> read_tagged(const Json& json, std::span<const std::string_view> names) {
  // A bare string is returned with any text and a null body; the callers check the tag themselves.
  if (json.is_string()) return std::pair<std::string, const Json*>(json.get<std::string>(), nullptr);
  if (!json.is_object()) return fail(type_mismatch(json, "a variant"));
  // An empty object or one with several keys is refused; for example, {"Dword":1,"Str":"x"} gives
  // "map with 2 keys".
  if (json.size() != 1)
    return fail("invalid value: map with " + std::to_string(json.size()) + " keys, expected a variant");
  auto it = json.begin();
  for (auto name : names)
    if (name == it.key()) return std::pair<std::string, const Json*>(it.key(), &*it);
  return fail(unknown_variant(it.key(), names));
}

}  // namespace

Result<RegValue> read_reg_value(const Json& json) {
  auto [tag, body] = TRY(read_tagged(json, reg_value_names));
  if (tag == "Missing") {
    // Missing accepts both "Missing" and {"Missing":null}; any other body is refused.
    if (body != nullptr && !body->is_null()) return fail("invalid type: map, expected unit variant `Missing`");
    return RegValue(RegValue::Missing{});
  }
  // A bare string naming a data variant is a type error, and an unknown bare string is an
  // unknown-variant error.
  if (body == nullptr) {
    bool known = tag == "Dword" || tag == "Str" || tag == "Binary";
    if (!known) return fail(unknown_variant(tag, reg_value_names));
    return fail("invalid type: unit variant, expected newtype variant `" + tag + "`");
  }
  if (tag == "Dword") return RegValue(RegValue::Dword{TRY(read_u32(*body))});
  if (tag == "Str") return RegValue(RegValue::Str{TRY(read_string(*body))});
  // Only Binary can remain here, since read_tagged admitted only the four names and Missing
  // returned earlier.
  return RegValue(RegValue::Binary{TRY(read_list(*body, read_u8, EntryNames::Omitted))});
}

Result<RegChange> read_reg_change(const Json& json) { return read_record<RegChange>(json, reg_change_fields); }

namespace {

constexpr std::tuple reg_key_fields{
    field("hive", &RegKey::hive, enum_codec<Hive>(hive_names)),
    field("path", &RegKey::path),
};

}  // namespace

Json to_json(const RegKey& key) { return write_record(key, reg_key_fields); }

Result<RegKey> read_reg_key(const Json& json) { return read_record<RegKey>(json, reg_key_fields); }

Result<Prior> read_prior(const Json& json) {
  auto [tag, body] = TRY(read_tagged(json, prior_names));
  // As in read_reg_value, a bare name is either unknown or lacks the data that both variants need.
  if (body == nullptr) {
    bool known = tag == "Registry" || tag == "PowerPlan";
    if (!known) return fail(unknown_variant(tag, prior_names));
    return fail("invalid type: unit variant, expected a variant with data `" + tag + "`");
  }
  if (tag == "Registry") return Prior{Prior::Registry{TRY(read_list(*body, read_reg_change, EntryNames::Omitted))}};
  // Only PowerPlan can remain here.
  return Prior{TRY(read_record<Prior::PowerPlan>(*body, power_plan_fields))};
}

std::string unsupported_type_text(std::string_view path, std::string_view name, std::uint32_t type) {
  return std::string(path) + "\\" + std::string(name) + " has unsupported type " + std::to_string(type);
}

// A type it cannot represent gives an empty optional rather than an error, so each caller chooses
// how to treat it. Only a DWORD of the wrong length is an error.
Result<std::optional<RegValue>> decode_raw_value(const RawValue& raw) {
  switch (raw.type) {
    case reg_type::sz:
    // REG_EXPAND_SZ is decoded the same way as REG_SZ and comes back as a Str.
    case reg_type::expand_sz: return std::optional<RegValue>(RegValue::Str{decode_utf16le(raw.data)});
    case reg_type::binary: return std::optional<RegValue>(RegValue::Binary{raw.data});
    case reg_type::dword: {
      if (raw.data.size() != 4) return fail(OsError{win_error::invalid_data});
      const auto& d = raw.data;
      // Little-endian: bytes 01 00 00 00 give 1, and 00 01 00 00 give 256.
      return std::optional<RegValue>(RegValue::Dword{std::uint32_t(d[0]) | std::uint32_t(d[1]) << 8 |
                                                     std::uint32_t(d[2]) << 16 | std::uint32_t(d[3]) << 24});
    }
    default: return std::optional<RegValue>();
  }
}

// A Str is always written as REG_SZ, whatever type it was read from.
RawValue encode_raw_value(const RegValue& value) {
  if (auto* d = std::get_if<RegValue::Dword>(&value.data)) {
    auto n = d->value;
    // The low byte goes first: 0x12345678 is stored as 78 56 34 12.
    return {reg_type::dword, {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16), std::uint8_t(n >> 24)}};
  }
  if (auto* s = std::get_if<RegValue::Str>(&value.data)) {
    RawValue raw{reg_type::sz, {}};
    for (char16_t c : utf8_to_utf16(s->text)) {
      raw.data.push_back(static_cast<std::uint8_t>(c & 0xFF));
      raw.data.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    // UTF-16LE units followed by one zero unit: "ab" becomes 61 00 62 00 00 00.
    raw.data.push_back(0);  // one terminating NUL character
    raw.data.push_back(0);
    return raw;
  }
  if (auto* b = std::get_if<RegValue::Binary>(&value.data)) return {reg_type::binary, b->bytes};
  // Missing yields a default RawValue; write_value deletes instead of encoding Missing.
  return {};
}

Result<RegValue> SystemRegistryAccess::read_value(Hive hive, std::string_view path, std::string_view name) {
  auto raw = raw_.query_value(hive, path, name);
  if (!raw) {
    // An absent value reads as Missing, which matches writing Missing to delete it.
    if (is_not_found(raw.error())) return RegValue(RegValue::Missing{});
    return fail(raw.error());
  }
  auto value = TRY(decode_raw_value(*raw));
  if (!value) return fail(unsupported_type_text(path, name, raw->type));
  return std::move(*value);
}

Result<void> SystemRegistryAccess::write_value(Hive hive, std::string_view path, std::string_view name,
                                               const RegValue& value) {
  if (value.is_missing()) {
    auto deleted = raw_.delete_value(hive, path, name);
    // Deleting a value that is already absent counts as success, so writing Missing twice succeeds
    // both times.
    if (!deleted && !is_not_found(deleted.error())) return fail(deleted.error());
    return {};
  }
  auto set = raw_.set_value(hive, path, name, encode_raw_value(value));
  if (!set) return fail(set.error());
  return {};
}

Result<std::vector<NamedValue>> SystemRegistryAccess::list_values(Hive hive, std::string_view path) {
  auto raw = raw_.enum_values(hive, path);
  if (!raw) {
    if (is_not_found(raw.error())) return std::vector<NamedValue>{};
    return fail(raw.error());
  }
  std::vector<NamedValue> values;
  for (const auto& entry : *raw) {
    // One value whose data does not fit its type fails no list: it is there, with nothing readable.
    auto value = decode_raw_value(entry.value);
    // Data that fails to decode becomes a Missing entry, while an unsupported type (empty
    // optional) is left out of the list.
    if (!value)
      values.push_back({entry.name, RegValue::Missing{}});
    else if (*value)
      values.push_back({entry.name, std::move(**value)});
  }
  return values;
}

Result<bool> SystemRegistryAccess::key_exists(Hive hive, std::string_view path) {
  // A key counts as existing whenever its values can be counted; any error other than not found is
  // passed on.
  auto counted = raw_.count_values(hive, path);
  if (counted) return true;
  if (is_not_found(counted.error())) return false;
  return fail(counted.error());
}

Result<bool> SystemRegistryAccess::delete_empty_key(Hive hive, std::string_view path) {
  auto deleted = raw_.delete_empty_key(hive, path);
  if (deleted) return true;
  // A missing key or one that still has subkeys gives false rather than an error, so callers can
  // try each key without checking first.
  if (is_not_found(deleted.error()) || deleted.error().code == win_error::dir_not_empty) return false;
  return fail(deleted.error());
}

}  // namespace velocis
