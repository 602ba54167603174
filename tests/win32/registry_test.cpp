// RegistryAccess and the tweak engine against the real Windows registry (under Wine). Edge
// cases run below a throw-away HKCU key; the preset test uses the catalogue's own keys and
// puts every value back as it found it.
#include <windows.h>
#include <sddl.h>

#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/paths.h"
#include "engine/registry.h"
#include "engine/tweaks.h"
#include "platform/platform.h"
#include "platform/win32/subkey_walk.h"
#include "platform/win32/win32.h"
#include "tests/support/fakes/runner.h"
#include "tests/win32/program_data.h"

namespace velocis {
namespace {

using Bytes = std::vector<std::uint8_t>;
using win32::wide;

HKEY root_of(Hive hive) { return hive == Hive::Hkcu ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

// What the registry holds for one value, read straight from Win32: type and bytes, or nothing.
std::optional<RawValue> raw_read(Hive hive, std::string_view path, std::string_view name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root_of(hive), wide(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0, size = 0;
  std::optional<RawValue> out;
  if (RegQueryValueExW(key, wide(name).c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    Bytes data(size);
    if (RegQueryValueExW(key, wide(name).c_str(), nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
      data.resize(size);
      out = RawValue{type, std::move(data)};
    }
  }
  RegCloseKey(key);
  return out;
}

void raw_write(Hive hive, std::string_view path, std::string_view name, const std::optional<RawValue>& value) {
  if (!value) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root_of(hive), wide(path).c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      RegDeleteValueW(key, wide(name).c_str());
      RegCloseKey(key);
    }
    return;
  }
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root_of(hive), wide(path).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, wide(name).c_str(), 0, value->type, value->data.data(),
                           static_cast<DWORD>(value->data.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

bool key_exists(Hive hive, std::string_view path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root_of(hive), wide(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

Bytes utf16z(std::u16string_view text) {
  Bytes out;
  for (char16_t c : text) out.insert(out.end(), {std::uint8_t(c & 0xFF), std::uint8_t(c >> 8)});
  out.insert(out.end(), {0, 0});
  return out;
}

class RealRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    platform = std::move(open_platform({}).value());
    access = std::make_unique<SystemRegistryAccess>(*platform.registry);
    key = R"(Software\VelocisTest\)" + std::to_string(std::random_device{}());
  }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, wide(key).c_str()); }

  Platform platform;
  std::unique_ptr<SystemRegistryAccess> access;
  std::string key;
};

TEST_F(RealRegistry, WritesTheExactBytesOfEachKind) {
  const std::pair<RegValue, RawValue> cases[] = {
      {RegValue::Dword{4294967295u}, {REG_DWORD, Bytes{0xFF, 0xFF, 0xFF, 0xFF}}},
      {RegValue::Dword{2147483649u}, {REG_DWORD, Bytes{0x01, 0x00, 0x00, 0x80}}},
      {RegValue::Str{"100"}, {REG_SZ, Bytes{'1', 0, '0', 0, '0', 0, 0, 0}}},
      {RegValue::Str{"گیم"}, {REG_SZ, utf16z(u"گیم")}},
      {RegValue::Binary{{0, 1, 255}}, {REG_BINARY, Bytes{0, 1, 255}}},
  };
  for (const auto& [value, raw] : cases) {
    ASSERT_TRUE(access->write_value(Hive::Hkcu, key, "v", value));
    auto stored = raw_read(Hive::Hkcu, key, "v");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, raw.type);
    EXPECT_EQ(stored->data, raw.data);
    EXPECT_EQ(access->read_value(Hive::Hkcu, key, "v").value(), value);
  }
}

TEST_F(RealRegistry, MissingMeansAbsentAndCreatedKeysStay) {
  const std::string deep = key + R"(\A\B\C)";
  EXPECT_EQ(access->read_value(Hive::Hkcu, deep, "v").value(), RegValue(RegValue::Missing{}));
  EXPECT_TRUE(access->write_value(Hive::Hkcu, deep, "v", RegValue::Missing{}));  // no key at all
  EXPECT_FALSE(key_exists(Hive::Hkcu, key));
  ASSERT_TRUE(access->write_value(Hive::Hkcu, deep, "v", RegValue::Dword{1}));
  EXPECT_EQ(access->read_value(Hive::Hkcu, deep, "other").value(), RegValue(RegValue::Missing{}));
  ASSERT_TRUE(access->write_value(Hive::Hkcu, deep, "v", RegValue::Missing{}));
  EXPECT_FALSE(raw_read(Hive::Hkcu, deep, "v"));
  EXPECT_TRUE(key_exists(Hive::Hkcu, deep));
  EXPECT_TRUE(access->write_value(Hive::Hkcu, deep, "v", RegValue::Missing{}));  // value already gone
}

// Revert deletes the policy keys its apply created; a key that holds a value or a subkey is
// someone's and stays.
TEST_F(RealRegistry, OnlyAnEmptyKeyIsDeleted) {
  const std::string valued = key + R"(\Valued)", parent = key + R"(\Parent)", child = parent + R"(\Child)";
  ASSERT_TRUE(access->write_value(Hive::Hkcu, valued, "v", RegValue::Dword{1}));
  ASSERT_TRUE(access->write_value(Hive::Hkcu, child, "v", RegValue::Dword{1}));
  ASSERT_TRUE(access->write_value(Hive::Hkcu, child, "v", RegValue::Missing{}));

  auto& raw = *platform.registry;
  EXPECT_EQ(raw.delete_empty_key(Hive::Hkcu, valued).error().code, win_error::dir_not_empty);
  EXPECT_EQ(raw.delete_empty_key(Hive::Hkcu, parent).error().code, win_error::dir_not_empty);
  EXPECT_TRUE(key_exists(Hive::Hkcu, valued));
  EXPECT_EQ(raw_read(Hive::Hkcu, valued, "v")->data, (Bytes{1, 0, 0, 0}));
  EXPECT_TRUE(key_exists(Hive::Hkcu, child));

  EXPECT_EQ(access->delete_empty_key(Hive::Hkcu, child), true);
  EXPECT_FALSE(key_exists(Hive::Hkcu, child));
  EXPECT_EQ(access->key_exists(Hive::Hkcu, child), false);
  EXPECT_EQ(access->delete_empty_key(Hive::Hkcu, child), false);  // gone already
  EXPECT_EQ(raw.delete_empty_key(Hive::Hkcu, child).error().code, win_error::file_not_found);
  EXPECT_EQ(access->delete_empty_key(Hive::Hkcu, parent), true);
  EXPECT_EQ(access->delete_empty_key(Hive::Hkcu, valued), false);
  EXPECT_EQ(access->key_exists(Hive::Hkcu, valued), true);
}

// Windows protects keys where Administrators may set values but not change the key's security
// (services, policies); a write asks for the right it needs, not for everything.
TEST_F(RealRegistry, AValueIsWrittenWhereOnlyReadingAndSettingValuesIsAllowed) {
  HKEY made = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, wide(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr),
      ERROR_SUCCESS);
  PSECURITY_DESCRIPTOR limited = nullptr;
  // Everyone: query and set values (KEY_QUERY_VALUE | KEY_SET_VALUE | READ_CONTROL), nothing else.
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;0x20003;;;WD)", SDDL_REVISION_1, &limited,
                                                                   nullptr));
  LSTATUS applied = RegSetKeySecurity(made, DACL_SECURITY_INFORMATION, limited);
  LocalFree(limited);
  RegCloseKey(made);
  ASSERT_EQ(applied, ERROR_SUCCESS);
  HKEY everything = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, wide(key).c_str(), 0, KEY_ALL_ACCESS, &everything) == ERROR_SUCCESS) {
    RegCloseKey(everything);
    GTEST_SKIP() << "this Wine grants every right on a key whatever its access list says";
  }
  EXPECT_TRUE(access->write_value(Hive::Hkcu, key, "v", RegValue::Dword{7}));
  EXPECT_EQ(access->read_value(Hive::Hkcu, key, "v").value(), RegValue(RegValue::Dword{7}));
  EXPECT_TRUE(access->write_value(Hive::Hkcu, key, "v", RegValue::Missing{}));
  EXPECT_FALSE(raw_read(Hive::Hkcu, key, "v"));
  // The owner may always change the access list: open it again so that TearDown can delete it.
  HKEY owned = nullptr;
  PSECURITY_DESCRIPTOR open_again = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, wide(key).c_str(), 0, WRITE_DAC, &owned), ERROR_SUCCESS);
  ASSERT_TRUE(
      ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;KA;;;WD)", SDDL_REVISION_1, &open_again, nullptr));
  RegSetKeySecurity(owned, DACL_SECURITY_INFORMATION, open_again);
  LocalFree(open_again);
  RegCloseKey(owned);
}

