#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace velocis {

// Keys keep declaration order; measured figures are 32-bit floats that print in their
// shortest round-trip form (62.5, 100.0).
using Json =
    nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t, std::uint64_t, float>;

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
auto read_field(const Json& object, std::string_view key, Reader reader) -> decltype(reader(object)) {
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

// How a list's error names the element that failed. Counted: "entry 2 of 3: missing field
// `tweak_id`", counting from 1. Omitted: the element's error alone, as the lists inside records
// (and the page's lists of names) have always answered.
enum class EntryNames { Counted, Omitted };

// Reads every element of a list with `reader`; the one loop for every list we read.
template <class Reader>
auto read_list(const Json& list, Reader reader, EntryNames names = EntryNames::Counted)
    -> Result<std::vector<typename decltype(reader(list))::value_type>> {
  if (!list.is_array()) return fail(type_mismatch(list, "a sequence"));
  std::vector<typename decltype(reader(list))::value_type> items;
  items.reserve(list.size());
  for (const auto& element : list) {
    auto item = reader(element);
    if (!item) {
      if (names == EntryNames::Omitted) return fail(std::move(item.error()));
      return fail("entry " + std::to_string(items.size() + 1) + " of " + std::to_string(list.size()) + ": " +
                  item.error());
    }
    items.push_back(std::move(*item));
  }
  return items;
}

// Writes every element with `writer`, in order; the twin of read_list. Without a writer, each
// element is written by its own to_json.
template <class Range, class Writer>
Json write_list(const Range& items, Writer writer) {
  Json list = Json::array();
  for (const auto& item : items) list.push_back(writer(item));
  return list;
}

template <class Range>
Json write_list(const Range& items) {
  return write_list(items, [](const auto& item) { return to_json(item); });
}

// A list of names, an element's error given alone.
inline Result<std::vector<std::string>> read_string_list(const Json& value) {
  return read_list(value, read_string, EntryNames::Omitted);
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

// Records travel as objects whose keys come from one table per record, so that the names are
// written once and both directions follow the same order:
//   constexpr std::tuple entry_fields{field("tweak_id", &Entry::tweak_id), ...};
//   write_record(entry, entry_fields);  read_record<Entry>(json, entry_fields);
// A field's codec turns its value into JSON and back. A std::optional member is written as
// null when empty and reads absent or null as empty; its codec is that of the value inside.

// Strings, booleans, numbers and lists of them; a list's errors give the element's alone.
template <class T>
struct PlainCodec {
  static Result<T> read(const Json& json) {
    if constexpr (std::is_same_v<T, std::string>)
      return read_string(json);
    else if constexpr (std::is_same_v<T, bool>)
      return read_bool(json);
    else if constexpr (std::is_same_v<T, std::uint8_t>)
      return read_u8(json);
    else if constexpr (std::is_same_v<T, std::uint32_t>)
      return read_u32(json);
    else if constexpr (std::is_same_v<T, std::uint64_t>)
      return read_u64(json);
    else if constexpr (std::is_same_v<T, std::int64_t>)
      return read_i64(json);
    else if constexpr (std::is_same_v<T, float>)
      return read_f32(json);
    else
      return read_list(json, PlainCodec<typename T::value_type>::read, EntryNames::Omitted);
  }
  static Json write(const T& value) { return Json(value); }
};

template <class E, std::size_t N>
struct EnumCodec {
  const std::array<std::string_view, N>* names;
  Result<E> read(const Json& json) const { return read_enum<E>(json, *names); }
  Json write(E value) const { return Json(enum_name(value, *names)); }
};

template <class E, std::size_t N>
constexpr EnumCodec<E, N> enum_codec(const std::array<std::string_view, N>& names) {
  return {&names};
}

// A value with readers of its own: a nested record, a variant.
template <class T>
struct FunctionCodec {
  Result<T> (*read)(const Json&);
  Json (*write)(const T&);
};

template <class T>
constexpr FunctionCodec<T> codec(Result<T> (*read)(const Json&), Json (*write)(const T&)) {
  return {read, write};
}

// A nested record that is only ever written, by its own to_json: a part of an answer.
struct ToJsonCodec {
  Json write(const auto& value) const { return to_json(value); }
};
inline constexpr ToJsonCodec to_json_codec{};

// A list whose elements take `element`'s codec; as for lists of plain values, an element's
// error is given alone.
template <class Codec>
struct ListCodec {
  Codec element;
  auto read(const Json& json) const {
    return read_list(json, [this](const Json& item) { return element.read(item); }, EntryNames::Omitted);
  }
  Json write(const auto& items) const {
    return write_list(items, [this](const auto& item) { return element.write(item); });
  }
};

template <class Codec>
constexpr ListCodec<Codec> list_of(Codec element) {
  return {element};
}

template <class T>
struct OptionalValue {
  using type = T;
  static constexpr bool optional = false;
};
template <class T>
struct OptionalValue<std::optional<T>> {
  using type = T;
  static constexpr bool optional = true;
};

template <class Record, class Member, class Codec>
struct Field {
  std::string_view key;
  Member Record::* member;
  Codec codec;
};

template <class Record, class Member>
constexpr auto field(std::string_view key, Member Record::* member) {
  return Field<Record, Member, PlainCodec<typename OptionalValue<Member>::type>>{key, member, {}};
}

template <class Record, class Member, class Codec>
constexpr auto field(std::string_view key, Member Record::* member, Codec codec) {
  return Field<Record, Member, Codec>{key, member, codec};
}

// The keys a table's records carry, in their order.
template <class... Fields>
constexpr std::array<std::string_view, sizeof...(Fields)> record_keys(const std::tuple<Fields...>& fields) {
  return std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(Fields)>{f.key...}; }, fields);
}

template <class Record, class... Fields>
Json write_record(const Record& record, const std::tuple<Fields...>& fields) {
  Json json = Json::object();
  std::apply(
      [&](const auto&... f) {
        auto write = [&](const auto& one) {
          const auto& value = record.*one.member;
          if constexpr (OptionalValue<std::remove_cvref_t<decltype(value)>>::optional)
            json[std::string(one.key)] = value ? one.codec.write(*value) : Json();
          else
            json[std::string(one.key)] = one.codec.write(value);
        };
        (write(f), ...);
      },
      fields);
  return json;
}

// Reads the fields in table order; the first error is the answer, prefixed as read_field does.
template <class Record, class... Fields>
Result<Record> read_record(const Json& json, const std::tuple<Fields...>& fields) {
  Record record{};
  std::optional<std::string> error;
  std::apply(
      [&](const auto&... f) {
        auto read = [&](const auto& one) {
          auto& member = record.*one.member;
          auto reader = [&](const Json& value) { return one.codec.read(value); };
          auto value = [&] {
            if constexpr (OptionalValue<std::remove_cvref_t<decltype(member)>>::optional)
              return read_optional_field(json, one.key, reader);
            else
              return read_field(json, one.key, reader);
          }();
          if (!value) {
            error = std::move(value.error());
            return false;
          }
          member = std::move(*value);
          return true;
        };
        (read(f) && ...);
      },
      fields);
  if (error) return fail(std::move(*error));
  return record;
}

}  // namespace velocis
