#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/restore.h"
#include "tests/support/fakes/faults.h"
#include "tests/support/fakes/files.h"
#include "tests/support/fakes/registry.h"
#include "tests/support/fakes/runner.h"
#include "tests/support/fakes/system.h"

namespace velocis {
namespace {

using fakes::FailingFiles;
using fakes::FakeFiles;
using fakes::FakeRegistryAccess;
using fakes::ScriptedRunner;
using Call = std::vector<std::string>;
using Kind = RestoreStatus::Kind;

constexpr std::string_view frequency = "SystemRestorePointCreationFrequency";
constexpr std::string_view records_folder = R"(C:\ProgramData\Velocis\SystemRestore)";
constexpr std::string_view record_path = R"(C:\ProgramData\Velocis\SystemRestore\creation-frequency.json)";

// Every cmdlet is named with its module, so that no command of a module found elsewhere can
// stand in for it in an elevated PowerShell.
TEST(RestoreScripts, AreExactlyTheTextsPowerShellIsGiven) {
  EXPECT_EQ(list_restore_points_script,
            "@(Microsoft.PowerShell.Management\\Get-ComputerRestorePoint -ErrorAction Stop | "
            "Microsoft.PowerShell.Utility\\Select-Object SequenceNumber, Description, "
            "@{n='Created';e={$_.ConvertToDateTime($_.CreationTime).ToString('s')}}) | "
            "Microsoft.PowerShell.Utility\\ConvertTo-Json -Compress");
  // The drive comes from the Windows folder, not from %SystemDrive%, which the user can set.
  EXPECT_EQ(enable_protection_script,
            "Microsoft.PowerShell.Management\\Enable-ComputerRestore -Drive "
            "([IO.Path]::GetPathRoot([Environment]::GetFolderPath('Windows'))) -ErrorAction Stop");
  EXPECT_EQ(create_restore_point_script("Velocis before optimizing"),
            "try { Microsoft.PowerShell.Management\\Checkpoint-Computer -Description 'Velocis before optimizing' "
            "-RestorePointType MODIFY_SETTINGS -ErrorAction Stop } catch { $e = $_.Exception; "
            "while ($e) { [Console]::Error.WriteLine('velocis-hresult: 0x{0:X8}' -f $e.HResult); "
            "$e = $e.InnerException }; [Console]::Error.WriteLine($_.Exception.Message); exit 1 }");
}

TEST(RestoreScripts, DescriptionsKeepOnlyLettersDigitsAndSpaces) {
  const std::pair<std::string, std::string> cases[] = {
      {"Bob's plan", "Bobs plan"},      {"'; Remove-Item C:\\ -Recurse; '", " RemoveItem C Recurse "},
      {"$(calc) `n \"x\"", "calc n x"}, {"Velocis ﻿گیم 2", "Velocis  2"},
      {"tab\there", "tabhere"},         {"", ""},
  };
  for (const auto& [given, kept] : cases) EXPECT_EQ(sanitise_description(given), kept) << given;
}

ScriptedRunner answering(std::string out, std::string err = "", std::uint32_t status = 0) {
  return ScriptedRunner(
      [=](std::string_view, const Call&) -> Result<RunOutput> { return RunOutput{out, err, status}; });
}

TEST(ListRestorePoints, ReadsNoneOneOrManyNewestFirst) {
  struct Case {
    std::string out;
    std::vector<std::uint32_t> sequence;
  };
  const Case cases[] = {
      {"", {}},
      {"  \r\n", {}},
      {R"({"SequenceNumber":7,"Description":"One","Created":"2026-12-01T10:00:00"})"
       "\r\n",
       {7}},
      {R"([{"SequenceNumber":5,"Description":"a","Created":"x"},{"SequenceNumber":9,"Description":"b","Created":"y"},)"
       R"({"SequenceNumber":7,"Description":"c","Created":"z","EventType":100}])",
       {9, 7, 5}},
      {"[]", {}},
  };
  for (const auto& c : cases) {
    auto runner = answering(c.out);
    auto points = list_restore_points(runner);
    ASSERT_TRUE(points) << c.out << ": " << points.error();
    std::vector<std::uint32_t> sequence;
    for (const auto& p : *points) sequence.push_back(p.sequence_number);
    EXPECT_EQ(sequence, c.sequence) << c.out;
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.programs[0], "powershell.exe");
    EXPECT_EQ(runner.calls[0], (Call{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command",
                                     std::string(powershell_utf8_output) + std::string(list_restore_points_script)}));
  }
}

TEST(ListRestorePoints, EqualNumbersKeepTheirOrderAndTheJsonFormIsExact) {
  auto runner = answering(R"([{"SequenceNumber":3,"Description":"first","Created":"a"},)"
                          R"({"SequenceNumber":3,"Description":"second","Created":"b"}])");
  auto points = list_restore_points(runner).value();
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].description, "first");
  EXPECT_EQ(to_compact(to_json(points[1])), R"({"SequenceNumber":3,"Description":"second","Created":"b"})");
}

