// The updater's Windows half under Wine: WinHTTP against a loopback server (production allows
// only https, so the seam is tested directly over plain http), and libgcrypt's static mingw
// build verifying a real minisign signature.
#include <windows.h>
#include <aclapi.h>
#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>
#include <winhttp.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/paths.h"
#include "shell/updater/updater.h"
#include "platform/http_client.h"
#include "platform/win32/handles.h"
#include "platform/win32/update_folder.h"
#include "platform/win32/win32.h"
#include "engine/tweaks.h"
#include "tests/support/fakes/launcher.h"
#include "tests/support/fakes/registry.h"
#include "tests/support/fakes/runner.h"
#include "tests/support/fakes/system.h"
#include "tests/support/update_fixtures.h"

namespace velocis {
namespace {

using ::testing::HasSubstr;
using testing::LoopbackServer;
using ::testing::StartsWith;

TEST(WinHttpClient, StreamsABodyWithItsLengthFromLoopback) {
  LoopbackServer server;
  std::string body(200 * 1024, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 13);
  server.put("/velocis-0.5.0.msi", body);
  auto client = make_http_client();
  std::optional<HttpHead> head;
  std::string got;
  int chunks = 0;
  auto done = client->get(
      server.url("/velocis-0.5.0.msi"), [&](const HttpHead& h) { head = h; },
      [&](std::string_view chunk) -> Result<void> {
        got += chunk;
        ++chunks;
        return {};
      });
  if (!done && done.error().find("(os error 12029)") != std::string::npos)
    GTEST_SKIP() << "this Wine's WinHTTP cannot reach http://127.0.0.1: " << done.error();
  ASSERT_TRUE(done) << done.error();
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200u);
  EXPECT_EQ(head->content_length, body.size());
  EXPECT_EQ(got, body);
  EXPECT_GE(chunks, 1);
}

// The machine-wide WinHTTP proxy (what `netsh winhttp set proxy` sets) is the old default
// route; the client asks for the automatic one, which follows the user's own proxy settings,
// so a machine-wide proxy that is down does not stop the update check.
TEST(WinHttpClient, DoesNotGoThroughTheMachineWideDefaultProxy) {
  WINHTTP_PROXY_INFO before{};
  ASSERT_TRUE(WinHttpGetDefaultProxyConfiguration(&before));
  wchar_t dead_proxy[] = L"127.0.0.1:1";
  wchar_t no_bypass[] = L"";
  WINHTTP_PROXY_INFO dead{WINHTTP_ACCESS_TYPE_NAMED_PROXY, dead_proxy, no_bypass};
  ASSERT_TRUE(WinHttpSetDefaultProxyConfiguration(&dead));
  LoopbackServer server;
  server.put("/latest.json", "{}");
  auto done = make_http_client()->get(
      server.url("/latest.json"), [](const HttpHead&) {}, [](std::string_view) -> Result<void> { return {}; });
  WinHttpSetDefaultProxyConfiguration(&before);
  if (before.lpszProxy != nullptr) GlobalFree(before.lpszProxy);
  if (before.lpszProxyBypass != nullptr) GlobalFree(before.lpszProxyBypass);
  EXPECT_TRUE(done) << done.error();
}

TEST(WinHttpClient, ReportsAMissingFileAndAnAbortedTransfer) {
  LoopbackServer server;
  server.put("/latest.json", std::string(100 * 1024, 'j'));
  auto client = make_http_client();
  auto ignore_head = [](const HttpHead&) {};
  EXPECT_EQ(
      client->get(server.url("/missing"), ignore_head, [](std::string_view) -> Result<void> { return {}; }).error(),
      "the server answered HTTP 404 for " + server.url("/missing"));
  auto stopped = client->get(server.url("/latest.json"), ignore_head,
                             [](std::string_view) -> Result<void> { return fail("too large"); });
  EXPECT_EQ(stopped.error(), "too large");
  // Nothing listens on port 1.
  auto refused =
      client->get("http://127.0.0.1:1/latest.json", ignore_head, [](std::string_view) -> Result<void> { return {}; });
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error(), StartsWith("WinHttpSendRequest: "));
  EXPECT_THAT(refused.error(), HasSubstr("(os error 120"));
}