TEST_F(RealRegistry, OtherTypesAreRefusedAndExpandableTextsReadUnexpanded) {
  raw_write(Hive::Hkcu, key, "q", RawValue{REG_QWORD, Bytes(8, 1)});
  EXPECT_EQ(access->read_value(Hive::Hkcu, key, "q").error(), key + R"(\q has unsupported type 11)");
  raw_write(Hive::Hkcu, key, "m", RawValue{REG_MULTI_SZ, Bytes{'a', 0, 0, 0, 0, 0}});
  EXPECT_EQ(access->read_value(Hive::Hkcu, key, "m").error(), key + R"(\m has unsupported type 7)");
  raw_write(Hive::Hkcu, key, "d", RawValue{REG_DWORD, Bytes{1, 2}});
  EXPECT_THAT(access->read_value(Hive::Hkcu, key, "d").error(), ::testing::EndsWith("(os error 13)"));

  raw_write(Hive::Hkcu, key, "e", RawValue{REG_EXPAND_SZ, utf16z(u"%SystemRoot%\\Temp")});
  auto read = access->read_value(Hive::Hkcu, key, "e").value();
  EXPECT_EQ(read, RegValue(RegValue::Str{"%SystemRoot%\\Temp"}));
  ASSERT_TRUE(access->write_value(Hive::Hkcu, key, "e", read));
  auto stored = raw_read(Hive::Hkcu, key, "e");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(stored->data, utf16z(u"%SystemRoot%\\Temp"));
}

