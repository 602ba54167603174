/*
 * Tests SystemRegistryAccess over a FakeRegistry raw layer, and the JSON forms of RegValue,
 * RegChange and Prior. Read cases store a raw type and bytes and compare the converted result.
 * Write cases check the raw bytes stored and then read them back. RefusingRegistry fails every raw
 * call with one code, which shows which codes become a Missing value, an empty list or a false
 * answer, and which surface as os_error_text errors. JSON cases round-trip each form and pin the
 * exact error text for each damaged input.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/registry.h"
#include "tests/support/fakes/registry.h"

namespace velocis {
namespace {

using fakes::FakeRegistry;
using Bytes = std::vector<std::uint8_t>;

// Most cases use this key, and its text appears in the unsupported-type error messages.
constexpr std::string_view key = R"(Software\VelocisTest)";

// Each UTF-16 code unit is written low byte first, then `terminators` zero pairs are added; u"400"
// with one terminator gives '4',0,'0',0,'0',0,0,0, and zero terminators add no NUL.
Bytes utf16z(std::u16string_view text, int terminators = 1) {
  Bytes out;
  for (char16_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  for (int i = 0; i < terminators; ++i) out.insert(out.end(), {0, 0});
  return out;
}

// access is declared after raw so that raw is already constructed when access is given it.
class RegistryAccessOverRaw : public ::testing::Test {
 protected:
  FakeRegistry raw;
  SystemRegistryAccess access{raw};
};

struct ReadCase {
  std::string label;
  RawValue stored;
  // A Result, so a case can expect an error text instead of a value.
  Result<RegValue> expected;
};

// A dword must be exactly 4 little-endian bytes: 01 00 00 80 is 0x80000001, which is 2147483649.
// Strings lose every trailing NUL and need no terminator. expand_sz stays unexpanded. Any type
// other than sz, expand_sz, binary and dword fails and names the type's number.
TEST_F(RegistryAccessOverRaw, ReadsEachTypeByTheRules) {
  const ReadCase cases[] = {
      {"sz", {reg_type::sz, utf16z(u"400")}, RegValue::Str{"400"}},
      {"sz with every trailing NUL dropped", {reg_type::sz, utf16z(u"1", 3)}, RegValue::Str{"1"}},
      {"sz without terminator", {reg_type::sz, Bytes{'6', 0}}, RegValue::Str{"6"}},
      {"empty sz", {reg_type::sz, Bytes{}}, RegValue::Str{""}},
      {"non-ASCII sz", {reg_type::sz, utf16z(u"گیم")}, RegValue::Str{"گیم"}},
      {"expand_sz unexpanded", {reg_type::expand_sz, utf16z(u"%SystemRoot%\\x")}, RegValue::Str{"%SystemRoot%\\x"}},
      {"binary", {reg_type::binary, Bytes{0, 255, 7}}, RegValue::Binary{{0, 255, 7}}},
      {"dword", {reg_type::dword, Bytes{0x01, 0x00, 0x00, 0x80}}, RegValue::Dword{2147483649u}},
      {"dword max", {reg_type::dword, Bytes{0xFF, 0xFF, 0xFF, 0xFF}}, RegValue::Dword{4294967295u}},
      {"short dword", {reg_type::dword, Bytes{1, 0, 0}}, fail("The data is invalid. (os error 13)")},
      {"long dword", {reg_type::dword, Bytes{1, 0, 0, 0, 0}}, fail("The data is invalid. (os error 13)")},
      {"qword", {reg_type::qword, Bytes(8, 1)}, fail(R"(Software\VelocisTest\v has unsupported type 11)")},
      {"multi_sz", {reg_type::multi_sz, utf16z(u"a", 2)}, fail(R"(Software\VelocisTest\v has unsupported type 7)")},
      {"none", {reg_type::none, Bytes{}}, fail(R"(Software\VelocisTest\v has unsupported type 0)")},
      {"big-endian dword",
       {reg_type::dword_big_endian, Bytes(4, 0)},
       fail(R"(Software\VelocisTest\v has unsupported type 5)")},
  };
  // Every case overwrites the same value v, so each read sees only that case's data.
  for (const auto& c : cases) {
    raw.set(Hive::Hkcu, key, "v", c.stored);
    EXPECT_EQ(access.read_value(Hive::Hkcu, key, "v"), c.expected) << c.label;
  }
}

// An absent key, an absent value and a value held only in the other hive all read as Missing, not
// as errors.
TEST_F(RegistryAccessOverRaw, AbsentKeysAndValuesAreMissingNotErrors) {
  EXPECT_EQ(access.read_value(Hive::Hkcu, R"(Software\Nowhere\Deep)", "x").value(), RegValue(RegValue::Missing{}));
  raw.set(Hive::Hklm, key, "other", {reg_type::dword, Bytes(4, 0)});
  EXPECT_EQ(access.read_value(Hive::Hklm, key, "x").value(), RegValue(RegValue::Missing{}));
  EXPECT_EQ(access.read_value(Hive::Hkcu, key, "other").value(), RegValue(RegValue::Missing{}));  // other hive
}

// A raw registry that refuses with one code for every operation.
class RefusingRegistry : public FakeRegistry {
 public:
  // Only the six operations below refuse; anything else is inherited from FakeRegistry unchanged.
  explicit RefusingRegistry(std::uint32_t code) : code_(code) {}
  OsResult<RawValue> query_value(Hive, std::string_view, std::string_view) override { return os_fail(code_); }
  OsResult<void> set_value(Hive, std::string_view, std::string_view, const RawValue&) override {
    return os_fail(code_);
  }
  OsResult<void> delete_value(Hive, std::string_view, std::string_view) override { return os_fail(code_); }
  OsResult<std::vector<NamedRawValue>> enum_values(Hive, std::string_view) override { return os_fail(code_); }
  OsResult<std::uint32_t> count_values(Hive, std::string_view) override { return os_fail(code_); }
  OsResult<void> delete_empty_key(Hive, std::string_view) override { return os_fail(code_); }

 private:
  std::uint32_t code_;
};

// A key that is absent, or that holds something and so stays, is an answer; any other refusal
// is an error.
TEST(RegistryAccessFailures, AKeyAbsentOrInUseIsNoError) {
  // answered means the delete returns false without an error.
  struct Case {
    std::uint32_t code;
    bool answered;
  };
  // Codes 2, 3 and 145 come back as false, meaning nothing was deleted; code 5 comes back as its
  // error text.
  for (auto [code, answered] : {Case{2, true}, Case{3, true}, Case{145, true}, Case{5, false}}) {
    RefusingRegistry raw(code);
    SystemRegistryAccess access(raw);
    auto deleted = access.delete_empty_key(Hive::Hklm, key);
    if (answered)
      EXPECT_EQ(deleted, false) << code;
    else
      EXPECT_EQ(deleted.error(), os_error_text(code));
  }
  // Over a plain fake, key_exists is false until add_key creates the key.
  FakeRegistry raw;
  SystemRegistryAccess access(raw);
  EXPECT_EQ(access.key_exists(Hive::Hklm, key), false);
  raw.add_key(Hive::Hklm, key);
  EXPECT_EQ(access.key_exists(Hive::Hklm, key), true);
  // A denial is an error, not a false answer.
  RefusingRegistry denied(5);
  EXPECT_EQ(SystemRegistryAccess(denied).key_exists(Hive::Hklm, key).error(), os_error_text(5));
}

TEST(RegistryAccessFailures, OnlyNotFoundCodesMeanMissing) {
  struct Case {
    std::uint32_t code;
    bool missing;
  };
  // The two not-found codes turn a read into Missing, a delete into success and a list into empty;
  // 5 and 87 pass through as errors for all three.
  for (auto [code, missing] : {Case{2, true}, Case{3, true}, Case{5, false}, Case{87, false}}) {
    RefusingRegistry raw(code);
    SystemRegistryAccess access(raw);
    auto read = access.read_value(Hive::Hklm, key, "v");
    // Writing Missing means deleting the value.
    auto removed = access.write_value(Hive::Hklm, key, "v", RegValue::Missing{});
    auto listed = access.list_values(Hive::Hklm, key);
    if (missing) {
      EXPECT_EQ(read.value(), RegValue(RegValue::Missing{})) << code;
      EXPECT_TRUE(removed) << code;
      EXPECT_TRUE(listed && listed->empty()) << code;
    } else {
      EXPECT_EQ(read.error(), os_error_text(code));
      EXPECT_EQ(removed.error(), os_error_text(code));
      EXPECT_EQ(listed.error(), os_error_text(code));
    }
    // A set never treats not-found as success.
    EXPECT_EQ(access.write_value(Hive::Hklm, key, "v", RegValue::Dword{1}).error(), os_error_text(code));
  }
}

struct WriteCase {
  RegValue value;
  RawValue stored;
};

// A Dword becomes 4 little-endian bytes. A Str becomes UTF-16LE with one terminator, so "" is two
// zero bytes and "ü" is FC 00 00 00. Binary is stored as given.
TEST_F(RegistryAccessOverRaw, WritesTheRegistryFormOfEachKind) {
  const WriteCase cases[] = {
      {RegValue::Dword{4294967295u}, {reg_type::dword, Bytes{0xFF, 0xFF, 0xFF, 0xFF}}},
      {RegValue::Dword{2147483649u}, {reg_type::dword, Bytes{0x01, 0x00, 0x00, 0x80}}},
      {RegValue::Dword{38}, {reg_type::dword, Bytes{38, 0, 0, 0}}},
      {RegValue::Str{"100"}, {reg_type::sz, Bytes{'1', 0, '0', 0, '0', 0, 0, 0}}},
      {RegValue::Str{""}, {reg_type::sz, Bytes{0, 0}}},
      {RegValue::Str{"ü"}, {reg_type::sz, Bytes{0xFC, 0, 0, 0}}},
      {RegValue::Binary{{9, 8}}, {reg_type::binary, Bytes{9, 8}}},
  };
  // ASSERT stops at the first failure, since a later case would overwrite the same value.
  for (const auto& c : cases) {
    ASSERT_TRUE(access.write_value(Hive::Hkcu, key, "v", c.value));
    auto stored = raw.get(Hive::Hkcu, key, "v");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, c.stored.type);
    EXPECT_EQ(stored->data, c.stored.data);
    EXPECT_EQ(access.read_value(Hive::Hkcu, key, "v").value(), c.value);  // and it reads back
  }
}

TEST_F(RegistryAccessOverRaw, MissingDeletesAndLeavesCreatedKeysInPlace) {
  constexpr std::string_view deep = R"(Software\VelocisTest\A\B\C)";
  // Deleting under a key that does not exist succeeds and creates nothing.
  EXPECT_TRUE(access.write_value(Hive::Hkcu, deep, "v", RegValue::Missing{}));  // nothing there at all
  EXPECT_FALSE(raw.has_key(Hive::Hkcu, deep));
  // Writing a real value creates every missing key above it.
  ASSERT_TRUE(access.write_value(Hive::Hkcu, deep, "v", RegValue::Dword{1}));
  EXPECT_TRUE(raw.has_key(Hive::Hkcu, R"(Software\VelocisTest\A)"));
  // Removing the value leaves the created key in place.
  ASSERT_TRUE(access.write_value(Hive::Hkcu, deep, "v", RegValue::Missing{}));
  EXPECT_FALSE(raw.get(Hive::Hkcu, deep, "v"));
  EXPECT_TRUE(raw.has_key(Hive::Hkcu, deep));
  EXPECT_TRUE(access.write_value(Hive::Hkcu, deep, "v", RegValue::Missing{}));  // value already gone
}

// The qword and multi_sz values are left out of the list rather than failing it; the rest keep the
// order in which they were set.
TEST_F(RegistryAccessOverRaw, ListsConvertibleValuesInEnumerationOrder) {
  raw.set(Hive::Hkcu, key, "Discord", {reg_type::sz, utf16z(u"C:\\d.exe")});
  raw.set(Hive::Hkcu, key, "Q", {reg_type::qword, Bytes(8, 0)});
  raw.set(Hive::Hkcu, key, "Flags", {reg_type::binary, Bytes{2, 0}});
  raw.set(Hive::Hkcu, key, "Path", {reg_type::expand_sz, utf16z(u"%TEMP%")});
  raw.set(Hive::Hkcu, key, "Multi", {reg_type::multi_sz, utf16z(u"a", 2)});
  raw.set(Hive::Hkcu, key, "N", {reg_type::dword, Bytes{5, 0, 0, 0}});
  std::vector<NamedValue> expected = {{"Discord", RegValue::Str{"C:\\d.exe"}},
                                      {"Flags", RegValue::Binary{{2, 0}}},
                                      {"Path", RegValue::Str{"%TEMP%"}},
                                      {"N", RegValue::Dword{5}}};
  EXPECT_EQ(access.list_values(Hive::Hkcu, key).value(), expected);
  EXPECT_EQ(access.list_values(Hive::Hkcu, R"(Software\Nowhere)").value(), std::vector<NamedValue>{});
  // Data that does not fit its type fails no list: the value is there, with nothing readable.
  raw.set(Hive::Hkcu, key, "Broken", {reg_type::dword, Bytes{1}});
  // The broken dword appears in the list as Missing, while reading it directly is an error.
  expected.push_back({"Broken", RegValue::Missing{}});
  EXPECT_EQ(access.list_values(Hive::Hkcu, key).value(), expected);
  EXPECT_EQ(access.read_value(Hive::Hkcu, key, "Broken").error(), "The data is invalid. (os error 13)");
}

// Each variant is an object with one key named for it, except Missing, which is a bare string;
// every form must parse back to the same value.
TEST(RegistryJson, ValuesChangesAndPriorsHaveTheirForms) {
  const std::pair<RegValue, std::string> values[] = {
      {RegValue::Dword{4294967295u}, R"({"Dword":4294967295})"},
      {RegValue::Dword{0}, R"({"Dword":0})"},
      {RegValue::Str{"1"}, R"({"Str":"1"})"},
      {RegValue::Binary{{0, 255}}, R"({"Binary":[0,255]})"},
      {RegValue::Binary{}, R"({"Binary":[]})"},
      {RegValue::Missing{}, R"("Missing")"},
  };
  for (const auto& [value, json] : values) {
    EXPECT_EQ(to_compact(to_json(value)), json);
    EXPECT_EQ(read_reg_value(parse_json(json).value()).value(), value) << json;
  }

  RegChange mouse{Hive::Hkcu, R"(Control Panel\Mouse)", "MouseSpeed", RegValue::Str{"1"}};
  EXPECT_EQ(to_compact(to_json(mouse)),
            R"({"hive":"Hkcu","path":"Control Panel\\Mouse","name":"MouseSpeed","value":{"Str":"1"}})");

  Prior registry{Prior::Registry{{{Hive::Hklm, R"(SOFTWARE\X)", "Absent", RegValue::Missing{}}}}};
  EXPECT_EQ(to_compact(to_json(registry)),
            R"({"Registry":[{"hive":"Hklm","path":"SOFTWARE\\X","name":"Absent","value":"Missing"}]})");
  // A plan with no created guid writes created_guid as null.
  Prior plan{Prior::PowerPlan{"381b4222-f694-41f0-9685-ff5bb260df2e", std::nullopt}};
  EXPECT_EQ(to_compact(to_json(plan)),
            R"({"PowerPlan":{"previous_guid":"381b4222-f694-41f0-9685-ff5bb260df2e","created_guid":null}})");
  Prior created{Prior::PowerPlan{"a", "b"}};
  // Every Prior must read back equal to itself after being written.
  for (const auto& prior : {registry, plan, created}) EXPECT_EQ(read_prior(to_json(prior)).value(), prior);
  // An absent created_guid reads as none, like null.
  EXPECT_EQ(read_prior(parse_json(R"({"PowerPlan":{"previous_guid":"a"}})").value()).value(),
            (Prior{Prior::PowerPlan{"a", std::nullopt}}));
}

// Each error names what was found and what was expected. Dword accepts only 0 to 4294967295, so
// both -1 and 4294967296 fail, and each Binary element must fit in a u8.
TEST(RegistryJson, DamagedFormsAreErrorsThatSayWhy) {
  const std::pair<std::string, std::string> values[] = {
      {R"({"Dword":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"Dword":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"Dword":"1"})", "invalid type: string \"1\", expected u32"},
      {R"({"Str":1})", "invalid type: integer `1`, expected a string"},
      {R"({"Binary":[256]})", "invalid value: integer `256`, expected u8"},
      {R"({"Qword":1})", "unknown variant `Qword`, expected one of `Dword`, `Str`, `Binary`, `Missing`"},
      {R"("missing")", "unknown variant `missing`, expected one of `Dword`, `Str`, `Binary`, `Missing`"},
      {R"("Dword")", "invalid type: unit variant, expected newtype variant `Dword`"},
      {R"({"Dword":1,"Str":"x"})", "invalid value: map with 2 keys, expected a variant"},
      {"null", "invalid type: null, expected a variant"},
  };
  for (const auto& [json, error] : values) EXPECT_EQ(read_reg_value(parse_json(json).value()).error(), error) << json;

  // Hive names must match case exactly, and an error inside a field is prefixed with that field's
  // name.
  auto change = parse_json(R"({"hive":"HKCU","path":"p","name":"n","value":"Missing"})").value();
  EXPECT_EQ(read_reg_change(change).error(), "field `hive`: unknown variant `HKCU`, expected one of `Hkcu`, `Hklm`");
  auto no_value = parse_json(R"({"hive":"Hkcu","path":"p","name":"n"})").value();
  EXPECT_EQ(read_reg_change(no_value).error(), "missing field `value`");
  // previous_guid is required, even though created_guid may be left out.
  EXPECT_EQ(read_prior(parse_json(R"({"PowerPlan":{}})").value()).error(), "missing field `previous_guid`");
  // Registry must hold a sequence of changes; a map is rejected.
  EXPECT_EQ(read_prior(parse_json(R"({"Registry":{}})").value()).error(), "invalid type: map, expected a sequence");
}

}  // namespace
}  // namespace velocis
