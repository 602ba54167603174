// The Windows file, environment and start-up seams against real Windows calls (under Wine).
#include <windows.h>
#include <aclapi.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "app/setup.h"
#include "base/paths.h"
#include "base/text.h"
#include "engine/store.h"
#include "platform/win32/win32.h"
#include "shell/http/dev_host.h"
#include "tests/support/dev_host_fixture.h"
#include "tests/win32/links.h"
#include "tests/win32/owners.h"
#include "tests/win32/program_data.h"

namespace velocis {
namespace {

std::wstring w(std::string_view text) { return win32::wide(text); }

class WindowsPlatform : public ::testing::Test {
 protected:
  void SetUp() override {
    platform = std::move(open_platform({}).value());
    auto temp = platform.environment->temp_folder().value();
    folder = join_path(temp, "velocis-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(platform.files->create_directories(folder));
  }
  void TearDown() override {
    if (auto entries = platform.files->list(folder))
      for (const auto& e : *entries)
        if (!e.attributes.directory) (void)platform.files->delete_file(join_path(folder, e.name));
    RemoveDirectoryW(std::wstring(folder.begin(), folder.end()).c_str());
  }
  FileSystem& files() { return *platform.files; }

  Platform platform;
  std::string folder;
};

TEST_F(WindowsPlatform, FilesAreWrittenListedRenamedAndDeleted) {
  auto a = join_path(folder, "a.txt");
  auto b = join_path(folder, "b.txt");
  ASSERT_TRUE(files().write_file(a, "hello"));
  ASSERT_TRUE(files().write_file(b, "old"));
  ASSERT_TRUE(files().rename_over(a, b));
  EXPECT_EQ(files().read_file(b).value(), "hello");
  EXPECT_EQ(files().read_file(a).error().code, win_error::file_not_found);

  auto entries = files().list(folder).value();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "b.txt");
  EXPECT_EQ(entries[0].attributes.size, 5u);
  EXPECT_FALSE(entries[0].attributes.directory);
  EXPECT_GT(entries[0].attributes.last_write, 1'600'000'000);

  ASSERT_TRUE(files().delete_file(b));
  EXPECT_EQ(files().delete_file(b).error().code, win_error::file_not_found);
}

TEST_F(WindowsPlatform, FoldersAreMadeWithTheirParentsAndAreNotDeletedAsFiles) {
  auto deep = join_path(folder, "x\\y\\z");
  ASSERT_TRUE(files().create_directories(deep));
  ASSERT_TRUE(files().create_directories(deep));  // existing is fine
  EXPECT_TRUE(files().attributes(deep).value().directory);
  EXPECT_FALSE(files().delete_file(deep));
  for (auto p : {deep, join_path(folder, "x\\y"), join_path(folder, "x")})
    RemoveDirectoryW(std::wstring(p.begin(), p.end()).c_str());
}

// A data folder redirected to a share (\\server\share\…) or named by an extended path
// (\\?\C:\…): the root is not a folder to make, only what lies below it.
TEST_F(WindowsPlatform, FoldersBelowAnExtendedPathOrAShareAreMadeFromBelowTheirRoot) {
  auto deep = "\\\\?\\" + join_path(folder, "p\\q");
  ASSERT_TRUE(files().create_directories(deep)) << deep;
  EXPECT_TRUE(files().attributes(join_path(folder, "p\\q")).value().directory);
  for (auto p : {join_path(folder, "p\\q"), join_path(folder, "p")})
    RemoveDirectoryW(std::wstring(p.begin(), p.end()).c_str());
  // No server answers here: the first folder made is the one below the share, which fails as a
  // path on the network, not as a bad name.
  auto share = files().create_directories("\\\\velocis-no-such-server\\share\\Velocis\\data");
  ASSERT_FALSE(share);
  EXPECT_NE(share.error().code, static_cast<std::uint32_t>(ERROR_INVALID_NAME));
}

std::vector<std::string> names_in(FileSystem& files, const std::string& folder) {
  std::vector<std::string> names;
  auto entries = files.list(folder).value();
  for (const auto& entry : entries) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(WindowsPlatform, AnAtomicSaveReplacesTheTargetAndLeavesNoTemporaryFile) {
  auto target = join_path(folder, "snapshots.json");
  ASSERT_TRUE(files().write_file(target, "[\"before\"]"));
  ASSERT_TRUE(save_atomically(files(), target, "[\"after\"]"));
  EXPECT_EQ(files().read_file(target).value(), "[\"after\"]");
  auto loaded = load_json_strict(files(), target);
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_TRUE(loaded->has_value());
  EXPECT_EQ(to_compact(**loaded), "[\"after\"]");
  EXPECT_EQ(names_in(files(), folder), std::vector<std::string>{"snapshots.json"});
}

// A file planted under the name the temporary file used to have is neither written nor taken.
TEST_F(WindowsPlatform, AFilePlantedUnderTheOldTemporaryNameIsLeftAlone) {
  auto target = join_path(folder, "snapshots.json");
  ASSERT_TRUE(files().write_file(target + ".tmp", "planted"));
  ASSERT_TRUE(files().write_file(join_path(folder, "snapshots.json.json.tmp"), "planted"));
  ASSERT_TRUE(save_atomically(files(), target, "[1]"));
  EXPECT_EQ(files().read_file(target).value(), "[1]");
  EXPECT_EQ(files().read_file(target + ".tmp").value_or("gone"), "planted");
  EXPECT_EQ(files().read_file(join_path(folder, "snapshots.json.json.tmp")).value_or("gone"), "planted");
}

// The kept folder's own steps: created new only, renamed over a file, a folder in a file's
// place refused, names that leave the folder refused.
TEST_F(WindowsPlatform, AKeptFolderCreatesOnlyNewFilesAndRenamesOverFiles) {
  auto kept = files().open_kept_folder(folder);
  ASSERT_TRUE(kept) << kept.error().code;
  auto& data = **kept;
  ASSERT_TRUE(data.create_new("a.json", "one"));
  EXPECT_EQ(data.create_new("a.json", "two").error().code, static_cast<std::uint32_t>(ERROR_FILE_EXISTS));
  EXPECT_EQ(data.read("a.json").value(), "one");
  ASSERT_TRUE(data.create_new("b.json", "three"));
  ASSERT_TRUE(data.rename_over("b.json", "a.json"));
  EXPECT_EQ(data.read("a.json").value(), "three");
  EXPECT_EQ(data.read("b.json").error().code, win_error::file_not_found);
  ASSERT_TRUE(files().create_directories(join_path(folder, "sub")));
  ASSERT_TRUE(data.create_new("c.json", "x"));
  EXPECT_EQ(data.rename_over("c.json", "sub").error().code, win_error::access_denied);
  EXPECT_EQ(data.read("sub").error().code, win_error::access_denied);
  EXPECT_EQ(data.read("..\\x").error().code, static_cast<std::uint32_t>(ERROR_INVALID_NAME));
  ASSERT_TRUE(data.remove("c.json"));
  EXPECT_EQ(names_in(files(), folder), (std::vector<std::string>{"a.json", "sub"}));
  RemoveDirectoryW(w(join_path(folder, "sub")).c_str());
}

// A symbolic link in a data file's place, or in the folder's, leads no read or write to what it
// names; the error names the file.
TEST_F(WindowsPlatform, ALinkInADataFilesPlaceOrTheFoldersIsRefused) {
  auto precious = join_path(folder, "precious.txt");
  ASSERT_TRUE(files().write_file(precious, "keep"));
  auto config = join_path(folder, "data\\boost-config.json");
  ASSERT_TRUE(files().create_directories(join_path(folder, "data")));
  MAKE_LINK_OR_SKIP(config, precious, File);
  auto saved = save_atomically(files(), config, "{}", Parents::MustExist);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), config +
                               " is a link (junction or symbolic link), not a file; Velocis never reads or writes "
                               "through a link. Delete it and try again.");
  EXPECT_FALSE(load_json_strict(files(), config));
  EXPECT_EQ(files().read_file(precious).value(), "keep");
  DeleteFileW(w(config).c_str());