// A key pair and signature made once with minisign 0.11 (the secret key was thrown away); the
// trusted comment names the release, as the updater requires.
constexpr std::string_view vector_key =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNkMyRkRGMjY4RjBENzZEMwpSV1RUZGcyUEp0OHZiTzQ5dWFCejJxT1drczBO"
    "UTlUVE83eDZiVGpzNEtHazViaDFWeTFreS91Tgo=";
constexpr std::string_view vector_signature =
    "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVUVGRnMlBKdDh2YkVuNnVpb1RnR2c2UnVUS2VF"
    "MS94NU9OTnZzUG5nalQ1Um1CcGVaVm9wT2ZXQWI2WCtJaDVYVFVHZGk1WmloU05zbS9TTU4wL3lVWmRLSmNEQ0dPemcwPQp0cnVzdGVkIGNvbW1l"
    "bnQ6IHZlbG9jaXMgMC41LjAgdmVsb2Npcy0wLjUuMC5tc2kKQXpOQWpDeUhWdU8xbS9lQkhoZ3VkUFV0eFh3Z01sdUJxdGQ4MG0xWkpTN0xzUW9S"
    "cWpmR0JFZ2hMSEFhZEljM1FCZjdRMlhBc25TRyt4U1hsNDJwQlE9PQo=";
constexpr std::string_view vector_package = "Velocis update package for the Wine test";

TEST(MinisignOnWindows, LibgcryptVerifiesAPrehashedSignatureAndRefusesATamperedFile) {
  auto key = parse_minisign_key(vector_key);
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(key_id_text(key->key_id), "6C2FDF268F0D76D3");
  auto signature = parse_minisign_signature(decode_base64(vector_signature).value());
  ASSERT_TRUE(signature) << signature.error();
  EXPECT_TRUE(signature->prehashed);
  EXPECT_EQ(signature->trusted_comment, "velocis 0.5.0 velocis-0.5.0.msi");
  auto verified = verify_minisign(*key, *signature, vector_package);
  EXPECT_TRUE(verified) << verified.error();
  std::string tampered(vector_package);
  tampered[0] = 'v';
  EXPECT_EQ(verify_minisign(*key, *signature, tampered).error(), "the update package does not match its signature");
}

// ---- the folder the package waits in ------------------------------------------------------

std::string program_data() {
  wchar_t* known = nullptr;
  EXPECT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &known)));
  std::string path = win32::narrow(known);
  CoTaskMemFree(known);
  return path;
}

// Removes %ProgramData%\Velocis and what the updater and the started programs put in it.
void remove_update_folders(const std::string& velocis) {
  for (auto level : {"\\Updates", "\\Temp"}) {
    std::wstring folder = win32::wide(velocis + level);
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      do DeleteFileW((folder + L"\\" + found.cFileName).c_str());
      while (FindNextFileW(find, &found));
      FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
  }
  RemoveDirectoryW(win32::wide(velocis).c_str());
  DeleteFileW(win32::wide(velocis).c_str());
}

struct FolderSecurity {
  std::string owner;              // SDDL alias or SID text
  std::vector<std::string> aces;  // "(A;OICI;FA;;;SY)" each
  bool protected_dacl = false;
};

FolderSecurity security_of(const std::string& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD read = GetNamedSecurityInfoW(win32::wide(path).c_str(), SE_FILE_OBJECT,
                                     OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                     nullptr, &descriptor);
  EXPECT_EQ(read, static_cast<DWORD>(ERROR_SUCCESS)) << path;
  if (read != ERROR_SUCCESS) return {};
  wchar_t* text = nullptr;
  ConvertSecurityDescriptorToStringSecurityDescriptorW(
      descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr);
  std::string sddl = win32::narrow(text);
  LocalFree(text);
  LocalFree(descriptor);
  // "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"
  FolderSecurity out;
  auto dacl = sddl.find("D:");
  out.owner = sddl.substr(2, dacl - 2);
  auto aces = sddl.find('(', dacl);
  out.protected_dacl = sddl.substr(dacl, aces - dacl).find('P') != std::string::npos;
  while (aces != std::string::npos) {
    auto end = sddl.find(')', aces);
    out.aces.push_back(sddl.substr(aces, end - aces + 1));
    aces = sddl.find('(', end);
  }
  return out;
}