TEST(ListRestorePoints, FailuresAreTheirTexts) {
  const std::pair<ScriptedRunner, std::string> cases[] = {
      {answering("", "  Get-ComputerRestorePoint : Access denied\r\n", 1), "Get-ComputerRestorePoint : Access denied"},
      {answering(R"({"SequenceNumber":1,"Description":"x"})"), "missing field `Created`"},
      {answering(R"([{"SequenceNumber":-1,"Description":"x","Created":"y"}])"),
       "field `SequenceNumber`: invalid value: integer `-1`, expected u32"},
      {answering("WARNING: something"), ""},  // the reader's message; checked for line and column below
  };
  for (auto [runner, error] : cases) {
    auto points = list_restore_points(runner);
    ASSERT_FALSE(points);
    if (!error.empty())
      EXPECT_EQ(points.error(), error);
    else
      EXPECT_THAT(points.error(), ::testing::HasSubstr("line 1, column 1"));
  }
  auto trailing = answering(R"({"SequenceNumber":1,"Description":"x","Created":"y"} x)");
  EXPECT_EQ(list_restore_points(trailing).error(),
            "not valid JSON at line 1, column 54: more text follows the end of the value");
  ScriptedRunner missing([](std::string_view, const Call&) -> Result<RunOutput> {
    return fail("The system cannot find the file specified. (os error 2)");
  });
  EXPECT_EQ(list_restore_points(missing).error(), "The system cannot find the file specified. (os error 2)");
}

bool is_listing(const Call& args) {
  return !args.empty() && args.back() == std::string(powershell_utf8_output) + std::string(list_restore_points_script);
}

// Windows' restore points as the listing script prints them; a creation that ends without error
// adds one, unless Windows skips it.
struct WindowsPoints {
  std::vector<RestorePoint> points;
  bool skips = false;
  std::uint32_t next = 1;
  RunOutput listing() const {
    Json json = Json::array();
    for (const auto& point : points) json.push_back(to_json(point));
    return {json.dump() + "\r\n", "", 0};
  }
  void created(std::string_view description) {
    if (!skips) points.push_back({next++, sanitise_description(description), "2026-12-17T10:00:00"});
  }
};

std::string created_description(const Call& args) {
  constexpr std::string_view start = "-Description '";
  auto at = args.back().find(start) + start.size();
  return args.back().substr(at, args.back().find('\'', at) - at);
}

// Lists `windows`' points and makes one per creation; `answer` is every creation's output.
ScriptedRunner windows_runner(WindowsPoints& windows, RunOutput answer = {}) {
  return ScriptedRunner([&windows, answer](std::string_view, const Call& args) -> Result<RunOutput> {
    if (is_listing(args)) return windows.listing();
    if (answer.status == 0) windows.created(created_description(args));
    return answer;
  });
}

std::vector<Call> creations(const ScriptedRunner& runner) {
  std::vector<Call> made;
  for (const auto& call : runner.calls)
    if (!is_listing(call)) made.push_back(call);
  return made;
}

