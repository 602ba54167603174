// The system-information, GPU counter, registry and cleanup-walk call sequences against real
// Windows calls (under Wine).
#include <windows.h>
#include <aclapi.h>
#include <winioctl.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/cleanup.h"
#include "engine/monitor.h"
#include "base/paths.h"
#include "engine/scan.h"
#include "engine/startup.h"
#include "platform/platform.h"
#include "tests/support/fakes/registry.h"
#include "tests/support/fakes/system.h"
#include "tests/win32/links.h"
#include "tests/win32/owners.h"

namespace velocis {
namespace {

std::wstring w(std::string_view text) {
  auto u16 = utf8_to_utf16(text);
  return std::wstring(u16.begin(), u16.end());
}

struct WindowsSystem : ::testing::Test {
  void SetUp() override { platform = std::move(open_platform({}).value()); }
  Platform platform;
};

TEST_F(WindowsSystem, SamplerFiguresAreSane) {
  auto sampler = platform.system_info->new_sampler();
  sampler->refresh_cpu();
  Sleep(50);
  sampler->refresh_cpu();
  sampler->refresh_memory();
  sampler->refresh_processes();

  auto brands = sampler->logical_processor_brands();
  ASSERT_GE(brands.size(), 1u);
  EXPECT_GE(sampler->physical_cores(), 1u);
  EXPECT_LE(sampler->physical_cores(), brands.size());
  EXPECT_GE(sampler->cpu_usage_pct(), 0.0f);
  EXPECT_LE(sampler->cpu_usage_pct(), 100.0f);
  EXPECT_GT(sampler->total_memory(), sampler->available_memory());
  EXPECT_GT(sampler->available_memory(), 0u);

  auto processes = sampler->processes();
  auto self = std::find_if(processes.begin(), processes.end(),
                           [](const ProcessLoad& p) { return p.pid == GetCurrentProcessId(); });
  ASSERT_NE(self, processes.end());
  EXPECT_THAT(self->name, ::testing::EndsWith(".exe"));
  EXPECT_GT(self->working_set, 0u);

  // Burn some CPU so that the next refresh sees this process busy.
  auto until = GetTickCount64() + 200;
  volatile std::uint64_t spin = 0;
  while (GetTickCount64() < until) spin = spin + 1;
  sampler->refresh_processes();
  processes = sampler->processes();
  self = std::find_if(processes.begin(), processes.end(),
                      [](const ProcessLoad& p) { return p.pid == GetCurrentProcessId(); });
  ASSERT_NE(self, processes.end());
  EXPECT_GT(self->cpu_pct, 0.0f);
}

TEST_F(WindowsSystem, TheGpuCounterCannotBeAddedUnderWineSoNoFigureIsGiven) {
  auto query = platform.gpu->open_query(gpu_counter_path);
  MonitorSampler sampler = make_monitor_sampler(*platform.system_info, *platform.gpu);
  auto sample = take_sample(sampler);
  if (!query) {
    EXPECT_EQ(sampler.gpu, nullptr);
    EXPECT_EQ(sample.gpu_pct, std::nullopt);
  } else {
    ASSERT_TRUE(sample.gpu_pct);  // a Windows with GPU counters
    EXPECT_GE(*sample.gpu_pct, 0.0f);
    EXPECT_LE(*sample.gpu_pct, 100.0f);
  }
  EXPECT_GT(sample.ram_total_gb, 0.0f);
  EXPECT_LE(sample.top.size(), 8u);
  EXPECT_FALSE(sample.top.empty());
}

TEST_F(WindowsSystem, TheScanReadsTheRealRegistry) {
  const std::string adapter = std::string(display_class_key) + "\\9990";
  const std::wstring adapter_w = w(adapter);
  // The largest adapter memory wins: a test adapter with 64 GiB is chosen over Wine's own.
  auto& registry = *platform.registry;
  ASSERT_TRUE(registry.set_value(Hive::Hklm, adapter, "DriverDesc", fakes::sz("Velocis Test Adapter")));
  ASSERT_TRUE(registry.set_value(Hive::Hklm, adapter, "HardwareInformation.qwMemorySize",
                                 fakes::little_endian(reg_type::qword, 64ull << 30, 8)));
  const std::string names[] = {"velocis-test-run-1", "velocis-test-run-2"};
  auto before = count_run_entries(registry);
  for (const auto& name : names) ASSERT_TRUE(registry.set_value(Hive::Hkcu, run_key, name, fakes::sz("x.exe")));

  auto scan = scan_system(*platform.system_info, registry);
  auto after = count_run_entries(registry);
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, adapter_w.c_str());
  for (const auto& name : names) (void)registry.delete_value(Hive::Hkcu, run_key, name);