void expect_admin_only(const std::string& path) {
  auto security = security_of(path);
  EXPECT_EQ(security.owner, "BA") << path;
  EXPECT_TRUE(security.protected_dacl) << path;
  EXPECT_THAT(security.aces, ::testing::UnorderedElementsAre("(A;OICI;FA;;;SY)", "(A;OICI;FA;;;BA)")) << path;
}

// A folder made as the user would make it: owned by this account, anyone may write.
bool make_open_folder(const std::string& path, bool owned_by_user) {
  std::wstring sddl = L"D:(A;OICI;FA;;;WD)";
  if (owned_by_user) {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    std::vector<unsigned char> buffer(256);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &size);
    CloseHandle(token);
    wchar_t* sid = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid);
    sddl = L"O:" + std::wstring(sid) + sddl;
    LocalFree(sid);
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    return false;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  bool made = CreateDirectoryW(win32::wide(path).c_str(), &attributes);
  LocalFree(descriptor);
  return made;
}

TEST(UpdateFolder, IsAdminOnlyAndRefusesWhatAnotherAccountCouldChange) {
  auto files = win32::make_file_system();
  const std::string velocis = program_data() + "\\Velocis";
  const std::string updates = velocis + "\\Updates";

  remove_update_folders(velocis);
  auto made = win32::prepare_update_folder();
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, updates);
  // Wine keeps a file's security descriptor in an extended attribute of the Unix file; where it
  // cannot, it answers one made from the Unix mode instead (owner: this user).
  if (security_of(velocis).owner != "BA") {
    remove_update_folders(velocis);
    GTEST_SKIP() << "this Wine keeps no security descriptors for its files";
  }
  expect_admin_only(velocis);
  expect_admin_only(updates);
  // The package saved there gets the same list.
  ASSERT_TRUE(files->write_file(updates + "\\velocis-update-0.5.0.msi", "package"));
  EXPECT_THAT(security_of(updates + "\\velocis-update-0.5.0.msi").aces,
              ::testing::UnorderedElementsAre("(A;ID;FA;;;SY)", "(A;ID;FA;;;BA)"));

  // An administrator's folder that let others in is closed again.
  remove_update_folders(velocis);
  ASSERT_TRUE(make_open_folder(velocis, false));
  EXPECT_THAT(security_of(velocis).aces, ::testing::Contains("(A;OICI;FA;;;WD)"));
  made = win32::prepare_update_folder();
  ASSERT_TRUE(made) << made.error();
  expect_admin_only(velocis);
  expect_admin_only(updates);

  // Made by the user (anyone may make a folder in ProgramData): the user could change it.
  remove_update_folders(velocis);
  ASSERT_TRUE(make_open_folder(velocis, true));
  ASSERT_NE(security_of(velocis).owner, "BA");
  made = win32::prepare_update_folder();
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), velocis +
                              " belongs to an account other than Administrators or SYSTEM, so another program "
                              "could change the update in it; delete the folder and try again");
  EXPECT_FALSE(files->attributes(updates));

  remove_update_folders(velocis);
}