// The SystemRestore key of a PC, with the value of the frequency seen while PowerShell runs.
struct RestorePc {
  FakeRegistryAccess registry;
  FakeFiles files;
  fakes::FakeEnvironment clock;
  RunOutput answer;
  WindowsPoints windows;
  std::vector<RegValue> frequency_during_run;
  std::vector<std::optional<std::string>> record_during_run;
  ScriptedRunner runner{[this](std::string_view, const Call& args) -> Result<RunOutput> {
    if (is_listing(args)) return windows.listing();
    frequency_during_run.push_back(registry.get(Hive::Hklm, system_restore_key, frequency));
    auto text = files.read_file(record_path);
    record_during_run.push_back(text ? std::optional(*text) : std::nullopt);
    if (answer.status == 0) windows.created(created_description(args));
    return answer;
  }};
  RestoreStatus make(std::string_view description = "Velocis before optimizing") {
    return make_restore_point(registry, runner, files, clock, description);
  }
  bool recorded() { return bool(files.attributes(record_path)); }
  std::size_t creations() const { return velocis::creations(runner).size(); }
};

TEST(MakeRestorePoint, ProtectionOffPerRPSessionIntervalRunsNothing) {
  RestorePc pc;
  pc.registry.put(Hive::Hklm, system_restore_key, "RPSessionInterval", RegValue::Dword{0});
  EXPECT_EQ(to_compact(to_json(pc.make())), R"({"status":"ProtectionOff"})");
  EXPECT_TRUE(pc.runner.calls.empty());
  EXPECT_TRUE(pc.registry.writes.empty());
}

TEST(MakeRestorePoint, OtherIntervalsAndReadFailuresGoOn) {
  for (RegValue interval :
       {RegValue(RegValue::Dword{1}), RegValue(RegValue::Missing{}), RegValue(RegValue::Str{"0"})}) {
    RestorePc pc;
    pc.registry.put(Hive::Hklm, system_restore_key, "RPSessionInterval", interval);
    if (interval.is_missing()) pc.registry.write_value(Hive::Hklm, system_restore_key, "RPSessionInterval", interval);
    EXPECT_EQ(pc.make().kind, Kind::Created);
  }
  struct UnreadableInterval : FakeRegistryAccess {
    Result<RegValue> read_value(Hive h, std::string_view p, std::string_view n) override {
      if (n == "RPSessionInterval") return fail("Access is denied. (os error 5)");
      return FakeRegistryAccess::read_value(h, p, n);
    }
  } registry;
  WindowsPoints windows;
  auto runner = windows_runner(windows);
  FakeFiles files;
  fakes::FakeEnvironment clock;
  EXPECT_EQ(make_restore_point(registry, runner, files, clock, "x").kind, Kind::Created);
}

TEST(MakeRestorePoint, HoldsTheFrequencyAtZeroAndPutsItBackExactly) {
  struct Case {
    std::string label;
    RegValue before;
    RunOutput answer;
    RestoreStatus status;
  };
  const RunOutput created{"", "", 0};
  const RunOutput refused{"", "Checkpoint-Computer : The service cannot be started, either because it is DISABLED\r\n",
                          1};
  const RunOutput failing{"", "\r\n  Checkpoint-Computer : Something else went wrong.  \r\n", 1};
  // What the script's catch block prints: the codes of the error chain, then the message, here
  // a Japanese Windows's.
  const RunOutput disabled_in_japanese{
      "", "velocis-hresult: 0x80131509\r\nvelocis-hresult: 0x80070422\r\nサービスを開始できません。\r\n", 1};
  const RunOutput denied_in_japanese{
      "", "velocis-hresult: 0x80131509\r\nvelocis-hresult: 0x80070005\r\nアクセスが拒否されました。\r\n", 1};
  const Case cases[] = {
      {"absent, created", RegValue::Missing{}, created, {Kind::Created, ""}},
      {"120, created", RegValue::Dword{120}, created, {Kind::Created, ""}},
      {"120, refused as disabled", RegValue::Dword{120}, refused, {Kind::ProtectionOff, ""}},
      {"absent, failed",
       RegValue::Missing{},
       failing,
       {Kind::Failed, "Checkpoint-Computer : Something else went wrong."}},
      {"a text, failed",
       RegValue::Str{"5"},
       failing,
       {Kind::Failed, "Checkpoint-Computer : Something else went wrong."}},
      {"service disabled, by its code", RegValue::Dword{120}, disabled_in_japanese, {Kind::ProtectionOff, ""}},
      {"another code, failed with the message alone",
       RegValue::Dword{120},
       denied_in_japanese,
       {Kind::Failed, "アクセスが拒否されました。"}},
  };
  for (const auto& c : cases) {
    RestorePc pc;
    if (!c.before.is_missing()) pc.registry.put(Hive::Hklm, system_restore_key, frequency, c.before);
    pc.answer = c.answer;
    EXPECT_EQ(pc.make("Bob's plan"), c.status) << c.label;
    EXPECT_EQ(pc.frequency_during_run, std::vector<RegValue>{RegValue::Dword{0}}) << c.label;
    ASSERT_EQ(pc.record_during_run.size(), 1u);
    EXPECT_EQ(pc.record_during_run[0], to_indented(Json{{std::string(frequency), to_json(c.before)}})) << c.label;
    EXPECT_EQ(pc.registry.get(Hive::Hklm, system_restore_key, frequency), c.before) << c.label;
    EXPECT_FALSE(pc.recorded()) << c.label;
    ASSERT_EQ(pc.creations(), 1u);
    EXPECT_EQ(creations(pc.runner)[0].back(),
              std::string(powershell_utf8_output) + create_restore_point_script("Bobs plan"));
  }
}