TEST_F(RealRegistry, ListsConvertibleValuesSkippingOtherTypes) {
  EXPECT_EQ(access->list_values(Hive::Hkcu, key + R"(\Nowhere)").value(), std::vector<NamedValue>{});
  raw_write(Hive::Hkcu, key, "Discord", RawValue{REG_SZ, utf16z(u"\"C:\\Discord\\Update.exe\" --start")});
  raw_write(Hive::Hkcu, key, "Q", RawValue{REG_QWORD, Bytes(8, 0)});
  raw_write(Hive::Hkcu, key, "Big", RawValue{REG_BINARY, Bytes(5000, 7)});  // larger than a first buffer
  raw_write(Hive::Hkcu, key, "N", RawValue{REG_DWORD, Bytes{5, 0, 0, 0}});
  auto values = access->list_values(Hive::Hkcu, key).value();
  // The order is the registry's own (Wine's is by name, Windows' mostly by creation).
  EXPECT_THAT(values, ::testing::UnorderedElementsAre(
                          NamedValue{"Discord", RegValue::Str{"\"C:\\Discord\\Update.exe\" --start"}},
                          NamedValue{"Big", RegValue::Binary{Bytes(5000, 7)}}, NamedValue{"N", RegValue::Dword{5}}));
}

// A Run value with a name of thousands of characters, up to the registry's limit of 16,383:
// the name buffer grows to fit, never past the limit.
TEST_F(RealRegistry, ListsValuesWithNamesUpToTheRegistrysLimit) {
  const std::string long_name(3000, 'r'), longest(16'383, 'l');
  for (const auto& name : {long_name, longest, std::string("Short")})
    raw_write(Hive::Hkcu, key, name, RawValue{REG_SZ, utf16z(u"C:\\x.exe")});
  raw_write(Hive::Hkcu, key, "Big", RawValue{REG_BINARY, Bytes(5000, 7)});
  auto values = platform.registry->enum_values(Hive::Hkcu, key);
  ASSERT_TRUE(values) << values.error().code;
  std::vector<std::pair<std::string, std::size_t>> listed;
  for (const auto& value : *values) listed.emplace_back(value.name, value.value.data.size());
  EXPECT_THAT(listed, ::testing::UnorderedElementsAre(std::pair(long_name, 18u), std::pair(longest, 18u),
                                                      std::pair(std::string("Short"), 18u),
                                                      std::pair(std::string("Big"), 5000u)));
  EXPECT_EQ(access->list_values(Hive::Hkcu, key)->size(), 4u);
}

// The display adapters' key may hold a subkey whose name cannot be read: it is passed over and
// the walk goes on to the end. Windows keeps key names to 255 characters; Wine takes 256.
TEST_F(RealRegistry, SubkeysWhoseNamesCannotBeReadArePassedOver) {
  const std::string too_long(256, 'k');
  for (const auto& name : {std::string("0000"), too_long, std::string("0001")}) {
    HKEY sub = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, wide(key + "\\" + name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &sub, nullptr) != ERROR_SUCCESS) {
      if (name == too_long) GTEST_SKIP() << "this registry makes no key name longer than 255 characters";
      FAIL() << name;
    }
    RegCloseKey(sub);
  }
  auto subkeys = platform.registry->enum_subkeys(Hive::Hkcu, key);
  ASSERT_TRUE(subkeys) << subkeys.error().code;
  EXPECT_THAT(*subkeys, ::testing::ElementsAre("0000", "0001"));
}

