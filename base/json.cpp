#include "base/json.h"

#include <cmath>
#include <limits>

namespace velocis {

Result<Json> parse_json(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    return fail(e.what());
  }
}

namespace {

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::number_integer: return "integer `" + value.dump() + "`";
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::object: return "map";
    case Json::value_t::array: return "sequence";
    default: return "value";
  }
}

}  // namespace

std::string type_mismatch(const Json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

std::string unknown_variant(std::string_view given, std::span<const std::string_view> expected) {
  std::string text = "unknown variant `" + std::string(given) + "`, expected one of ";
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i > 0) text += ", ";
    text += "`" + std::string(expected[i]) + "`";
  }
  return text;
}

Result<std::string> read_string(const Json& value) {
  if (!value.is_string()) return fail(type_mismatch(value, "a string"));
  return value.get<std::string>();
}

Result<bool> read_bool(const Json& value) {
  if (!value.is_boolean()) return fail(type_mismatch(value, "a boolean"));
  return value.get<bool>();
}

namespace {

Result<std::uint64_t> read_unsigned(const Json& value, std::uint64_t max, std::string_view expected) {
  if (value.is_number_unsigned()) {
    auto n = value.get<std::uint64_t>();
    if (n > max) return fail("invalid value: integer `" + value.dump() + "`, expected " + std::string(expected));
    return n;
  }
  if (value.is_number_integer()) {  // parsed text stores only negatives signed; built values may hold any
    auto n = value.get<std::int64_t>();
    if (n < 0 || static_cast<std::uint64_t>(n) > max)
      return fail("invalid value: integer `" + value.dump() + "`, expected " + std::string(expected));
    return static_cast<std::uint64_t>(n);
  }
  return fail(type_mismatch(value, expected));
}

}  // namespace

Result<std::uint64_t> read_u64(const Json& value) {
  return read_unsigned(value, std::numeric_limits<std::uint64_t>::max(), "u64");
}

Result<std::uint32_t> read_u32(const Json& value) {
  auto n = read_unsigned(value, std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!n) return std::unexpected(n.error());
  return static_cast<std::uint32_t>(*n);
}

Result<std::uint8_t> read_u8(const Json& value) {
  auto n = read_unsigned(value, 255, "u8");
  if (!n) return std::unexpected(n.error());
  return static_cast<std::uint8_t>(*n);
}

Result<std::int64_t> read_i64(const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return fail("invalid value: integer `" + value.dump() + "`, expected i64");
    return static_cast<std::int64_t>(n);
  }
  return fail(type_mismatch(value, "i64"));
}

Result<float> read_f32(const Json& value) {
  if (!value.is_number()) return fail(type_mismatch(value, "f32"));
  return value.get<float>();
}

Result<const Json*> field(const Json& object, std::string_view key) {
  if (!object.is_object()) return fail(type_mismatch(object, "a map"));
  auto it = object.find(key);
  if (it == object.end()) return fail("missing field `" + std::string(key) + "`");
  return &*it;
}

const Json* optional_field(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

}  // namespace velocis