TEST(MakeRestorePoint, RegistryFailuresAreFailedWithTheirTexts) {
  struct DeniedWrites : FakeRegistryAccess {
    Result<void> write_value(Hive, std::string_view, std::string_view, const RegValue&) override {
      return fail("Access is denied. (os error 5)");
    }
  } denied;
  auto runner = answering("");
  FakeFiles files;
  fakes::FakeEnvironment clock;
  EXPECT_EQ(make_restore_point(denied, runner, files, clock, "x"),
            (RestoreStatus{Kind::Failed, "Access is denied. (os error 5)"}));
  EXPECT_TRUE(runner.calls.empty());
  EXPECT_FALSE(files.attributes(record_path));  // nothing was held at 0, so nothing stays recorded

  struct UnreadableFrequency : FakeRegistryAccess {
    Result<RegValue> read_value(Hive h, std::string_view p, std::string_view n) override {
      if (n == frequency)
        return fail(R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\SystemRestore\)"
                    "SystemRestorePointCreationFrequency has unsupported type 11");
      return FakeRegistryAccess::read_value(h, p, n);
    }
  } unreadable;
  auto status = make_restore_point(unreadable, runner, files, clock, "x");
  EXPECT_EQ(status.kind, Kind::Failed);
  EXPECT_THAT(status.detail, ::testing::EndsWith("has unsupported type 11"));
  EXPECT_TRUE(unreadable.writes.empty());
  EXPECT_TRUE(runner.calls.empty());
  EXPECT_FALSE(files.attributes(record_path));
}

TEST(MakeRestorePoint, APowerShellThatCannotStartStillPutsTheValueBack) {
  RestorePc pc;
  pc.registry.put(Hive::Hklm, system_restore_key, frequency, RegValue::Dword{120});
  ScriptedRunner missing([](std::string_view, const Call&) -> Result<RunOutput> {
    return fail("The system cannot find the file specified. (os error 2)");
  });
  EXPECT_EQ(make_restore_point(pc.registry, missing, pc.files, pc.clock, "x"),
            (RestoreStatus{Kind::Failed, "The system cannot find the file specified. (os error 2)"}));
  EXPECT_EQ(pc.registry.get(Hive::Hklm, system_restore_key, frequency), RegValue(RegValue::Dword{120}));
}

