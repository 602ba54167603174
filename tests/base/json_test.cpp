/*
 * Tests three parts of the JSON layer: parse_json's error messages, its nesting limit, and the
 * record codec built from tuples of fields. A failed parse reports the line and the character
 * column of the first problem. A nesting check must refuse even input hundreds of thousands of
 * levels deep, naming the position of the first level past the limit. write_record, read_record
 * and record_keys all walk the same field tuple, so its order is the key order of the output.
 */
#include <gtest/gtest.h>

#include "base/json.h"

namespace velocis {
namespace {

struct ParseCase {
  std::string text;
  std::string error;
};

TEST(ParseJson, SaysWhereAndWhatIsWrongInItsOwnWords) {
  // Only the number-too-large case carries no position.
  const ParseCase cases[] = {
      {"", "not valid JSON at line 1, column 1: the text ends before the value is complete"},
      {"[\n  {\n    \"tweak_id\": \"game_mo",
       "not valid JSON at line 3, column 25: the text ends before the value is complete"},
      {"[1]x", "not valid JSON at line 1, column 4: more text follows the end of the value"},
      {"[\"a\nb\"]", "not valid JSON at line 1, column 4: a line break or control character inside a string"},
      {"[\"\xFF\"]", "not valid JSON at line 1, column 3: bytes that are not UTF-8 inside a string"},
      {"[\"\\q\"]", "not valid JSON at line 1, column 4: an invalid escape sequence in a string"},
      {"[-]", "not valid JSON at line 1, column 3: a malformed number"},
      {"[tru]",
       "not valid JSON at line 1, column 5: a word or sign that is not JSON (unquoted, only true, false and null)"},
      {"[1, ?]",
       "not valid JSON at line 1, column 5: a word or sign that is not JSON (unquoted, only true, false and null)"},
      {"{\"a\":1,}", "not valid JSON at line 1, column 8: a key that is not a string in double quotes"},
      {"{\"a\" 1}", "not valid JSON at line 1, column 6: a missing `:` after a key"},
      {"[1 2]", "not valid JSON at line 1, column 4: a missing `,` or `]` in a list"},
      {"{\"a\":1 \"b\":2}", "not valid JSON at line 1, column 10: a missing `,` or `}` in an object"},
      // Columns count characters, not bytes: "é" is one.
      {"[\"é\", ]", "not valid JSON at line 1, column 7: a character that does not belong here"},
      {"[1e999]", "not valid JSON: a number is too large"},
  };
  // ASSERT stops at the first input that unexpectedly parses, so error() is never read from a
  // success.
  for (const auto& c : cases) {
    auto parsed = parse_json(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.error) << c.text;
  }
}

// Builds `depth` openers, then `inner`, then `depth` closers; nested(2, "[", "1", "]") gives
// "[[1]]".
std::string nested(std::size_t depth, std::string_view open, std::string_view inner, std::string_view close) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += inner;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(ParseJson, RefusesNestingDeeperThanTheLimitBeforeBuildingTheValue) {
  auto deepest = parse_json(nested(max_json_depth, "[", "1", "]"));
  ASSERT_TRUE(deepest) << deepest.error();
  // At exactly the limit parsing succeeds, and the compact text is max_json_depth `[`, the digit
  // and max_json_depth `]`, hence 2 * max_json_depth + 1 characters.
  EXPECT_EQ(to_compact(*deepest).size(), 2 * max_json_depth + 1);
  // Brackets inside a string must not count toward the depth, and this object nesting sits one
  // level below the limit.
  EXPECT_TRUE(parse_json(nested(max_json_depth - 1, "{\"k\":", "\"[[[[{{{{\"", "}")));  // brackets in a string

  const ParseCase refused[] = {
      {nested(max_json_depth + 1, "[", "", "]"), "not valid JSON at line 1, column 257: nested deeper than 256 levels"},
      {nested(max_json_depth + 1, "{\"k\":", "1", "}"),
       "not valid JSON at line 1, column 1281: nested deeper than 256 levels"},
      // A request body or a manifest a few hundred thousand levels deep, unclosed as well.
      {std::string(300'000, '['), "not valid JSON at line 1, column 257: nested deeper than 256 levels"},
      {"{\"a\":\n" + nested(400'000, "[{\"b\":", "0", "}]"),
       "not valid JSON at line 2, column 764: nested deeper than 256 levels"},
  };
  for (const auto& c : refused) {
    auto parsed = parse_json(c.text);
    ASSERT_FALSE(parsed) << c.text.substr(0, 40);
    EXPECT_EQ(parsed.error(), c.error) << c.text.substr(0, 40);
  }
}

struct Point {
  std::string name;
  std::optional<std::uint32_t> x;
  friend bool operator==(const Point&, const Point&) = default;
};

// This order is the key order that write_record emits and that record_keys lists.
constexpr std::tuple point_fields{field("name", &Point::name), field("x", &Point::x)};

// These two adapt the table into the reader and writer that codec() pairs up for lists of Points.
Json to_json(const Point& point) { return write_record(point, point_fields); }
Result<Point> read_point(const Json& json) { return read_record<Point>(json, point_fields); }

// A record of records: a list read and written with the element's codec, a part only written.
struct Shape {
  std::vector<Point> points;
  Point centre;
};

// Elements of points are read with read_point and written with to_json, through list_of. centre
// has only a writing codec.
constexpr std::tuple shape_fields{
    field("points", &Shape::points, list_of(codec(read_point, to_json))),
    field("centre", &Shape::centre, to_json_codec),
};

TEST(WriteList, WritesEveryElementInOrderWithItsToJsonOrTheWriterGiven) {
  const std::vector<Point> points{{"a", 1}, {"b", std::nullopt}};
  // An empty x is written as null; the key is not left out.
  EXPECT_EQ(to_compact(write_list(points)), R"([{"name":"a","x":1},{"name":"b","x":null}])");
  EXPECT_EQ(to_compact(write_list(points, [](const Point& p) { return Json(p.name); })), R"(["a","b"])");
  EXPECT_EQ(to_compact(write_list(std::vector<Point>{})), "[]");
  // A span is accepted as well as a vector; subspan(1) leaves only the second point.
  EXPECT_EQ(to_compact(write_list(std::span(points).subspan(1))), R"([{"name":"b","x":null}])");
}

TEST(FieldTables, ListTheirKeysInOrder) {
  // The static_assert shows record_keys can run at compile time.
  static_assert(record_keys(point_fields) == std::array<std::string_view, 2>{"name", "x"});
  EXPECT_EQ(record_keys(shape_fields), (std::array<std::string_view, 2>{"points", "centre"}));
}

TEST(FieldTables, WriteListsAndPartsWithTheCodecsGiven) {
  const Shape shape{{{"a", 1}, {"b", 2}}, {"c", std::nullopt}};
  EXPECT_EQ(to_compact(write_record(shape, shape_fields)),
            R"({"points":[{"name":"a","x":1},{"name":"b","x":2}],"centre":{"name":"c","x":null}})");
  // A default Shape still writes every key: an empty list, and a centre with an empty name and a
  // null x.
  EXPECT_EQ(to_compact(write_record(Shape{}, shape_fields)), R"({"points":[],"centre":{"name":"","x":null}})");
}

TEST(FieldTables, ReadAListOfRecordsBackGivingAnElementsErrorAlone) {
  // This table has only points, so the round trip can compare only that member.
  constexpr std::tuple fields{field("points", &Shape::points, list_of(codec(read_point, to_json)))};
  const Shape shape{{{"a", 1}, {"b", std::nullopt}}, {}};
  EXPECT_EQ(read_record<Shape>(write_record(shape, fields), fields).value().points, shape.points);
  // The first element leaves out the optional x and is accepted. The error comes from the second
  // element, which has no name. The message adds the outer field's name but no element index.
  EXPECT_EQ(read_record<Shape>(parse_json(R"({"points":[{"name":"a"},{"x":2}]})").value(), fields).error(),
            "field `points`: missing field `name`");
  // An object given where a list is expected fails on its type, with the field named.
  EXPECT_EQ(read_record<Shape>(parse_json(R"({"points":{}})").value(), fields).error(),
            "field `points`: invalid type: map, expected a sequence");
}

}  // namespace
}  // namespace velocis