  auto linked = join_path(folder, "linked");
  ASSERT_EQ(testing::make_link(linked, join_path(folder, "data"), testing::LinkTo::Folder), std::nullopt);
  EXPECT_EQ(files().open_kept_folder(linked).error().code, win_error::stopped_on_symlink);
  EXPECT_FALSE(save_atomically(files(), join_path(linked, "boost-config.json"), "{}", Parents::MustExist));
  EXPECT_FALSE(files().attributes(join_path(folder, "data\\boost-config.json")));
  RemoveDirectoryW(w(linked).c_str());
  RemoveDirectoryW(w(join_path(folder, "data")).c_str());
}

// Owned by an account other than this user, Administrators or SYSTEM: not Velocis' to use.
TEST_F(WindowsPlatform, AKeptFolderOfAnotherOwnerIsRefused) {
  auto other = join_path(folder, "other");
  ASSERT_TRUE(files().create_directories(other));
  ASSERT_TRUE(files().open_kept_folder(other));
  std::wstring name = w(other);
  DWORD set = testing::give_to_users(name);
  bool taken = set == ERROR_SUCCESS;
  if (!taken) {
    RemoveDirectoryW(name.c_str());
    GTEST_SKIP() << "this Windows keeps no other owner for the folder (error " << set << ")";
  }
  auto opened = files().open_kept_folder(other);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().code, win_error::invalid_owner);
  RemoveDirectoryW(name.c_str());
}

// A link on the way to a folder is never passed: nothing is made through it, and no kept folder
// is opened below it. The folders Velocis makes are its own account's, whatever owner an
// elevated token would give them.
TEST_F(WindowsPlatform, FoldersAreNeverMadeOrKeptThroughALinkOnTheirWay) {
  auto made = join_path(folder, "made\\deeper");
  ASSERT_TRUE(files().create_directories(made));
  auto kept = files().open_kept_folder(made);
  ASSERT_TRUE(kept) << kept.error().code;
  auto facts = (*kept)->facts();
  ASSERT_TRUE(facts) << facts.error().code;
  EXPECT_TRUE(facts->owned_by_this_account);
  EXPECT_TRUE(ascii_iequals(facts->final_path, made)) << facts->final_path;

  auto target = join_path(folder, "target");
  ASSERT_TRUE(files().create_directories(join_path(target, "existing")));
  auto linked = join_path(folder, "linked");
  MAKE_LINK_OR_SKIP(linked, target, Folder);
  EXPECT_EQ(files().create_directories(join_path(linked, "new\\data")).error().code, win_error::stopped_on_symlink);
  EXPECT_EQ(GetFileAttributesW(w(join_path(target, "new")).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(files().open_kept_folder(join_path(linked, "existing")).error().code, win_error::stopped_on_symlink);
  RemoveDirectoryW(w(linked).c_str());
}

// The desktop user's profile as ProfileList records it holds their temporary folder; a folder
// opened there tells its real path, its drive and its owner.
TEST_F(WindowsPlatform, FolderFactsAndTheProfileAreTheMachinesRecord) {
  auto profile = platform.environment->desktop_user_profile();
  ASSERT_TRUE(profile) << os_error_text(profile.error());
  EXPECT_TRUE(lies_below(folder, *profile)) << folder << " " << *profile;
  auto opened = files().open_folder(folder, "");
  ASSERT_TRUE(opened) << opened.error().code;
  auto facts = (*opened)->facts();
  ASSERT_TRUE(facts) << facts.error().code;
  EXPECT_TRUE(ascii_iequals(facts->final_path, folder)) << facts->final_path;
  EXPECT_TRUE(facts->fixed_drive);
  EXPECT_TRUE(facts->owned_by_desktop_user);
  EXPECT_TRUE(facts->owned_by_this_account);
}

TEST_F(WindowsPlatform, OsErrorsReadAsTheSystemsMessage) {
  auto missing = files().read_file(join_path(folder, "missing.json"));
  ASSERT_FALSE(missing);
  auto text = os_error_text(missing.error());
  EXPECT_TRUE(text.ends_with(" (os error 2)")) << text;
  EXPECT_GT(text.size(), std::string(" (os error 2)").size() + 5);
  EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST_F(WindowsPlatform, TheEnvironmentNamesRealFolders) {
  auto roaming = platform.environment->known_folder(KnownFolder::RoamingAppData).value();
  EXPECT_TRUE(files().attributes(roaming).value().directory) << roaming;
  EXPECT_TRUE(platform.environment->variable("SystemRoot").has_value());
  EXPECT_FALSE(platform.environment->variable("VELOCIS_SURELY_UNSET_VARIABLE").has_value());
  auto exe = platform.environment->executable_path().value();
  EXPECT_TRUE(ends_with_ascii_icase(exe, "velocis_win32_tests.exe")) << exe;
}

// The dev host over the real platform, as velocis-dev.exe serves it.
class WindowsDevHost : public testing::DevHostFixture {};

TEST_F(WindowsDevHost, AnswersACommandOverLoopback) {
  testing::remove_velocis_program_data();  // what earlier tests left, which this Wine would refuse
  auto platform = open_platform({});
  ASSERT_TRUE(platform);
  auto made = setup(std::move(*platform), events);
  ASSERT_TRUE(made) << made.error();
  state = std::move(*made);
  serve();
  EXPECT_EQ(post("/invoke/is_admin").body, R"({"ok":true})");  // Wine reports an elevated token
  testing::remove_velocis_program_data();
}

}  // namespace
}  // namespace velocis