TEST(MakeRestorePoint, CreationsNeverOverlap) {
  // Two threads create at once; while one PowerShell runs, the other must not touch the value.
  FakeRegistryAccess registry;
  registry.put(Hive::Hklm, system_restore_key, frequency, RegValue::Dword{120});
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  std::mutex registry_lock;  // the fake itself is not thread-safe
  struct Locked : fakes::ForwardingRegistryAccess {
    std::mutex& lock;
    Locked(RegistryAccess& i, std::mutex& l) : ForwardingRegistryAccess(i), lock(l) {}
    Result<RegValue> read_value(Hive h, std::string_view p, std::string_view n) override {
      std::lock_guard g(lock);
      return inner_.read_value(h, p, n);
    }
    Result<void> write_value(Hive h, std::string_view p, std::string_view n, const RegValue& v) override {
      std::lock_guard g(lock);
      return inner_.write_value(h, p, n, v);
    }
  } shared(registry, registry_lock);
  FakeFiles files;  // touched only under the creation lock
  // Each call comes a full interval after the one before, so that every one makes a point.
  fakes::FakeEnvironment clock;
  clock.advance = restore_point_interval;
  WindowsPoints windows;  // touched only under the creation lock
  ScriptedRunner runner([&](std::string_view, const Call& args) -> Result<RunOutput> {
    // Calls are recorded without a lock of their own: only the creation lock keeps them apart.
    if (running.fetch_add(1) != 0) overlapped = true;
    std::this_thread::yield();
    running.fetch_sub(1);
    if (is_listing(args)) return windows.listing();
    windows.created("x");
    return RunOutput{};
  });
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int k = 0; k < 50; ++k) make_restore_point(shared, runner, files, clock, "x");
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(creations(runner).size(), 200u);
  EXPECT_EQ(windows.points.size(), 200u);
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(registry.get(Hive::Hklm, system_restore_key, frequency), RegValue(RegValue::Dword{120}));
}

// Each point is a shadow copy, and Windows deletes the oldest ones to make room: however often
// it is asked, Velocis makes one per 10 minutes. A point Windows did not make does not count,
// and a point recorded ahead of the clock (the clock was set back) limits nothing.
TEST(MakeRestorePoint, MakesAtMostOnePointPerTenMinutes) {
  RestorePc pc;
  const std::int64_t made = pc.clock.clock;
  const auto recent = [](std::string ago) {
    return RestoreStatus{
        Kind::Created, "",
        "No new restore point was made: Velocis made one " + ago + ", and it makes at most one every 10 minutes."};
  };
  const RunOutput created{}, disabled{"", "velocis-hresult: 0x80070422\r\nThe service cannot be started.\r\n", 1};
  struct Step {
    std::int64_t at;
    RunOutput answer;
    RestoreStatus status;
    std::size_t runs;  // PowerShell runs so far
  };
  const Step steps[] = {
      {made, created, {Kind::Created, ""}, 1},
      {made + 1, created, recent("less than a minute ago"), 1},
      {made + 60, created, recent("1 minute ago"), 1},
      {made + 599, created, recent("9 minutes ago"), 1},
      {made + 600, created, {Kind::Created, ""}, 2},
      {made + 1200, disabled, {Kind::ProtectionOff, ""}, 3},
      {made + 1201, created, {Kind::Created, ""}, 4},
      {made - 3600, created, {Kind::Created, ""}, 5},
      {made - 3001, created, recent("9 minutes ago"), 5},
  };
  for (const auto& step : steps) {
    pc.clock.clock = step.at;
    pc.answer = step.answer;
    pc.registry.writes.clear();
    EXPECT_EQ(pc.make(), step.status) << step.at - made;
    EXPECT_EQ(pc.creations(), step.runs) << step.at - made;
    if (!step.status.note.empty()) {
      EXPECT_TRUE(pc.registry.writes.empty()) << step.at - made;
    }
  }
  for (int flood = 0; flood < 70; ++flood) pc.make();
  EXPECT_EQ(pc.creations(), 5u);
  EXPECT_EQ(to_compact(to_json(recent("3 minutes ago"))),
            R"({"status":"Created","note":"No new restore point was made: Velocis made one 3 minutes ago, and it )"
            R"(makes at most one every 10 minutes."})");
}

TEST(MakeRestorePoint, ARecordThatCannotBeWrittenChangesNothing) {
  RestorePc pc;
  pc.registry.put(Hive::Hklm, system_restore_key, frequency, RegValue::Dword{120});
  FailingFiles full(pc.files, FailingFiles::Op::Write, 1, 112);
  EXPECT_EQ(make_restore_point(pc.registry, pc.runner, full, pc.clock, "x"),
            (RestoreStatus{Kind::Failed, "There is not enough space on the disk. (os error 112)"}));
  EXPECT_TRUE(pc.registry.writes.empty());
  EXPECT_TRUE(pc.runner.calls.empty());
}