  EXPECT_EQ(after, before + 2);
  EXPECT_EQ(scan.gpu_name, "Velocis Test Adapter");
  EXPECT_EQ(scan.vram_gb, 64.0f);
  EXPECT_FALSE(scan.windows.empty());
  EXPECT_FALSE(scan.cpu.empty());
  EXPECT_GE(scan.threads, 1u);
  EXPECT_GT(scan.ram_gb, 0.0f);
  EXPECT_GT(scan.process_count, 1u);
}

// One odd subkey among the adapters, whose name cannot be read, hides none of them.
TEST_F(WindowsSystem, AnUnreadableAdapterSubkeyHidesNoAdapter) {
  const std::string odd = std::string(display_class_key) + "\\" + std::string(256, 'o');
  const std::string adapter = std::string(display_class_key) + "\\9991";
  HKEY sub = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, w(odd).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr) !=
      ERROR_SUCCESS)
    GTEST_SKIP() << "this registry makes no key name longer than 255 characters";
  RegCloseKey(sub);
  auto& registry = *platform.registry;
  ASSERT_TRUE(registry.set_value(Hive::Hklm, adapter, "DriverDesc", fakes::sz("Velocis Odd Test Adapter")));
  ASSERT_TRUE(registry.set_value(Hive::Hklm, adapter, "HardwareInformation.qwMemorySize",
                                 fakes::little_endian(reg_type::qword, 96ull << 30, 8)));
  auto scan = scan_system(*platform.system_info, registry);
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, w(odd).c_str());
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, w(adapter).c_str());
  EXPECT_EQ(scan.gpu_name, "Velocis Odd Test Adapter");
  EXPECT_EQ(scan.vram_gb, 96.0f);
}