// How the walk ends, for answers the real registry gives only in a race (a key deleted while it
// is walked answers the same error for every index): the names found before stay.
TEST(SubkeyWalk, EndsAtNoMoreItemsOrARepeatedErrorKeepingWhatItFound) {
  constexpr std::uint32_t more_data = ERROR_MORE_DATA, deleted = ERROR_KEY_DELETED;
  struct Case {
    std::string label;
    std::uint32_t counted;
    std::vector<win32::SubkeyAt> answers;  // the last one repeats
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"to the end", 2, {{0, "0000"}, {0, "0001"}, {win32::no_more_items, ""}}, {"0000", "0001"}},
      {"an unreadable name passed over",
       3,
       {{0, "0000"}, {more_data, ""}, {0, "0001"}, {win32::no_more_items, ""}},
       {"0000", "0001"}},
      {"deleted after two", 4, {{0, "0000"}, {0, "0001"}, {deleted, ""}}, {"0000", "0001"}},
      {"deleted at once", 1, {{deleted, ""}}, {}},
  };
  for (const auto& c : cases) {
    std::uint32_t calls = 0;
    auto names = win32::walk_subkeys(c.counted, [&](std::uint32_t index) {
      ++calls;
      return c.answers[std::min<std::size_t>(index, c.answers.size() - 1)];
    });
    EXPECT_EQ(names, c.names) << c.label;
    EXPECT_LE(calls, std::max<std::uint32_t>(c.counted, c.answers.size()) + 1) << c.label;
  }
}

