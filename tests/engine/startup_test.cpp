/*
 * Tests the startup list and its switch. list_startup_items collects Run values from HKCU, HKLM
 * and the WOW6432Node key, plus the entries of the user and machine Startup folders. It reads each
 * entry's StartupApproved flag and sorts by lower-cased name. set_startup_enabled checks rights,
 * then checks that the list now shows that name under that source, and writes only the flag.
 * program_of_command finds the program a Run command would start, and program_details reads its
 * version strings. The Startup fixture puts a FakeRegistry behind SystemRegistryAccess with fake
 * environment, files and processes. ProgramOfCommand builds a small drive.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/startup.h"
#include "tests/support/fakes/files.h"
#include "tests/support/fakes/processes.h"
#include "tests/support/fakes/registry.h"
#include "tests/support/fakes/system.h"

namespace velocis {
namespace {

using fakes::sz;
using ::testing::ElementsAre;

constexpr std::string_view user_run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr std::string_view run32 = "Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr std::string_view approved = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved";
// Both folder paths follow from the fixture's known folders: RoamingAppData at C:\U\Roaming and
// ProgramData at C:\PD.
constexpr std::string_view user_folder = "C:\\U\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup";
constexpr std::string_view machine_folder = "C:\\PD\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp";

TEST(StartupApprovedKey, NamesTheHiveAndSubkeyOfEachSource) {
  // Both Run hives share the \Run subkey, the 32-bit machine Run key uses \Run32, and both folders
  // use \StartupFolder, each in its source's hive.
  const std::pair<StartupSource, ApprovalKey> cases[] = {
      {StartupSource::UserRun, {Hive::Hkcu, std::string(approved) + "\\Run"}},
      {StartupSource::MachineRun, {Hive::Hklm, std::string(approved) + "\\Run"}},
      {StartupSource::MachineRun32, {Hive::Hklm, std::string(approved) + "\\Run32"}},
      {StartupSource::UserFolder, {Hive::Hkcu, std::string(approved) + "\\StartupFolder"}},
      {StartupSource::MachineFolder, {Hive::Hklm, std::string(approved) + "\\StartupFolder"}},
  };
  for (const auto& [source, key] : cases) EXPECT_EQ(startup_approved_key(source), key);
}

TEST(ApprovalFlag, IsTwelveBytesWithTheTimeOfSwitchingOff) {
  // Enabled is 2 followed by 11 zero bytes, whatever the time. Disabled is 3, three zero bytes,
  // then the time as an 8-byte little-endian FILETIME. One second adds 10,000,000 (0x989680)
  // ticks, taking the low four bytes from D53E8000 to D5D71680.
  EXPECT_THAT(approval_flag(true, 1'750'000'000), ElementsAre(2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  // 1970-01-01 is FILETIME 0x019DB1DED53E8000.
  EXPECT_THAT(approval_flag(false, 0), ElementsAre(3, 0, 0, 0, 0x00, 0x80, 0x3E, 0xD5, 0xDE, 0xB1, 0x9D, 0x01));
  // One second later: 10 000 000 ticks more.
  EXPECT_THAT(approval_flag(false, 1), ElementsAre(3, 0, 0, 0, 0x80, 0x16, 0xD7, 0xD5, 0xDE, 0xB1, 0x9D, 0x01));
}

TEST(ApprovalEnabled, OnlyBitZeroOfTheFirstByteSwitchesOff) {
  using Bytes = std::vector<std::uint8_t>;
  struct Case {
    RegValue flag;
    bool enabled;
  };
  // Only Binary data whose first byte has bit 0 set reads as off: 3, 1 and 7 are off, while 2 and
  // 6 are on. Empty data, a missing value, a DWORD 3 and the text "03" all read as on.
  const Case cases[] = {
      {RegValue::Missing{}, true},
      {RegValue::Binary{Bytes{3, 0, 0, 0}}, false},
      {RegValue::Binary{Bytes{1}}, false},
      {RegValue::Binary{Bytes{7, 0xFF}}, false},
      {RegValue::Binary{Bytes{2, 0, 0, 0}}, true},
      {RegValue::Binary{Bytes{6}}, true},
      {RegValue::Binary{Bytes{}}, true},
      {RegValue::Dword{3}, true},
      {RegValue::Str{"03"}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(approval_enabled(c.flag), c.enabled) << to_json(c.flag).dump();
}

struct Startup : ::testing::Test {
  fakes::FakeRegistry raw;
  SystemRegistryAccess registry{raw};
  fakes::FakeEnvironment env;
  fakes::FakeFiles files;
  fakes::FakeProcesses processes;

  // Sets the two known folders the Startup folder paths above are built from.
  void SetUp() override {
    env.known = {{KnownFolder::RoamingAppData, "C:\\U\\Roaming"}, {KnownFolder::ProgramData, "C:\\PD"}};
  }
  // Writes a REG_BINARY flag under StartupApproved\subkey in the given hive.
  void flag(Hive root, std::string_view subkey, std::string_view name, std::vector<std::uint8_t> bytes) {
    raw.set(root, std::string(approved) + "\\" + std::string(subkey), name, {reg_type::binary, std::move(bytes)});
  }
  // A failed list is reported but yields an empty vector, so the test goes on.
  std::vector<StartupItem> list() {
    auto items = list_startup_items(registry, env, files);
    EXPECT_TRUE(items) << items.error();
    return items.value_or(std::vector<StartupItem>{});
  }
};

// Desktop.ini in either case is skipped, while a subfolder such as Tools is listed. The DWORD
// Counter is not listed. SecurityHealth's REG_EXPAND_SZ command stays unexpanded. Discord is off
// by its leading 3 whatever bytes follow, and G HUB is off by a one-byte flag.
TEST_F(Startup, ListsRunValuesAndStartupFilesWithTheirFlags) {
  raw.set(Hive::Hkcu, user_run, "Discord", sz("\"C:\\D\\Update.exe\" --processStart Discord.exe"));
  raw.set(Hive::Hkcu, user_run, "Counter", fakes::dword(1));  // not a program
  raw.set(Hive::Hklm, user_run, "SecurityHealth", fakes::expand_sz("%ProgramFiles%\\sh.exe"));
  raw.set(Hive::Hklm, run32, "Legacy", sz("C:\\old.exe"));
  files.file(std::string(user_folder) + "\\Desktop.INI");
  files.file(std::string(user_folder) + "\\Notes.lnk");
  files.folder(std::string(user_folder) + "\\Tools");
  files.file(std::string(machine_folder) + "\\desktop.ini");
  files.file(std::string(machine_folder) + "\\G HUB.lnk");
  flag(Hive::Hkcu, "Run", "Discord", {3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
  flag(Hive::Hklm, "Run32", "Legacy", {2, 0, 0, 0});
  flag(Hive::Hklm, "StartupFolder", "G HUB.lnk", {1});
  flag(Hive::Hklm, "Run", "Notes.lnk", {3});  // another source's flag does not count

  EXPECT_THAT(
      list(),
      ElementsAre(
          StartupItem{"Discord", "\"C:\\D\\Update.exe\" --processStart Discord.exe", StartupSource::UserRun, false},
          StartupItem{"G HUB.lnk", std::string(machine_folder) + "\\G HUB.lnk", StartupSource::MachineFolder, false},
          StartupItem{"Legacy", "C:\\old.exe", StartupSource::MachineRun32, true},
          StartupItem{"Notes.lnk", std::string(user_folder) + "\\Notes.lnk", StartupSource::UserFolder, true},
          StartupItem{"SecurityHealth", "%ProgramFiles%\\sh.exe", StartupSource::MachineRun, true},
          StartupItem{"Tools", std::string(user_folder) + "\\Tools", StartupSource::UserFolder, true}));
  // With command_unreadable false, the key is left out of the JSON; the unreadable case below
  // shows it present.
  EXPECT_EQ(to_json(list().front()).dump(),
            R"({"name":"Discord","command":"\"C:\\D\\Update.exe\" --processStart Discord.exe","source":"UserRun",)"
            R"("enabled":false})");
}

// The sort is stable: Alpha from HKCU comes before alpha from HKLM because HKCU is collected
// first.
TEST_F(Startup, SortsByLowerCasedNameKeepingCollectionOrderForEqualNames) {
  raw.set(Hive::Hkcu, user_run, "beta", sz("b"));
  raw.set(Hive::Hkcu, user_run, "Alpha", sz("user"));
  raw.set(Hive::Hklm, user_run, "alpha", sz("machine"));
  raw.set(Hive::Hklm, user_run, "Ärger", sz("u"));
  raw.set(Hive::Hklm, user_run, "zed", sz("z"));
  std::vector<std::string> order;
  for (const auto& item : list()) order.push_back(item.name + "=" + item.command);
  // Unicode lower-casing: Ä sorts as ä, after every ASCII letter.
  EXPECT_THAT(order, ElementsAre("Alpha=user", "alpha=machine", "beta=b", "zed=z", "Ärger=u"));
}

TEST_F(Startup, MissingPlacesContributeNothing) {
  // With no known folders, or a folder that does not exist, the list is empty rather than an
  // error.
  env.known.clear();
  EXPECT_TRUE(list().empty());
  env.known = {{KnownFolder::RoamingAppData, "C:\\U\\Roaming"}};  // the folder itself does not exist
  EXPECT_TRUE(list().empty());
}

// The Startup folder is the desktop user's known folder: APPDATA says what the user's programs
// made it say, and nobody at the desktop is said, not taken for an empty list.
TEST_F(Startup, TheUsersFolderIsTheDesktopUsersKnownOne) {
  // APPDATA and this process's own known folder are both ignored. Only the desktop user's Roaming
  // folder is read, so only overlay.lnk is listed.
  env.variables = {{"APPDATA", "C:\\Elsewhere"}};
  files.file("C:\\Elsewhere\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\planted.lnk");
  env.desktop_user = {{KnownFolder::RoamingAppData, "C:\\Gamer\\Roaming"}};
  files.file("C:\\Gamer\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\overlay.lnk");
  files.file("C:\\U\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\admin.lnk");
  auto items = list();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "overlay.lnk");
  EXPECT_EQ(items[0].source, StartupSource::UserFolder);

  // With nobody at the desktop, the whole list fails with no_desktop_user.
  env.nobody_at_desktop = true;
  auto none = list_startup_items(registry, env, files);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), os_error_text(win_error::no_desktop_user));
}

// As Task Manager shows it: a flag of a type no flag has is no flag, and the rest is listed.
TEST_F(Startup, AFlagOfAnotherTypeReadsAsNoFlag) {
  // A QWORD, a REG_MULTI_SZ, a REG_NONE and a big-endian DWORD each carry a 3, yet none turns its
  // entry off. Only the Binary flag on "Off" does.
  const std::pair<std::string_view, RawValue> odd[] = {
      {"Qword", fakes::little_endian(reg_type::qword, 3, 8)},
      {"Multi", {reg_type::multi_sz, {'3', 0, 0, 0, 0, 0}}},
      {"None", {reg_type::none, {3}}},
      {"BigEndian", {reg_type::dword_big_endian, {0, 0, 0, 3}}},
  };
  for (const auto& [name, flag] : odd) {
    raw.set(Hive::Hkcu, user_run, name, sz("a.exe"));
    raw.set(Hive::Hkcu, std::string(approved) + "\\Run", name, flag);
  }
  raw.set(Hive::Hkcu, user_run, "Off", sz("off.exe"));
  flag(Hive::Hkcu, "Run", "Off", {3, 0, 0, 0});
  auto items = list();
  ASSERT_EQ(items.size(), 5u);
  for (const auto& item : items) EXPECT_EQ(item.enabled, item.name != "Off") << item.name;
}

// One odd value hides nothing else: a flag of any type or length that no flag has is no flag,
// and a Run value whose data does not fit its type is listed as an entry whose command cannot be
// read, switchable as any other.
TEST_F(Startup, OddTypesAndLengthsHideNothing) {
  struct Case {
    std::string name;
    RawValue run;  // the Run value
    std::optional<RawValue> flag;
    bool listed, unreadable, enabled;
  };
  // A Run DWORD of the wrong length is listed with an empty, unreadable command, while a
  // well-formed DWORD or QWORD Run value is a number and is not listed. A DWORD flag of any
  // length, or a text flag, never turns an entry off.
  const Case cases[] = {
      {"Plain", sz("p.exe"), std::nullopt, true, false, true},
      {"Off", sz("o.exe"), RawValue{reg_type::binary, {3, 0, 0, 0}}, true, false, false},
      {"ShortDword", sz("a.exe"), fakes::little_endian(reg_type::dword, 3, 3), true, false, true},
      {"EmptyDword", sz("b.exe"), RawValue{reg_type::dword, {}}, true, false, true},
      {"LongDword", sz("c.exe"), fakes::little_endian(reg_type::dword, 3, 8), true, false, true},
      {"ShortQword", sz("d.exe"), fakes::little_endian(reg_type::qword, 3, 5), true, false, true},
      {"DwordFlag", sz("e.exe"), fakes::dword(3), true, false, true},
      {"TextFlag", sz("f.exe"), sz("03"), true, false, true},
      {"RunShortDword", fakes::little_endian(reg_type::dword, 1, 3), std::nullopt, true, true, true},
      {"RunLongDword", fakes::little_endian(reg_type::dword, 1, 6), RawValue{reg_type::binary, {3}}, true, true, false},
      {"RunEmptyDword", RawValue{reg_type::dword, {}}, fakes::little_endian(reg_type::dword, 3, 2), true, true, true},
      {"RunDword", fakes::dword(1), std::nullopt, false, false, true},  // a number, no program
      {"RunQword", fakes::little_endian(reg_type::qword, 1, 8), std::nullopt, false, false, true},
  };
  for (const auto& c : cases) {
    raw.set(Hive::Hkcu, user_run, c.name, c.run);
    if (c.flag) raw.set(Hive::Hkcu, std::string(approved) + "\\Run", c.name, *c.flag);
  }
  auto items = list();
  for (const auto& c : cases) {
    auto it = std::find_if(items.begin(), items.end(), [&](const StartupItem& item) { return item.name == c.name; });
    ASSERT_EQ(it != items.end(), c.listed) << c.name;
    if (!c.listed) continue;
    EXPECT_EQ(it->command_unreadable, c.unreadable) << c.name;
    if (c.unreadable) {
      EXPECT_EQ(it->command, "") << c.name;
    }
    EXPECT_EQ(it->enabled, c.enabled) << c.name;
  }
  auto odd =
      std::find_if(items.begin(), items.end(), [](const StartupItem& item) { return item.name == "RunShortDword"; });
  ASSERT_NE(odd, items.end());
  EXPECT_EQ(to_json(*odd).dump(),
            R"({"name":"RunShortDword","command":"","source":"UserRun","enabled":true,"command_unreadable":true})");
  // An unreadable entry can still be switched off. The index lookup relies on the list keeping the
  // same order between the two calls.
  ASSERT_TRUE(set_startup_enabled(registry, processes, env, files, StartupSource::UserRun, "RunShortDword", false));
  EXPECT_FALSE(list_startup_items(registry, env, files).value()[std::distance(items.begin(), odd)].enabled);
}

TEST_F(Startup, UnreadableKeysAndFlagsFailTheList) {
  struct FlagDenied : fakes::FakeRegistry {
    OsResult<RawValue> query_value(Hive root, std::string_view path, std::string_view name) override {
      // Denying every read under StartupApproved fails the whole list with error 5, not just that
      // entry's flag.
      if (path.starts_with(approved)) return os_fail(win_error::access_denied);
      return FakeRegistry::query_value(root, path, name);
    }
    OsResult<std::vector<NamedRawValue>> enum_values(Hive root, std::string_view path) override {
      if (path.starts_with(approved)) return os_fail(win_error::access_denied);
      return FakeRegistry::enum_values(root, path);
    }
  } flag_denied;
  flag_denied.set(Hive::Hkcu, user_run, "App", sz("a.exe"));
  SystemRegistryAccess flag_denied_access(flag_denied);
  auto items = list_startup_items(flag_denied_access, env, files);
  ASSERT_FALSE(items);
  EXPECT_THAT(items.error(), ::testing::EndsWith("(os error 5)"));

  struct Denied : fakes::FakeRegistry {
    OsResult<std::vector<NamedRawValue>> enum_values(Hive root, std::string_view path) override {
      if (root == Hive::Hklm) return os_fail(win_error::access_denied);
      return FakeRegistry::enum_values(root, path);
    }
  } denied;
  // HKLM Run is created so that the denied enumeration is of a key that exists. The list fails
  // even though HKCU was read.
  denied.add_key(Hive::Hklm, user_run);
  SystemRegistryAccess denied_access(denied);
  auto failed = list_startup_items(denied_access, env, files);
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error(), ::testing::EndsWith("(os error 5)"));
}

TEST_F(Startup, SwitchingWritesOnlyTheFlag) {
  raw.set(Hive::Hkcu, user_run, "Spotify", sz("s.exe"));
  // A clock of 0 makes the written FILETIME the 1970 value checked in ApprovalFlag.
  env.clock = 0;
  ASSERT_TRUE(set_startup_enabled(registry, processes, env, files, StartupSource::UserRun, "Spotify", false));
  auto flag_value = registry.read_value(Hive::Hkcu, std::string(approved) + "\\Run", "Spotify").value();
  EXPECT_EQ(flag_value, (RegValue::Binary{{3, 0, 0, 0, 0x00, 0x80, 0x3E, 0xD5, 0xDE, 0xB1, 0x9D, 0x01}}));
  EXPECT_FALSE(list().at(0).enabled);

  ASSERT_TRUE(set_startup_enabled(registry, processes, env, files, StartupSource::UserRun, "Spotify", true));
  EXPECT_EQ(registry.read_value(Hive::Hkcu, std::string(approved) + "\\Run", "Spotify").value(),
            (RegValue::Binary{std::vector<std::uint8_t>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}));
  // The Run value itself is never touched by switching.
  EXPECT_EQ(registry.read_value(Hive::Hkcu, user_run, "Spotify").value(), RegValue::Str{"s.exe"});

  // Only an entry that the list holds now, under that source.
  files.file(std::string(machine_folder) + "\\Ghost.lnk");
  // A name can be switched only while it is listed. After the file is removed, switching fails
  // under both its own source and another one. The old off flag stays, and no HKCU flag is
  // created.
  ASSERT_TRUE(set_startup_enabled(registry, processes, env, files, StartupSource::MachineFolder, "Ghost.lnk", false));
  files.remove(std::string(machine_folder) + "\\Ghost.lnk");
  for (auto source : {StartupSource::MachineFolder, StartupSource::UserRun}) {
    auto gone = set_startup_enabled(registry, processes, env, files, source, "Ghost.lnk", true);
    ASSERT_FALSE(gone);
    EXPECT_THAT(gone.error(), ::testing::HasSubstr("has that name; only the entries that the list shows"));
  }
  EXPECT_FALSE(approval_enabled(
      registry.read_value(Hive::Hklm, std::string(approved) + "\\StartupFolder", "Ghost.lnk").value()));
  EXPECT_EQ(registry.read_value(Hive::Hkcu, std::string(approved) + "\\Run", "Ghost.lnk").value(),
            RegValue(RegValue::Missing{}));
}

TEST_F(Startup, SwitchingChecksRightsThenTheName) {
  processes.elevated = false;
  for (auto source : {StartupSource::MachineRun, StartupSource::MachineRun32, StartupSource::MachineFolder}) {
    // Rights are checked first, so machine sources fail for want of elevation even with an empty
    // name.
    EXPECT_EQ(set_startup_enabled(registry, processes, env, files, source, "", false).error(),
              "Needs administrator rights.");
    EXPECT_EQ(set_startup_enabled(registry, processes, env, files, source, "App", false).error(),
              "Needs administrator rights.");
  }
  EXPECT_EQ(set_startup_enabled(registry, processes, env, files, StartupSource::UserRun, "", true).error(),
            "empty startup item name");
  files.file(std::string(user_folder) + "\\a.lnk");
  // User sources need no elevation.
  EXPECT_TRUE(set_startup_enabled(registry, processes, env, files, StartupSource::UserFolder, "a.lnk", false));

  struct WriteDenied : fakes::FakeRegistry {
    OsResult<void> set_value(Hive, std::string_view, std::string_view, const RawValue&) override {
      return os_fail(win_error::access_denied);
    }
  } denied;
  denied.set(Hive::Hkcu, user_run, "App", sz("a.exe"));
  SystemRegistryAccess denied_access(denied);
  auto written = set_startup_enabled(denied_access, processes, env, files, StartupSource::UserRun, "App", false);
  ASSERT_FALSE(written);
  // A failed registry write comes back as an error ending in the OS code.
  EXPECT_THAT(written.error(), ::testing::EndsWith("(os error 5)"));
}

// Programs as Windows finds them from a command, over a small drive.
struct ProgramOfCommand : ::testing::Test {
  fakes::FakeEnvironment env;
  fakes::FakeFiles files;
  void SetUp() override {
    // Tools is set under that name, and the command below writes it as %TOOLS%, which shows that
    // variable names are matched without regard to case.
    env.variables = {{"SystemRoot", "C:\\Windows"}, {"windir", "C:\\Windows"}, {"Tools", "C:\\Tools"}};
    files.folder("C:\\Program Files");
    files.file("C:\\Program Files\\App\\app.exe");
    files.file("C:\\Windows\\System32\\rundll32.exe");
    files.file("C:\\Windows\\System32\\ctfmon.exe");
    files.file("C:\\Windows\\notepad.exe");
    files.file("C:\\Tools\\runner.exe");
    files.file("C:\\S\\Start Menu\\Send to OneNote.lnk");
    files.folder("C:\\S\\Start Menu\\My Tools");
  }
};

TEST_F(ProgramOfCommand, FindsTheProgramAsWindowsWould) {
  // An unquoted command with spaces tries word runs until one names a file, and .exe is added when
  // missing. A bare name is looked up in the system folders. An unset variable is left as written,
  // and a path with nothing behind it falls back to its first word. A blank command gives "".
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"\"C:\\Program Files\\App\\app.exe\" --min", "C:\\Program Files\\App\\app.exe"},
      {"  \"C:\\Program Files\\App\\app\" --min", "C:\\Program Files\\App\\app.exe"},  // .exe added
      {"C:\\Program Files\\App\\app.exe --min", "C:\\Program Files\\App\\app.exe"},    // unquoted, with spaces
      {"C:\\Program Files\\App\\app -x", "C:\\Program Files\\App\\app.exe"},
      {"%windir%\\System32\\rundll32.exe C:\\X\\x.dll,Go", "C:\\Windows\\System32\\rundll32.exe"},
      {"\"%TOOLS%\\runner.exe\" -q", "C:\\Tools\\runner.exe"},                  // names ignore case
      {"%Unset%\\runner.exe", "%Unset%\\runner.exe"},                           // left as written
      {"rundll32.exe C:\\X\\x.dll,Go", "C:\\Windows\\System32\\rundll32.exe"},  // bare: the system folders
      {"ctfmon", "C:\\Windows\\System32\\ctfmon.exe"},
      {"notepad.exe", "C:\\Windows\\notepad.exe"},
      {"C:\\S\\Start Menu\\Send to OneNote.lnk", "C:\\S\\Start Menu\\Send to OneNote.lnk"},  // a Startup file
      {"C:\\S\\Start Menu\\My Tools", "C:\\S\\Start Menu\\My Tools"},                        // and subfolder
      {"C:\\Gone Away\\old.exe /s", "C:\\Gone"},  // nothing there: the first word, as Windows would try
      {"\"C:\\Gone Away\\old.exe\" /s", "C:\\Gone Away\\old.exe"},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& [command, program] : cases) EXPECT_EQ(program_of_command(command, env, files), program) << command;
}

TEST_F(ProgramOfCommand, TheShortestRunOfWordsThatNamesAFileWins) {
  // What Windows runs for an unquoted line, and so what the entry is.
  files.file("C:\\Program.exe");
  // Once C:\Program.exe exists, the unquoted line resolves to it, since "C:\Program" is the
  // shortest run of words naming a file. The quoted line is not split.
  EXPECT_EQ(program_of_command("C:\\Program Files\\App\\app.exe --min", env, files), "C:\\Program.exe");
  EXPECT_EQ(program_of_command("\"C:\\Program Files\\App\\app.exe\" --min", env, files),
            "C:\\Program Files\\App\\app.exe");
}

// A Run value of any length is the user's to write; the search stays right for 80,000 words
// (bench/startup_bench shows that its work grows with the length alone).
TEST_F(ProgramOfCommand, ACommandOfEightyThousandWordsFindsWhatAShortOneWould) {
  std::string words;
  for (int i = 0; i < 80'000; ++i) words += " w";
  // Long trailing argument lists change nothing. When no run names a file, the answer is the first
  // word, including the case where an 800-character word sits in the way.
  const std::pair<std::string, std::string_view> cases[] = {
      {"C:\\Program Files\\App\\app.exe" + words, "C:\\Program Files\\App\\app.exe"},
      {"C:\\Program Files\\App\\app" + words, "C:\\Program Files\\App\\app.exe"},
      {"C:\\Program Files\\App\\gone" + words, "C:\\Program"},  // nothing there: the first word
      {"C:\\Gone Away\\old.exe" + words, "C:\\Gone"},
      {"C:\\Tools\\runner.exe" + words + " \\x", "C:\\Tools\\runner.exe"},
      {"C:\\Program Files\\App\\long name" + std::string(800, 'x') + " \\app.exe", "C:\\Program"},
  };
  for (const auto& [command, program] : cases)
    EXPECT_EQ(program_of_command(command, env, files), program) << command.substr(0, 40);
}

TEST_F(ProgramOfCommand, DetailsComeFromTheVersionResourceOfFilesOnADrive) {
  files.version("C:\\Program Files\\App\\app.exe", {"Example Corp.", "Example App"});
  files.version("C:\\Windows\\System32\\rundll32.exe", {"  ", "Windows host process\t"});
  // Files that exist, named in ways that must never be opened.
  files.file("\\\\server\\share\\app.exe");
  files.version("\\\\server\\share\\app.exe", {"Remote", "Remote"});
  files.file("\\\\.\\pipe\\app.exe");
  files.file("\\\\?\\C:\\Program Files\\App\\app.exe");
  files.file("C:\\Program Files\\App\\app.exe:hidden");
  env.variables.emplace("Share", "\\\\server\\share");
  using D = ProgramDetails;
  const std::pair<std::string_view, ProgramDetails> cases[] = {
      {"\"C:\\Program Files\\App\\app.exe\" --min", D{"Example Corp.", "Example App", true}},
      {"rundll32.exe x.dll,Go", D{std::nullopt, "Windows host process", true}},  // blank strings are none
      {"C:\\Windows\\notepad.exe", D{std::nullopt, std::nullopt, true}},         // no version resource
      {"C:\\S\\Start Menu\\My Tools", D{std::nullopt, std::nullopt, true}},      // a folder
      {"\"C:\\Program Files\\App\\gone.exe\" -x", D{std::nullopt, std::nullopt, false}},
      {"\\\\server\\share\\app.exe", D{std::nullopt, std::nullopt, false}},
      {"%Share%\\app.exe", D{std::nullopt, std::nullopt, false}},
      {"\\\\.\\pipe\\app.exe", D{std::nullopt, std::nullopt, false}},
      {"\\\\?\\C:\\Program Files\\App\\app.exe", D{std::nullopt, std::nullopt, false}},
      {"C:\\Program Files\\App\\app.exe:hidden", D{std::nullopt, std::nullopt, false}},
      {"::::  \"", D{std::nullopt, std::nullopt, false}},
      {"relative\\app.exe", D{std::nullopt, std::nullopt, false}},
      {"", D{std::nullopt, std::nullopt, false}},
  };
  for (const auto& [command, details] : cases) EXPECT_EQ(program_details(command, env, files), details) << command;
  EXPECT_EQ(to_json(program_details("C:\\Program Files\\App\\app.exe", env, files)).dump(),
            R"({"publisher":"Example Corp.","description":"Example App","exists":true})");
  // Absent details serialize as JSON nulls, not as missing keys.
  EXPECT_EQ(to_json(D{}).dump(), R"({"publisher":null,"description":null,"exists":false})");
}

// A link of the user's (in a Startup folder, in place of a program) is there, but nothing is
// read through it: the version strings would be those of whatever it leads to.
TEST_F(ProgramOfCommand, ALinkIsThereButNothingIsReadThroughIt) {
  // The link's own existence is reported, but the version strings set on it are never returned,
  // whether it leads to a file or a folder.
  for (bool to_folder : {false, true}) {
    files.link("C:\\S\\Start Menu\\Linked.exe", to_folder);
    files.version("C:\\S\\Start Menu\\Linked.exe", {"Secret Corp.", "What the link leads to"});
    EXPECT_EQ(program_details("C:\\S\\Start Menu\\Linked.exe", env, files),
              (ProgramDetails{std::nullopt, std::nullopt, true}));
    files.remove("C:\\S\\Start Menu\\Linked.exe");
  }
}

TEST_F(ProgramOfCommand, AFileThatCannotBeReadIsThereButHasNoDetails) {
  struct Denied : fakes::FakeFiles {
    OsResult<FileAttributes> attributes(std::string_view path) override {
      if (path.starts_with("C:\\Locked")) return os_fail(win_error::access_denied);
      return FakeFiles::attributes(path);
    }
  } denied;
  // A file whose attributes are denied still counts as existing but has no details, while a
  // missing one does not exist.
  EXPECT_EQ(program_details("C:\\Locked\\app.exe", env, denied), (ProgramDetails{std::nullopt, std::nullopt, true}));
  EXPECT_EQ(program_details("C:\\Missing\\app.exe", env, denied), (ProgramDetails{std::nullopt, std::nullopt, false}));
}

}  // namespace
}  // namespace velocis
