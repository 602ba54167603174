// startup_set names come from the page: whatever they hold, the only write is the approval
// flag of exactly that name. Windows ends a value name at its first NUL, so a name holding one
// would switch some other entry: such names are refused.
#include <gtest/gtest.h>

#include "engine/startup.h"
#include "tests/support/fakes/files.h"
#include "tests/support/fakes/processes.h"
#include "tests/support/fakes/registry.h"
#include "tests/support/fakes/system.h"

namespace velocis {
namespace {

using namespace std::string_literals;

constexpr std::string_view approved = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved";

struct RecordingRegistry : fakes::FakeRegistry {
  struct Write {
    Hive root;
    std::string path, name;
  };
  std::vector<Write> writes;
  OsResult<void> set_value(Hive root, std::string_view path, std::string_view name, const RawValue& value) override {
    writes.push_back({root, std::string(path), std::string(name)});
    return FakeRegistry::set_value(root, path, name, value);
  }
  OsResult<void> delete_value(Hive root, std::string_view path, std::string_view name) override {
    writes.push_back({root, std::string(path), std::string(name)});
    return FakeRegistry::delete_value(root, path, name);
  }
};

// A Run value's name may hold backslashes; a file's name in a Startup folder never does, so
// such a name is no entry of a folder source and writes nothing there.
TEST(StartupNames, ABackslashNameWritesOnlyTheApprovalValueOfThatName) {
  struct Source {
    StartupSource source;
    Hive hive;
    std::string_view run_key;
  };
  const Source sources[] = {
      {StartupSource::UserRun, Hive::Hkcu, "Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
      {StartupSource::MachineRun32, Hive::Hklm, "Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run"},
      {StartupSource::MachineFolder, Hive::Hklm, ""},
  };
  for (const auto& name : {"..\\..\\Run\\Evil"s, "\\"s, "Run\\Spotify"s, "a\\b.lnk"s, "\\\\server\\x"s, "名前\\"s}) {
    for (const auto& [source, hive, run_key] : sources) {
      RecordingRegistry raw;
      SystemRegistryAccess registry(raw);
      fakes::FakeProcesses processes;
      fakes::FakeEnvironment env;
      fakes::FakeFiles files;
      if (run_key.empty()) {
        EXPECT_FALSE(set_startup_enabled(registry, processes, env, files, source, name, false)) << name;
        EXPECT_TRUE(raw.writes.empty()) << name;
        continue;
      }
      raw.set(hive, run_key, name, fakes::sz("C:\\x.exe"));
      ASSERT_TRUE(set_startup_enabled(registry, processes, env, files, source, name, false)) << name;
      auto key = startup_approved_key(source);
      ASSERT_EQ(raw.writes.size(), 1u) << name;
      EXPECT_EQ(raw.writes[0].root, key.hive) << name;
      EXPECT_EQ(raw.writes[0].path, key.path) << name;
      EXPECT_TRUE(raw.writes[0].path.starts_with(approved)) << name;
      EXPECT_EQ(raw.writes[0].name, name);
    }
  }
}

TEST(StartupNames, ANameWithANulIsRefusedAndWritesNothing) {
  for (const auto& name : {"Spotify\0evil"s, "\0"s, "Spotify\0"s, "\0Spotify"s}) {
    RecordingRegistry raw;
    SystemRegistryAccess registry(raw);
    fakes::FakeProcesses processes;
    fakes::FakeEnvironment env;
    fakes::FakeFiles files;
    auto written = set_startup_enabled(registry, processes, env, files, StartupSource::UserRun, name, false);
    ASSERT_FALSE(written) << name.size();
    EXPECT_EQ(written.error(), "startup item name contains a NUL character");
    EXPECT_TRUE(raw.writes.empty());
  }
}

}  // namespace
}  // namespace velocis