// PresentMon runs elevated and writes its frame log by path: its folder is made and checked as
// the update folder is.
TEST(UpdateFolder, PresentMonsFolderIsMadeAdminOnlyAsTheUpdateFolderIs) {
  auto files = win32::make_file_system();
  const std::string velocis = program_data() + "\\Velocis";
  const std::string capture = velocis + "\\PresentMon";
  auto remove_all = [&] {
    RemoveDirectoryW(win32::wide(capture).c_str());
    remove_update_folders(velocis);
  };
  remove_all();
  auto made = files->admin_folder("PresentMon");
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, capture);
  EXPECT_TRUE(files->attributes(capture).value().directory);
  EXPECT_FALSE(files->admin_folder("..\\Users"));
  const bool kept = security_of(velocis).owner == "BA";
  if (kept) {
    expect_admin_only(velocis);
    expect_admin_only(capture);
  }
  remove_all();
  if (!kept) GTEST_SKIP() << "this Wine keeps no security descriptors for its files";
}

// What the elevated process acts on is kept where only administrators can write, in folders
// made as the update folder is: the HKLM priors a revert may write back, and the time of the last
// restore point.
TEST(UpdateFolder, TheHklmPriorsAndTheLastRestorePointAreKeptInAdminOnlyFolders) {
  auto files = win32::make_file_system();
  auto environment = win32::make_environment();
  const std::string velocis = program_data() + "\\Velocis";
  const std::string tweaks = velocis + "\\Tweaks", restore = velocis + "\\SystemRestore";
  const std::string data =
      environment->temp_folder().value() + "\\velocis-records-" + std::to_string(GetCurrentProcessId());
  auto remove_all = [&] {
    for (const auto& [folder, file] : {std::pair{tweaks, "hklm-priors.json"}, {restore, "last-point.json"}}) {
      DeleteFileW(win32::wide(folder + "\\" + file).c_str());
      RemoveDirectoryW(win32::wide(folder).c_str());
    }
    DeleteFileW(win32::wide(data + "\\snapshots.json").c_str());
    RemoveDirectoryW(win32::wide(data).c_str());
    remove_update_folders(velocis);
  };
  remove_all();
  ASSERT_TRUE(files->create_directories(data));
  const std::string telemetry = R"(SOFTWARE\Policies\Microsoft\Windows\DataCollection)";
  auto registry = std::make_shared<fakes::FakeRegistryAccess>();
  registry->put(Hive::Hklm, telemetry, "AllowTelemetry", RegValue::Dword{3});
  // PowerShell as Windows answers the restore-point scripts: the list holds the points made.
  Json points = Json::array();
  auto runner = std::make_shared<fakes::ScriptedRunner>(
      [&points](std::string_view, const std::vector<std::string>& args) -> Result<RunOutput> {
        if (!args.empty() && args.back().ends_with(list_restore_points_script)) return RunOutput{points.dump(), "", 0};
        if (!args.empty() && args.back().find("Checkpoint-Computer") != std::string::npos)
          points.push_back(
              to_json(RestorePoint{static_cast<std::uint32_t>(points.size() + 1), "x", "2026-12-17T10:00:00"}));
        return RunOutput{};
      });
  const std::string snapshots = data + "\\snapshots.json";
  {
    auto store = load_snapshot_store(*files, snapshots, registry, runner);
    ASSERT_TRUE(store) << store.error();
    ASSERT_TRUE(apply_walk(*store, std::vector<std::string>{"telemetry_min"}).failed.empty());
  }
  auto record = parse_json(files->read_file(tweaks + "\\hklm-priors.json").value()).value();
  ASSERT_EQ(record.size(), 1u);
  EXPECT_EQ(record[0]["prior"]["value"], Json({{"Dword", 3}}));
  // A Wine that keeps no owner refuses the folder it made at the next start, as it should.
  if (security_of(velocis).owner != "BA") {
    remove_all();
    GTEST_SKIP() << "this Wine keeps no security descriptors for its files";
  }
  expect_admin_only(tweaks);
  // A planted prior is refused over the record a new start reads; the one Velocis read reverts.
  const auto genuine = files->read_file(snapshots).value();
  auto planted = parse_json(genuine).value();
  planted[0]["prior"]["Registry"][0]["value"] = {{"Str", "planted text"}};
  ASSERT_TRUE(files->write_file(snapshots, to_indented(planted)));
  Guarded<SnapshotStore> store(load_snapshot_store(*files, snapshots, registry, runner).value());
  EXPECT_FALSE(revert_all(store));
  EXPECT_EQ(registry->get(Hive::Hklm, telemetry, "AllowTelemetry"), RegValue(RegValue::Dword{1}));
  ASSERT_TRUE(files->write_file(snapshots, genuine));
  *store.lock() = load_snapshot_store(*files, snapshots, registry, runner).value();
  auto reverted = revert_all(store);
  ASSERT_TRUE(reverted) << reverted.error();
  EXPECT_EQ(registry->get(Hive::Hklm, telemetry, "AllowTelemetry"), RegValue(RegValue::Dword{3}));

  auto records = restore_records(*files);
  ASSERT_TRUE(records) << records.error();
  fakes::FakeEnvironment clock;
  EXPECT_EQ(to_json(make_restore_point(*registry, *runner, *files, clock, "x")), Json({{"status", "Created"}}));
  EXPECT_NE(make_restore_point(*registry, *runner, *files, clock, "x").note, "");
  EXPECT_EQ(runner->calls.size(), 3u);  // listed, created, listed again; then nothing within 10 minutes
  EXPECT_TRUE(files->attributes(restore + "\\last-point.json"));
  expect_admin_only(restore);
  remove_all();
}

