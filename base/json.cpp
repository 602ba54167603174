/*
 * Wraps the JSON decoder so that its failures read as a line, a column and a plain description,
 * and supplies readers that check a value's type and range before converting it. parse_json scans
 * for excess nesting first and only then decodes. The unsigned readers share one range check, and
 * field and optional_field find the keys that read_field and read_record in json.h build on.
 */
#include "base/json.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velocis {

namespace {

// Line and column (both from 1, the column in characters) of the byte at `offset`.
std::string place_of(std::string_view text, std::size_t offset) {
  // Clamping keeps an offset past the end usable, as for an error at the end of the input.
  offset = std::min(offset, text.size());
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;  // continuation bytes belong to the character before
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Where the nesting first goes deeper than the limit, or npos. Only brackets outside strings
// count; for text that is valid JSON this is exactly the depth the decoder would reach.
std::size_t too_deep_at(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      // Skipping the escaped character keeps a \" inside a string from ending it.
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // With a limit of 256, the 257th bracket still open is reported at its own offset.
      if (++depth > max_json_depth) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::string_view::npos;
}

// What the decoder stumbled on, in words for someone repairing the file by hand. The decoder's
// own message ("... - unexpected X; expected Y") is only sorted by its wording, never shown.
std::string what_is_wrong(std::string_view message, bool at_end) {
  auto says = [&](std::string_view words) { return message.find(words) != std::string_view::npos; };
  // Running off the end decides the cause, whatever the decoder says it expected.
  if (at_end || says("unexpected end of input") || says("missing closing quote"))
    return "the text ends before the value is complete";
  if (says("; expected end of input")) return "more text follows the end of the value";
  if (says("control character")) return "a line break or control character inside a string";
  if (says("UTF-8")) return "bytes that are not UTF-8 inside a string";
  if (says("backslash") || says("\\u") || says("surrogate")) return "an invalid escape sequence in a string";
  if (says("invalid number")) return "a malformed number";
  if (says("invalid literal")) return "a word or sign that is not JSON (unquoted, only true, false and null)";
  if (says("object key")) return "a key that is not a string in double quotes";
  if (says("; expected ':'")) return "a missing `:` after a key";
  if (says("; expected ']'")) return "a missing `,` or `]` in a list";
  if (says("; expected '}'")) return "a missing `,` or `}` in an object";
  return "a character that does not belong here";
}

}  // namespace

Result<Json> parse_json(std::string_view text) {
  // Over-deep text never reaches the decoder, whose work recurses once per level.
  if (auto at = too_deep_at(text); at != std::string_view::npos)
    return fail("not valid JSON at " + place_of(text, at) + ": nested deeper than " + std::to_string(max_json_depth) +
                " levels");
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    // The decoder counts from 1 and stops just past the token it could not take.
    std::size_t offset = e.byte > 0 ? e.byte - 1 : 0;
    // An offset at or past the size means the decoder ran out of text, so truncation is named
    // regardless of the message.
    return fail("not valid JSON at " + place_of(text, offset) + ": " + what_is_wrong(e.what(), offset >= text.size()));
  } catch (const Json::out_of_range&) {
    return fail("not valid JSON: a number is too large");
  } catch (const Json::exception&) {
    return fail("not valid JSON");
  }
}

namespace {

// Names a value for type_mismatch: strings are shown dumped, with their quotes and escapes, and
// other scalars in backticks.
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
  // With given "max" and names Lite and Balanced, this reads: unknown variant `max`, expected one
  // of `Lite`, `Balanced`.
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

// Accepts an integer of either stored kind within 0..max. read_u8 on 300 or -1 fails with "invalid
// value: integer `300`, expected u8" (or `-1`), and on 2.0 with a type mismatch.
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
  // read_unsigned has already bounded the value to u32, so this narrowing loses nothing.
  return static_cast<std::uint32_t>(*n);
}

Result<std::uint8_t> read_u8(const Json& value) {
  auto n = read_unsigned(value, 255, "u8");
  if (!n) return std::unexpected(n.error());
  return static_cast<std::uint8_t>(*n);
}

Result<std::int64_t> read_i64(const Json& value) {
  // Signed storage always fits i64; unsigned storage passes only up to 9223372036854775807.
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
  // Integers pass too and are converted to float, so past 2^24 they round to the nearest float.
  if (!value.is_number()) return fail(type_mismatch(value, "f32"));
  return value.get<float>();
}

Result<const Json*> field(const Json& object, std::string_view key) {
  // A value that is not an object fails as a type mismatch, whereas optional_field answers nullptr
  // for it.
  if (!object.is_object()) return fail(type_mismatch(object, "a map"));
  auto it = object.find(key);
  if (it == object.end()) return fail("missing field `" + std::string(key) + "`");
  // The pointer points into `object` and stays valid only while that value lives unchanged.
  return &*it;
}

const Json* optional_field(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  // Null counts as absent, so an optional member written as null reads back empty.
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

}  // namespace velocis