TEST(MakeRestorePoint, AValueThatCannotBePutBackStaysRecorded) {
  struct SecondWriteFails : FakeRegistryAccess {
    int count = 0;
    Result<void> write_value(Hive h, std::string_view p, std::string_view n, const RegValue& v) override {
      if (++count == 2) return fail("Access is denied. (os error 5)");
      return FakeRegistryAccess::write_value(h, p, n, v);
    }
  } registry;
  registry.put(Hive::Hklm, system_restore_key, frequency, RegValue::Dword{120});
  FakeFiles files;
  fakes::FakeEnvironment clock;
  WindowsPoints windows;
  auto runner = windows_runner(windows);
  EXPECT_EQ(make_restore_point(registry, runner, files, clock, "x").kind, Kind::Created);
  EXPECT_EQ(registry.get(Hive::Hklm, system_restore_key, frequency), RegValue(RegValue::Dword{0}));
  ASSERT_TRUE(files.attributes(record_path));

  // The next start puts it back.
  ASSERT_TRUE(put_back_recorded_frequency(registry, {files, std::string(records_folder)}));
  EXPECT_EQ(registry.get(Hive::Hklm, system_restore_key, frequency), RegValue(RegValue::Dword{120}));
  EXPECT_FALSE(files.attributes(record_path));
}

// Windows can end the creation without error and make nothing (inside its own creation window,
// which it may keep whatever the frequency value says): only a new point of ours in the list
// counts, and a point not made does not hold back the next attempt.
TEST(MakeRestorePoint, APointWindowsDidNotMakeIsAFailure) {
  const std::string warning =
      "WARNING: A new system restore point cannot be created because one has already been created within the past "
      "1440 minutes.";
  const RestorePoint ours_earlier{5, "Velocis before optimizing", "2026-12-01T10:00:00"};
  const RestorePoint theirs{6, "Windows Update", "2026-12-02T10:00:00"};
  struct Case {
    std::string label;
    std::vector<RestorePoint> before;
    bool skips;
    std::vector<RestorePoint> appear;  // points someone else makes meanwhile
    std::string output;
    RestoreStatus status;
  };
  const RestoreStatus made{Kind::Created, ""};
  const auto none = [](std::string detail) { return RestoreStatus{Kind::Failed, std::move(detail), "", true}; };
  const Case cases[] = {
      {"made, none before", {}, false, {}, "", made},
      {"made after others", {ours_earlier, theirs}, false, {}, "", made},
      {"skipped with Windows' warning",
       {ours_earlier},
       true,
       {},
       warning + "\r\n",
       none("Windows made no restore point: " + warning)},
      {"skipped without a word", {}, true, {}, "", none("Windows made no restore point.")},
      {"only someone else's is new", {ours_earlier}, true, {theirs}, "", none("Windows made no restore point.")},
      {"ours is there, but not new", {theirs, ours_earlier}, true, {}, "", none("Windows made no restore point.")},
  };
  for (const auto& c : cases) {
    RestorePc pc;
    pc.windows.points = c.before;
    pc.windows.next = 7;
    pc.windows.skips = c.skips;
    pc.answer = {c.output, "", 0};
    if (!c.appear.empty()) {
      pc.runner = ScriptedRunner([&](std::string_view, const Call& args) -> Result<RunOutput> {
        if (is_listing(args)) return pc.windows.listing();
        for (const auto& point : c.appear) pc.windows.points.push_back(point);
        return RunOutput{c.output, "", 0};
      });
    }
    EXPECT_EQ(pc.make(), c.status) << c.label;
    EXPECT_EQ(pc.creations(), 1u) << c.label;
    EXPECT_EQ(pc.runner.calls.size(), 3u) << c.label;  // listed before, created, listed after
    EXPECT_TRUE(is_listing(pc.runner.calls.front()) && is_listing(pc.runner.calls.back())) << c.label;
    EXPECT_FALSE(pc.recorded()) << c.label;
    // A point not made does not count as the last one: the next request asks Windows again.
    pc.windows.skips = false;
    pc.make();
    EXPECT_EQ(pc.creations(), c.status.kind == Kind::Created ? 1u : 2u) << c.label;
  }
  EXPECT_EQ(to_compact(to_json(none("Windows made no restore point."))),
            R"({"status":"Failed","detail":"Windows made no restore point.","no_point":true})");
}