// Every registry tweak of the catalogue applied and reverted on the real registry, from a mix
// of present and absent values: afterwards every value is byte for byte what it was.
TEST_F(RealRegistry, AllTweaksApplyAndRevertByteExact) {
  // Programs started by earlier tests leave their temp folder there, which this Wine would refuse.
  testing::remove_velocis_program_data();
  struct Place {
    Hive hive;
    std::string path, name;
  };
  std::vector<Place> places;
  std::vector<std::string> ids;
  for (const auto& tweak : tweak_catalog()) {
    ids.push_back(tweak.id);
    if (auto* writes = std::get_if<TweakAction::Registry>(&tweak.action.data))
      for (const auto& w : writes->writes) places.push_back({w.hive, w.path, w.name});
  }
  std::vector<std::optional<RawValue>> untouched;
  for (const auto& p : places) untouched.push_back(raw_read(p.hive, p.path, p.name));

  // Start from a known mix: every third value absent, the others present with odd data.
  for (std::size_t i = 0; i < places.size(); ++i) {
    const auto& p = places[i];
    if (i % 3 == 0)
      raw_write(p.hive, p.path, p.name, std::nullopt);
    else if (i % 3 == 1)
      raw_write(p.hive, p.path, p.name, RawValue{REG_DWORD, Bytes{0x78, 0x56, 0x34, 0x12}});
    else
      raw_write(p.hive, p.path, p.name, RawValue{REG_SZ, utf16z(u"velocis-before")});
  }
  std::vector<std::optional<RawValue>> before;
  for (const auto& p : places) before.push_back(raw_read(p.hive, p.path, p.name));

  auto temp = platform.environment->temp_folder().value();
  auto folder = join_path(temp, "velocis-tweaks-" + std::to_string(GetCurrentProcessId()));
  // Wine has no powercfg.exe.
  auto no_tools = std::make_shared<fakes::ScriptedRunner>(
      Result<RunOutput>(fail("The system cannot find the file specified. (os error 2)")));
  auto store = load_snapshot_store(*platform.files, join_path(folder, "snapshots.json"),
                                   std::make_shared<SystemRegistryAccess>(*platform.registry), no_tools);
  ASSERT_TRUE(store) << store.error();
  Guarded<SnapshotStore> guarded(std::move(*store));

  auto result = apply_walk(*guarded.lock(), ids);
  EXPECT_EQ(result.applied.size() + result.failed.size(), 26u);
  for (const auto& [id, error] : result.failed) EXPECT_EQ(id, "power_high") << error;
  // Applied values are the catalogue's.
  for (const auto& tweak : tweak_catalog()) {
    if (std::find(result.applied.begin(), result.applied.end(), tweak.id) == result.applied.end()) continue;
    for (const auto& w : std::get<TweakAction::Registry>(tweak.action.data).writes) {
      auto stored = raw_read(w.hive, w.path, w.name);
      ASSERT_TRUE(stored) << w.name;
      EXPECT_EQ(stored->data, encode_raw_value(w.value).data) << w.name;
    }
  }

  ASSERT_TRUE(revert_all(guarded));
  for (std::size_t i = 0; i < places.size(); ++i) {
    auto after = raw_read(places[i].hive, places[i].path, places[i].name);
    ASSERT_EQ(after.has_value(), before[i].has_value()) << places[i].path << "\\" << places[i].name;
    if (after) {
      EXPECT_EQ(after->type, before[i]->type) << places[i].name;
      EXPECT_EQ(after->data, before[i]->data) << places[i].name;
    }
  }
  EXPECT_TRUE(guarded.lock()->snapshots.empty());

  for (std::size_t i = 0; i < places.size(); ++i)
    raw_write(places[i].hive, places[i].path, places[i].name, untouched[i]);
  (void)platform.files->delete_file(join_path(folder, "snapshots.json"));
  RemoveDirectoryW(wide(folder).c_str());
  testing::remove_velocis_program_data();
}

// The HKLM keys of a policy tweak, made by its apply and empty after revert, go with revert; the
// keys that stood before stay.
TEST_F(RealRegistry, RevertDeletesThePolicyKeysApplyCreated) {
  testing::remove_velocis_program_data();  // the HKLM record is made afresh
  const std::string google = R"(SOFTWARE\Policies\Google)", chrome = google + R"(\Chrome)",
                    microsoft = R"(SOFTWARE\Policies\Microsoft)", edge = microsoft + R"(\Edge)";
  // Another test of this tier may have left them, empty; a PC without Chrome has none.
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, wide(chrome).c_str(), KEY_WOW64_64KEY, 0);
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, wide(google).c_str(), KEY_WOW64_64KEY, 0);
  ASSERT_FALSE(key_exists(Hive::Hklm, google));
  const bool had_microsoft = key_exists(Hive::Hklm, microsoft), had_edge = key_exists(Hive::Hklm, edge);

  auto folder = join_path(platform.environment->temp_folder().value(),
                          "velocis-policy-keys-" + std::to_string(GetCurrentProcessId()));
  auto store = load_snapshot_store(*platform.files, join_path(folder, "snapshots.json"),
                                   std::make_shared<SystemRegistryAccess>(*platform.registry), nullptr);
  ASSERT_TRUE(store) << store.error();
  Guarded<SnapshotStore> guarded(std::move(*store));
  const std::vector<std::string> ids{"browser_background_off"};
  auto applied = apply_walk(*guarded.lock(), ids);
  ASSERT_TRUE(applied.failed.empty()) << applied.failed.front().second;
  EXPECT_TRUE(key_exists(Hive::Hklm, chrome));
  ASSERT_TRUE(revert_all(guarded));
  EXPECT_FALSE(key_exists(Hive::Hklm, chrome));
  EXPECT_FALSE(key_exists(Hive::Hklm, google));
  EXPECT_EQ(key_exists(Hive::Hklm, microsoft), had_microsoft || had_edge);
  EXPECT_EQ(key_exists(Hive::Hklm, edge), had_edge);

  (void)platform.files->delete_file(join_path(folder, "snapshots.json"));
  RemoveDirectoryW(wide(folder).c_str());
  testing::remove_velocis_program_data();
}

}  // namespace
}  // namespace velocis