// Sets a list of `sddl` on the file or folder at `path`, alone.
void set_list(const std::string& path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr));
  win32::UniqueFileHandle file(CreateFileW(win32::wide(path).c_str(), READ_CONTROL | WRITE_DAC,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  ASSERT_TRUE(file) << path;
  EXPECT_TRUE(SetKernelObjectSecurity(file.get(), DACL_SECURITY_INFORMATION, descriptor)) << path;
  LocalFree(descriptor);
}

// The browser's data folder holds the user's tree (and links): at a start its list is set only
// when it differs, and on the folder alone, never carried down to what lies below.
TEST(UpdateFolder, SetsTheListOnTheFolderAloneAndOnlyWhenItDiffers) {
  const std::string velocis = program_data() + "\\Velocis";
  const std::string updates = velocis + "\\Updates";
  const std::string inside = updates + "\\placed-by-someone.txt";
  remove_update_folders(velocis);
  ASSERT_TRUE(win32::prepare_update_folder());
  if (security_of(velocis).owner != "BA") {
    remove_update_folders(velocis);
    GTEST_SKIP() << "this Wine keeps no security descriptors for its files";
  }
  ASSERT_TRUE(win32::make_file_system()->write_file(inside, "x"));
  // A list of its own that inherits nothing from the folder yet, as carrying down would change.
  set_list(inside, L"D:(A;;FA;;;WD)");
  ASSERT_THAT(security_of(inside).aces, ::testing::ElementsAre("(A;;FA;;;WD)"));

  ASSERT_TRUE(win32::prepare_update_folder());
  EXPECT_THAT(security_of(inside).aces, ::testing::ElementsAre("(A;;FA;;;WD)")) << "the same list was set again";
  expect_admin_only(updates);

  set_list(updates, L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;WD)");
  ASSERT_TRUE(win32::prepare_update_folder());
  expect_admin_only(updates);
  EXPECT_THAT(security_of(inside).aces, ::testing::ElementsAre("(A;;FA;;;WD)")) << "carried down to the file";

  DeleteFileW(win32::wide(inside).c_str());
  remove_update_folders(velocis);
}

TEST(UpdateFolder, RefusesAFileWhereTheFolderShouldBe) {
  auto files = win32::make_file_system();
  const std::string velocis = program_data() + "\\Velocis";
  remove_update_folders(velocis);
  ASSERT_TRUE(files->write_file(velocis, "in the way"));
  auto made = win32::prepare_update_folder();
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), velocis + " is not a plain folder; refusing to save the update there");
  remove_update_folders(velocis);
}

