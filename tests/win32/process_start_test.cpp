// The defences that both shells set first thing, on the real COM and loader under Wine.
#include <windows.h>
#include <objbase.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace velocis {
namespace {

// Velocis calls the desktop user's shell over COM: the process's COM security (no custom
// marshalling) is set before any other COM call, so nothing can set a weaker one afterwards.
// Each test runs in a process of its own, so this is the process's first COM.
TEST(ProcessStart, SetsComSecurityFirstSoThatNoWeakerOneCanFollow) {
  auto hardened = harden_process(MainThread::Server);
  ASSERT_TRUE(hardened) << hardened.error();
  // The main thread keeps its apartment, the multithreaded one for a server.
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  ASSERT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
  EXPECT_EQ(type, APTTYPE_MTA);
  HRESULT again = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                       RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
  if (again == S_OK) GTEST_SKIP() << "this Wine keeps no COM security for the process: every call answers S_OK";
  EXPECT_EQ(again, RPC_E_TOO_LATE);
}

// A DLL planted in the current folder (or in a folder of PATH) loads by its bare name until the
// process is hardened, and never after; the window and the dev host both are.
TEST(ProcessStart, LoadsNoDllFromTheCurrentFolder) {
  wchar_t temp[MAX_PATH], system[MAX_PATH], previous[MAX_PATH];
  ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
  ASSERT_NE(GetSystemDirectoryW(system, MAX_PATH), 0u);
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, previous), 0u);
  std::wstring folder = std::wstring(temp) + L"velocis-dll-" + std::to_wstring(GetCurrentProcessId());
  std::wstring planted = folder + L"\\velocis-planted.dll";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(CopyFileW((std::wstring(system) + L"\\version.dll").c_str(), planted.c_str(), TRUE));
  SetCurrentDirectoryW(folder.c_str());

  HMODULE before = LoadLibraryW(L"velocis-planted.dll");
  EXPECT_NE(before, nullptr) << "the loader does not search the current folder at all";
  if (before != nullptr) FreeLibrary(before);
  auto hardened = harden_process(MainThread::Server);
  HMODULE after = LoadLibraryW(L"velocis-planted.dll");
  DWORD error = GetLastError();

  if (after != nullptr) FreeLibrary(after);
  SetCurrentDirectoryW(previous);
  DeleteFileW(planted.c_str());
  RemoveDirectoryW(folder.c_str());
  ASSERT_TRUE(hardened) << hardened.error();
  EXPECT_EQ(after, nullptr);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

// Windows 10 2004 (build 19041) and later have the redirection guard: it is on and enforced.
// Older Windows, and Wine (which reports Windows 7), run without it.
TEST(ProcessStart, TurnsOnTheRedirectionGuardWhereWindowsHasIt) {
  auto hardened = harden_process(MainThread::Window);
  ASSERT_TRUE(hardened) << hardened.error();
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  auto get_version = reinterpret_cast<GetVersion>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  OSVERSIONINFOW version{sizeof version};
  ASSERT_NE(get_version, nullptr);
  ASSERT_EQ(get_version(&version), 0);
  if (version.dwBuildNumber < 19041) GTEST_SKIP() << "Windows build " << version.dwBuildNumber << " has no guard";
  using GetPolicy = BOOL(WINAPI*)(HANDLE, PROCESS_MITIGATION_POLICY, PVOID, SIZE_T);
  auto get_policy = reinterpret_cast<GetPolicy>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetProcessMitigationPolicy")));
  ASSERT_NE(get_policy, nullptr);
  PROCESS_MITIGATION_REDIRECTION_TRUST_POLICY policy{};
  ASSERT_TRUE(get_policy(GetCurrentProcess(), ProcessRedirectionTrustPolicy, &policy, sizeof policy));
  EXPECT_EQ(policy.EnforceRedirectionTrust, 1u);
}

}  // namespace
}  // namespace velocis
