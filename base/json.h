#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace velocis {

// Keys keep declaration order; measured figures are 32-bit floats that print in their
// shortest round-trip form (62.5, 100.0).
using Json = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t,
                                  std::uint64_t, float>;

// Deeper nesting is refused before any value is built: copying, comparing and printing a value
// recurse once per level.
inline constexpr std::size_t max_json_depth = 256;

// Decodes text. The error says, in our words, where (line and column) and what is wrong, e.g.
// not valid JSON at line 3, column 19: the text ends before the value is complete
Result<Json> parse_json(std::string_view text);

// Indented: two spaces, [] for an empty array, no trailing newline. Compact: no whitespace.
inline std::string to_indented(const Json& value) { return value.dump(2); }
inline std::string to_compact(const Json& value) { return value.dump(); }

// The decoder's words for a value of the wrong type, e.g.
// invalid type: string "x", expected a boolean
std::string type_mismatch(const Json& value, std::string_view expected);

// unknown variant `max`, expected one of `Lite`, `Balanced`, `Max`
std::string unknown_variant(std::string_view given, std::span<const std::string_view> expected);

// Field readers for records. A missing key reads as "missing field `key`"; optional fields read
// absent or null as nullopt.
Result<std::string> read_string(const Json& value);
Result<bool> read_bool(const Json& value);
Result<std::uint64_t> read_u64(const Json& value);
Result<std::uint32_t> read_u32(const Json& value);
Result<std::uint8_t> read_u8(const Json& value);
Result<float> read_f32(const Json& value);
Result<std::int64_t> read_i64(const Json& value);

Result<const Json*> field(const Json& object, std::string_view key);
// nullptr when the key is absent or null.
const Json* optional_field(const Json& object, std::string_view key);

// Reads a field with one of the readers above, prefixing errors with the field's name.
template <class Reader>
auto read_field(const Json& object, std::string_view key, Reader reader)
    -> decltype(reader(object)) {
  auto member = field(object, key);
  if (!member) return std::unexpected(member.error());
  auto value = reader(**member);
  if (!value) return std::unexpected("field `" + std::string(key) + "`: " + value.error());
  return value;
}

template <class Reader>
auto read_optional_field(const Json& object, std::string_view key, Reader reader)
    -> Result<std::optional<typename decltype(reader(object))::value_type>> {
  const Json* member = optional_field(object, key);
  if (member == nullptr) return std::nullopt;
  auto value = reader(*member);
  if (!value) return std::unexpected("field `" + std::string(key) + "`: " + value.error());
  return std::optional(std::move(*value));
}

// Reads every element of a list with `reader`; an error names the element, counting from 1:
// entry 2 of 3: missing field `tweak_id`
template <class Reader>
auto read_list(const Json& list, Reader reader)
    -> Result<std::vector<typename decltype(reader(list))::value_type>> {
  if (!list.is_array()) return fail(type_mismatch(list, "a sequence"));
  std::vector<typename decltype(reader(list))::value_type> items;
  items.reserve(list.size());
  for (const auto& element : list) {
    auto item = reader(element);
    if (!item)
      return fail("entry " + std::to_string(items.size() + 1) + " of " + std::to_string(list.size()) + ": " +
                  item.error());
    items.push_back(std::move(*item));
  }
  return items;
}

// Enumerations travel as their variant names, matched exactly (case-sensitive).
template <class E, std::size_t N>
Result<E> read_enum(const Json& value, const std::array<std::string_view, N>& names) {
  if (!value.is_string()) return fail(type_mismatch(value, "a variant name"));
  const auto& text = value.get_ref<const std::string&>();
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == text) return static_cast<E>(i);
  return fail(unknown_variant(text, names));
}

template <class E, std::size_t N>
std::string_view enum_name(E value, const std::array<std::string_view, N>& names) {
  return names[static_cast<std::size_t>(value)];
}

}  // namespace velocis