// The cleanup walk on real files: FindFirstFileExW attributes, folders held open, each file
// opened without following a reparse point, checked from its handle (attributes, final path)
// and deleted through it; a read-only and a locked file; junctions if this Windows makes them.
struct WindowsCleanup : WindowsSystem {
  void SetUp() override {
    WindowsSystem::SetUp();
    root = join_path(platform.environment->temp_folder().value(),
                     "velocis-cleanup-" + std::to_string(GetCurrentProcessId()) + "-" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    folder = join_path(root, "Temp");
    canary = join_path(root, "Canary");
    ASSERT_TRUE(platform.files->create_directories(join_path(folder, "sub")));
    ASSERT_TRUE(platform.files->create_directories(canary));
    env.known[KnownFolder::LocalAppData] = root;  // so that `folder` is the temporary folder
    env.profile = platform.environment->desktop_user_profile().value();
    env.clock = static_cast<std::int64_t>(std::time(nullptr));
  }
  void TearDown() override {
    SetFileAttributesW(w(join_path(folder, "locked.log")).c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(w(join_path(folder, "link")).c_str());  // the link only, never what it points at
    RemoveDirectoryW(w(join_path(root, "Outer")).c_str());
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(w(root)), ec);
  }
  void put(std::string_view path, std::size_t size, double age_days) {
    ASSERT_TRUE(platform.files->write_file(path, std::string(size, 'x')));
    UniqueFile file(
        CreateFileW(w(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(file.handle, INVALID_HANDLE_VALUE);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t{{now.dwLowDateTime, now.dwHighDateTime}};
    t.QuadPart -= static_cast<std::uint64_t>(age_days * 86400.0 * 1e7);
    FILETIME when{t.LowPart, t.HighPart};
    ASSERT_TRUE(SetFileTime(file.handle, nullptr, nullptr, &when));
  }
  bool present(std::string_view path) { return GetFileAttributesW(w(path).c_str()) != INVALID_FILE_ATTRIBUTES; }
  CleanupReport clean(Measure measure) {
    return clean_category(CleanupCategory::UserTemp, {}, measure, *platform.files, env);
  }
  struct UniqueFile {
    HANDLE handle;
    explicit UniqueFile(HANDLE h) : handle(h) {}
    ~UniqueFile() {
      if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
  };

  // A mount point (junction) through FSCTL_SET_REPARSE_POINT; false where this Windows has none.
  static bool make_junction(const std::string& at, const std::string& target) {
    if (!CreateDirectoryW(w(at).c_str(), nullptr)) return false;
    UniqueFile dir(CreateFileW(w(at).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    auto substitute = L"\\??\\" + w(target);
    struct MountPoint {  // the documented REPARSE_DATA_BUFFER for IO_REPARSE_TAG_MOUNT_POINT
      DWORD tag;
      WORD length, reserved, substitute_offset, substitute_length, print_offset, print_length;
      WCHAR names[1024];
    } buffer{};
    auto bytes = static_cast<WORD>(substitute.size() * sizeof(WCHAR));
    buffer.tag = IO_REPARSE_TAG_MOUNT_POINT;
    buffer.substitute_length = bytes;
    buffer.print_offset = static_cast<WORD>(bytes + sizeof(WCHAR));
    std::copy(substitute.begin(), substitute.end(), buffer.names);
    buffer.length = static_cast<WORD>(4 * sizeof(WORD) + bytes + 2 * sizeof(WCHAR));
    DWORD returned = 0;
    bool made =
        dir.handle != INVALID_HANDLE_VALUE && DeviceIoControl(dir.handle, FSCTL_SET_REPARSE_POINT, &buffer,
                                                              8 + buffer.length, nullptr, 0, &returned, nullptr);
    DWORD attributes = GetFileAttributesW(w(at).c_str());
    made = made && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (!made) RemoveDirectoryW(w(at).c_str());
    return made;
  }

  fakes::FakeEnvironment env;
  std::string root, folder, canary;
};

TEST_F(WindowsCleanup, WalksWithTheListingsAttributesAndDeletesOnlyOldFiles) {
  put(join_path(folder, "old.tmp"), 1000, 3);
  put(join_path(folder, "fresh.tmp"), 10, 0.01);
  put(join_path(folder, "sub\\older.log"), 500, 10);
  put(join_path(folder, "locked.log"), 70, 5);
  SetFileAttributesW(w(join_path(folder, "locked.log")).c_str(), FILE_ATTRIBUTE_READONLY);

  EXPECT_EQ(clean(Measure::Only), (CleanupReport{CleanupCategory::UserTemp, 3, 1570, 0, {}}));
  EXPECT_EQ(clean(Measure::AndDelete), (CleanupReport{CleanupCategory::UserTemp, 2, 1500, 1, {}}));
  EXPECT_FALSE(present(join_path(folder, "old.tmp")));
  EXPECT_FALSE(present(join_path(folder, "sub\\older.log")));
  EXPECT_TRUE(present(join_path(folder, "fresh.tmp")));
  EXPECT_TRUE(present(join_path(folder, "locked.log")));  // read-only: DeleteFileW refuses
  EXPECT_TRUE(present(join_path(folder, "sub")));
}

// A tree deeper than MAX_PATH, as temporary folders hold: its files are counted and deleted,
// made and checked here by "\\?\" paths so that the test says the same on a PC whose long-path
// policy is off.
TEST_F(WindowsCleanup, FilesDeeperThanMaxPathAreCountedAndDeleted) {
  std::string deep = folder;
  for (char level = 'a'; deep.size() < 300; ++level) deep = join_path(deep, std::string(40, level));
  ASSERT_TRUE(platform.files->create_directories(extended_length_path(deep)));
  auto file = join_path(deep, "old-" + std::string(30, 'z') + ".tmp");
  put(extended_length_path(file), 250, 3);
  ASSERT_GT(file.size(), std::size_t{MAX_PATH});

  EXPECT_EQ(clean(Measure::Only), (CleanupReport{CleanupCategory::UserTemp, 1, 250, 0, {}}));
  EXPECT_EQ(clean(Measure::AndDelete), (CleanupReport{CleanupCategory::UserTemp, 1, 250, 0, {}}));
  EXPECT_FALSE(present(extended_length_path(file)));
  EXPECT_TRUE(present(extended_length_path(deep)));  // folders stay
}

TEST_F(WindowsCleanup, AJunctionIsNeitherFollowedDeletedNorCounted) {
  put(join_path(canary, "precious.docx"), 400, 30);
  put(join_path(folder, "old.tmp"), 100, 3);
  auto link = join_path(folder, "link");
  MAKE_LINK_OR_SKIP(link, canary, Folder);

  EXPECT_EQ(clean(Measure::Only), (CleanupReport{CleanupCategory::UserTemp, 1, 100, 0, {}}));
  EXPECT_EQ(clean(Measure::AndDelete), (CleanupReport{CleanupCategory::UserTemp, 1, 100, 0, {}}));
  EXPECT_TRUE(present(join_path(canary, "precious.docx")));
  EXPECT_TRUE(present(link));
}

// A file reparse point, inside the temporary folder or in place of the memory dump, is no junk.
TEST_F(WindowsCleanup, AFileLinkIsNeitherFollowedDeletedNorCounted) {
  const auto precious = join_path(canary, "precious.docx");
  put(precious, 400, 30);
  put(join_path(folder, "old.tmp"), 100, 3);
  const std::string links[] = {join_path(folder, "precious link.tmp"), join_path(root, "MEMORY.DMP")};
  for (const auto& link : links) {
    MAKE_LINK_OR_SKIP(link, precious, File);
  }
  env.known[KnownFolder::Windows] = root;  // its MEMORY.DMP is the link

  EXPECT_EQ(clean(Measure::Only), (CleanupReport{CleanupCategory::UserTemp, 1, 100, 0, {}}));
  EXPECT_EQ(clean(Measure::AndDelete), (CleanupReport{CleanupCategory::UserTemp, 1, 100, 0, {}}));
  for (auto measure : {Measure::Only, Measure::AndDelete})
    EXPECT_EQ(clean_category(CleanupCategory::CrashDumps, {}, measure, *platform.files, env),
              (CleanupReport{CleanupCategory::CrashDumps, 0, 0, 0, {}}));
  EXPECT_EQ(std::filesystem::file_size(std::filesystem::path(w(precious))), 400u);
  for (const auto& link : links) EXPECT_TRUE(present(link)) << link;
}

TEST_F(WindowsCleanup, FilesGoThroughTheirOwnHandleAndNothingElseDoes) {
  put(join_path(folder, "old.tmp"), 10, 3);
  put(join_path(folder, "in-use.log"), 20, 3);
  auto opened = platform.files->open_folder(root, "Temp");
  ASSERT_TRUE(opened) << opened.error().code;
  auto& temp = **opened;

  ASSERT_TRUE(temp.delete_file("old.tmp"));
  EXPECT_FALSE(present(join_path(folder, "old.tmp")));
  EXPECT_EQ(temp.delete_file("old.tmp").error().code, win_error::file_not_found);
  EXPECT_EQ(temp.delete_file("sub").error().code, win_error::access_denied);  // a folder is no file
  EXPECT_TRUE(present(join_path(folder, "sub")));
  EXPECT_EQ(temp.delete_file("..\\Canary\\x").error().code, static_cast<std::uint32_t>(ERROR_INVALID_NAME));

  // A file another program holds without sharing deletion is skipped, and stays.
  {
    UniqueFile holder(CreateFileW(w(join_path(folder, "in-use.log")).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(holder.handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(temp.delete_file("in-use.log").error().code, win_error::sharing_violation);
    EXPECT_EQ(clean(Measure::AndDelete), (CleanupReport{CleanupCategory::UserTemp, 0, 0, 1, {}}));
    EXPECT_TRUE(present(join_path(folder, "in-use.log")));
  }
  // While the walk holds a folder nobody can rename it away and plant something in its place.
  EXPECT_FALSE(MoveFileExW(w(folder).c_str(), w(join_path(root, "Moved")).c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(clean(Measure::AndDelete), (CleanupReport{CleanupCategory::UserTemp, 1, 20, 0, {}}));
}

TEST_F(WindowsCleanup, AFolderOpensOnlyWhereItsNamesLead) {
  put(join_path(folder, "old.tmp"), 10, 3);
  struct Case {
    std::string below;
    bool opens;
  } cases[] = {{"Temp", true},
               {"TEMP\\Sub", true},
               {"Temp\\old.tmp", false},
               {"Temp\\missing", false},
               {"Temp\\..\\Canary", false}};
  for (const auto& c : cases) EXPECT_EQ(bool(platform.files->open_folder(root, c.below)), c.opens) << c.below;
}

// A target's start folder is opened without following a link in its place, and its real path
// must be the one asked for: a link there or on its way refuses the target, and the cleanup
// says so. Other spellings of the same folder open.
TEST_F(WindowsCleanup, AStartFolderReachedThroughALinkIsRefused) {
  for (const auto& spelling : {folder, join_path(root, "TEMP"), folder + "\\", folder + "\\..\\Temp", root + "/Temp"})
    EXPECT_TRUE(platform.files->open_folder(spelling, "sub")) << spelling;
  ASSERT_TRUE(platform.files->create_directories(join_path(canary, "Temp")));
  put(join_path(canary, "Temp\\precious.docx"), 400, 30);
  auto link = join_path(root, "Linked");
  MAKE_LINK_OR_SKIP(link, canary, Folder);
  EXPECT_EQ(platform.files->open_folder(link, "Temp").error().code, win_error::stopped_on_symlink);
  EXPECT_EQ(platform.files->open_folder(join_path(link, "Temp"), "").error().code, win_error::stopped_on_symlink);

  env.known[KnownFolder::LocalAppData] = link;
  auto report = clean(Measure::AndDelete);
  EXPECT_EQ(report.files, 0u);
  EXPECT_EQ(report.refused, std::vector<std::string>{join_path(link, "Temp") +
                                                     " was not cleaned: a link (junction or symbolic link) stands in "
                                                     "its place or on its way, and Velocis follows none"});
  EXPECT_TRUE(present(join_path(canary, "Temp\\precious.docx")));
  RemoveDirectoryW(w(link).c_str());
}

// The user's Startup folder is listed through open_folder from the known folder: its entries
// as they are, and nothing at all when a link of the user stands in its place.
TEST_F(WindowsCleanup, TheUsersStartupFolderIsListedOnlyWhereNoLinkStands) {
  const std::string below = "Microsoft\\Windows\\Start Menu\\Programs\\Startup";
  env.known[KnownFolder::RoamingAppData] = root;
  ASSERT_TRUE(platform.files->create_directories(join_path(root, below)));
  put(join_path(root, below + "\\App.lnk"), 10, 0);
  fakes::FakeRegistry raw;
  SystemRegistryAccess registry(raw);
  auto items = list_startup_items(registry, env, *platform.files);
  ASSERT_TRUE(items) << items.error();
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ(items->front().command, join_path(root, below + "\\App.lnk"));

  ASSERT_TRUE(platform.files->create_directories(join_path(canary, "Programs\\Startup")));
  put(join_path(canary, "Programs\\Startup\\Salaries.xlsx"), 10, 0);
  auto start_menu = join_path(root, "Microsoft\\Windows\\Start Menu");
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(w(start_menu)), ec);
  MAKE_LINK_OR_SKIP(start_menu, canary, Folder);
  auto linked = list_startup_items(registry, env, *platform.files);
  RemoveDirectoryW(w(start_menu).c_str());
  ASSERT_TRUE(linked) << linked.error();
  EXPECT_TRUE(linked->empty());
}

// A Local AppData pointed outside the desktop user's profile, or at a folder of theirs that
// another account owns, is not cleaned; the report says why.
TEST_F(WindowsCleanup, AKnownFolderThatIsNotTheUsersOwnIsRefused) {
  put(join_path(folder, "old.tmp"), 100, 3);
  env.profile = join_path(root, "Elsewhere");  // the folder now lies outside "their profile"
  auto outside = clean(Measure::AndDelete);
  EXPECT_EQ(outside.files, 0u);
  EXPECT_EQ(outside.refused, std::vector<std::string>{folder + " was not cleaned: it lies outside " + *env.profile +
                                                      ", the profile folder of the person at the desktop, and "
                                                      "Velocis cleans no other account's files"});

  env.profile = platform.environment->desktop_user_profile().value();
  std::wstring name = w(root);
  DWORD set = testing::give_to_users(name);
  bool taken = set == ERROR_SUCCESS;
  if (!taken) GTEST_SKIP() << "this Windows keeps no other owner for the folder (error " << set << ")";
  auto theirs = clean(Measure::AndDelete);
  EXPECT_EQ(theirs.files, 0u);
  EXPECT_EQ(theirs.refused, std::vector<std::string>{folder + " was not cleaned: it belongs to another account than "
                                                              "the person at the desktop, and Velocis cleans no other "
                                                              "account's files"});
  EXPECT_TRUE(present(join_path(folder, "old.tmp")));
}

TEST_F(WindowsCleanup, AFileWhoseRealPathHasLeftTheRootIsNotDeleted) {
  // Outer\T is opened; then Outer is renamed away and a junction to the canary, which holds a
  // T\x.tmp of its own, takes its place. The path now leads into the canary.
  auto outer = join_path(root, "Outer");
  ASSERT_TRUE(platform.files->create_directories(join_path(outer, "T")));
  ASSERT_TRUE(platform.files->create_directories(join_path(canary, "T")));
  put(join_path(outer, "T\\x.tmp"), 10, 3);
  put(join_path(canary, "T\\x.tmp"), 10, 3);
  auto opened = platform.files->open_folder(root, "Outer\\T");
  ASSERT_TRUE(opened);
  if (!MoveFileExW(w(outer).c_str(), w(join_path(root, "Aside")).c_str(), 0))
    GTEST_SKIP() << "the parent of a held folder cannot be renamed here (error " << GetLastError() << ")";
  if (!make_junction(outer, canary)) GTEST_SKIP() << "this Windows cannot make a junction";
  EXPECT_EQ((*opened)->delete_file("x.tmp").error().code, win_error::access_denied);
  EXPECT_TRUE(present(join_path(canary, "T\\x.tmp")));
}

}  // namespace
}  // namespace velocis