TEST(MakeRestorePoint, AListThatCannotBeReadIsAFailure) {
  struct Case {
    std::string label;
    int failing_listing;  // 1: the one before, 2: the one after
    std::size_t creations;
    std::string detail;
  };
  const Case cases[] = {
      {"before", 1, 0, "Get-ComputerRestorePoint : Access denied"},
      {"after", 2, 1,
       "Velocis could not list the restore points to check the new one: Get-ComputerRestorePoint : "
       "Access denied"},
  };
  for (const auto& c : cases) {
    RestorePc pc;
    pc.registry.put(Hive::Hklm, system_restore_key, frequency, RegValue::Dword{120});
    int listings = 0;
    pc.runner = ScriptedRunner([&](std::string_view, const Call& args) -> Result<RunOutput> {
      if (!is_listing(args)) return RunOutput{};
      if (++listings == c.failing_listing) return RunOutput{"", "Get-ComputerRestorePoint : Access denied\r\n", 1};
      return pc.windows.listing();
    });
    EXPECT_EQ(pc.make(), (RestoreStatus{Kind::Failed, c.detail})) << c.label;
    EXPECT_EQ(pc.creations(), c.creations) << c.label;
    EXPECT_EQ(pc.registry.get(Hive::Hklm, system_restore_key, frequency), RegValue(RegValue::Dword{120})) << c.label;
    EXPECT_FALSE(pc.recorded()) << c.label;
  }
}

TEST(PutBackRecordedFrequency, PutsBackOnlyTheCreationsZeroAndDropsTheRecord) {
  struct Case {
    std::string label;
    std::optional<std::string> record;  // the file's text; nullopt: no record
    RegValue now, after;
    bool ok;
  };
  const auto recorded = [](RegValue v) { return to_indented(Json{{std::string(frequency), to_json(v)}}); };
  const Case cases[] = {
      {"120 recorded, still 0", recorded(RegValue::Dword{120}), RegValue::Dword{0}, RegValue::Dword{120}, true},
      {"absent recorded, still 0", recorded(RegValue::Missing{}), RegValue::Dword{0}, RegValue::Missing{}, true},
      {"changed since", recorded(RegValue::Dword{120}), RegValue::Dword{60}, RegValue::Dword{60}, true},
      {"no record", std::nullopt, RegValue::Dword{0}, RegValue::Dword{0}, true},
      {"damaged record", std::string("{\"SystemRestorePointCreationFrequency\": "), RegValue::Dword{0},
       RegValue::Dword{0}, false},
      {"record of something else", std::string(R"({"other": 1})"), RegValue::Dword{0}, RegValue::Dword{0}, false},
  };
  for (const auto& c : cases) {
    FakeRegistryAccess registry;
    registry.put(Hive::Hklm, system_restore_key, frequency, c.now);
    FakeFiles files;
    if (c.record) {
      ASSERT_TRUE(files.write_file(record_path, *c.record));
    }
    EXPECT_EQ(bool(put_back_recorded_frequency(registry, {files, std::string(records_folder)})), c.ok) << c.label;
    EXPECT_EQ(registry.get(Hive::Hklm, system_restore_key, frequency), c.after) << c.label;
    EXPECT_FALSE(files.attributes(record_path)) << c.label;
    if (!c.record || c.now != RegValue(RegValue::Dword{0}) || !c.ok) {
      EXPECT_TRUE(registry.writes.empty()) << c.label;
    }
  }
}

TEST(EnableSystemProtection, RunsTheEnableScriptAndReportsItsError) {
  auto ok = answering("");
  EXPECT_TRUE(enable_system_protection(ok));
  EXPECT_EQ(ok.calls[0].back(), std::string(powershell_utf8_output) + std::string(enable_protection_script));
  auto denied = answering("", "\r\nEnable-ComputerRestore : Access is denied.\r\n", 1);
  EXPECT_EQ(enable_system_protection(denied).error(), "Enable-ComputerRestore : Access is denied.");
}

TEST(RestoreStatusJson, IsTaggedByStatus) {
  EXPECT_EQ(to_compact(to_json(RestoreStatus{Kind::Created, ""})), R"({"status":"Created"})");
  EXPECT_EQ(to_compact(to_json(RestoreStatus{Kind::Failed, "x"})), R"({"status":"Failed","detail":"x"})");
}

}  // namespace
}  // namespace velocis