// The package file: an earlier file is deleted, never written through; the new one is created
// new and held, so that nothing can change, rename or delete it before the installer opens it,
// while the installer itself can read it.
TEST(UpdateFile, IsCreatedNewAndHeldUnchangeableUntilTheInstallerStarted) {
  auto files = win32::make_file_system();
  auto environment = win32::make_environment();
  const std::string folder =
      environment->temp_folder().value() + "\\velocis-update-file-" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(files->create_directories(folder));
  const std::string path = folder + "\\velocis-update-0.5.0.msi";
  const auto wpath = win32::wide(path);
  ASSERT_TRUE(files->write_file(path, "an earlier file, someone else's"));

  auto held = win32::create_update_file(path, "the verified package");
  ASSERT_TRUE(held) << os_error_text(held.error());
  HANDLE writer = CreateFileW(wpath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  EXPECT_FALSE(DeleteFileW(wpath.c_str()));
  EXPECT_FALSE(MoveFileExW(wpath.c_str(), win32::wide(folder + "\\moved.msi").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(files->read_file(path).value(), "the verified package");  // as the installer reads it
  if (security_of(path).owner == "BA") {
    auto security = security_of(path);
    EXPECT_TRUE(security.protected_dacl);
    EXPECT_THAT(security.aces, ::testing::UnorderedElementsAre("(A;;FA;;;SY)", "(A;;FA;;;BA)"));
  }
  held->reset();
  EXPECT_TRUE(DeleteFileW(wpath.c_str()));

  // An earlier file that another program holds open is not written through: refused.
  ASSERT_TRUE(files->write_file(path, "held elsewhere"));
  win32::UniqueFileHandle other(
      CreateFileW(wpath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(other);
  auto refused = win32::create_update_file(path, "the verified package");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));
  other.reset();
  EXPECT_EQ(files->read_file(path).value(), "held elsewhere");
  DeleteFileW(wpath.c_str());
  RemoveDirectoryW(win32::wide(folder).c_str());
}

TEST(UpdaterOnWindows, DownloadsOverWinHttpAndSavesTheVerifiedPackageInTheAdminFolder) {
  LoopbackServer server;
  server.put("/velocis-0.5.0.msi", std::string(vector_package));
  Json manifest{{"version", "0.5.0"},
                {"platforms",
                 {{"windows-x86_64", {{"url", server.url("/velocis-0.5.0.msi")}, {"signature", vector_signature}}}}}};
  server.put("/latest.json", to_compact(manifest));
  auto client = make_http_client();
  auto files = win32::make_file_system();
  auto environment = win32::make_environment();
  auto update_files = win32::make_update_files();
  fakes::RecordingLauncher launcher;
  // The vector is signed for release 0.5.0, so the program runs as the release before it,
  // whatever this build's version.
  Updater updater{{server.url("/latest.json"), std::string(vector_key), true},
                  *client,
                  *files,
                  *environment,
                  launcher,
                  *update_files,
                  "0.4.0"};
  remove_update_folders(program_data() + "\\Velocis");

  std::uint64_t received = 0;
  auto installed = install_latest(updater, [&](const UpdateProgress& p) { received += p.chunk_length; });
  if (!installed && installed.error().find("(os error 12029)") != std::string::npos)
    GTEST_SKIP() << "this Wine's WinHTTP cannot reach http://127.0.0.1: " << installed.error();
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(received, vector_package.size());
  const std::string saved = program_data() + "\\Velocis\\Updates\\velocis-update-0.5.0.msi";
  EXPECT_EQ(files->read_file(saved).value(), vector_package);
  EXPECT_FALSE(files->attributes(join_path(environment->temp_folder().value(), "velocis-update-0.5.0.msi")));
  ASSERT_EQ(launcher.started.size(), 1u);
  EXPECT_EQ(launcher.started[0].first, "msiexec.exe");
  EXPECT_EQ(launcher.started[0].second, "msiexec.exe /i " + saved + " /passive");
  remove_update_folders(program_data() + "\\Velocis");
}

}  // namespace
}  // namespace velocis
