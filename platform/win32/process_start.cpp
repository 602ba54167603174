// The defences that Velocis, elevated, sets for its whole process before anything else runs.
#include <windows.h>
#include <objbase.h>
#include <sddl.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/win32.h"

namespace velocis {

namespace {

// Not following a junction that a user who is no administrator made (in the data folder, a temp
// folder, ProgramData) on the way to a file: Windows 10 2004 and later. Looked up by name, since
// older Windows and Wine lack the function or the policy and then run without the guard.
void turn_on_redirection_guard() {
  static_assert(ProcessRedirectionTrustPolicy == 16);
  using SetPolicy = BOOL(WINAPI*)(PROCESS_MITIGATION_POLICY, PVOID, SIZE_T);
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  if (kernel32 == nullptr) return;
  auto set_policy =
      reinterpret_cast<SetPolicy>(reinterpret_cast<void*>(GetProcAddress(kernel32, "SetProcessMitigationPolicy")));
  PROCESS_MITIGATION_REDIRECTION_TRUST_POLICY policy{};
  policy.EnforceRedirectionTrust = 1;
  if (set_policy != nullptr) (void)set_policy(ProcessRedirectionTrustPolicy, &policy, sizeof policy);
}

// Calls into this process over COM: SYSTEM and elevated administrators only
// (COM_RIGHTS_EXECUTE | COM_RIGHTS_EXECUTE_LOCAL), never the desktop user's programs.
constexpr wchar_t com_access_sddl[] = L"O:BAG:BAD:(A;;0x3;;;SY)(A;;0x3;;;BA)";

Result<void> secure_com() {
  // CoInitializeSecurity takes an absolute descriptor, kept for the life of the process.
  static PSECURITY_DESCRIPTOR relative = nullptr;
  static SECURITY_DESCRIPTOR absolute;
  static BYTE owner[SECURITY_MAX_SID_SIZE], group[SECURITY_MAX_SID_SIZE];
  static BYTE dacl[256];
  DWORD absolute_size = sizeof absolute, dacl_size = sizeof dacl, sacl_size = 0, owner_size = sizeof owner,
        group_size = sizeof group;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(com_access_sddl, SDDL_REVISION_1, &relative, nullptr) ||
      !MakeAbsoluteSD(relative, &absolute, &absolute_size, reinterpret_cast<PACL>(dacl), &dacl_size, nullptr,
                      &sacl_size, owner, &owner_size, group, &group_size))
    return fail("cannot build COM's access list: " + os_error_text(GetLastError()));
  // No custom marshalling: an object from the desktop user's shell cannot make this process load
  // an unmarshaller of its choosing. No activation as the activator: no COM server starts with
  // this process's token. Servers may identify this process, never impersonate it.
  HRESULT hr =
      CoInitializeSecurity(&absolute, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IDENTIFY,
                           nullptr, EOAC_NO_CUSTOM_MARSHAL | EOAC_DISABLE_AAA, nullptr);
  if (FAILED(hr)) return fail("cannot set COM's security: " + os_error_text(static_cast<std::uint32_t>(hr)));
  return {};
}

}  // namespace

Result<void> harden_process(MainThread main_thread) {
  // Never a DLL from the current folder or PATH, for every later load and what those pull in.
  if (!SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR))
    return fail("cannot restrict where DLLs load from: " + os_error_text(GetLastError()));
  turn_on_redirection_guard();
  // A window's callbacks arrive on its thread, which must be single-threaded COM; a server's main
  // thread pumps no messages. COM stays up on this thread until the process ends, and with it
  // the security set here.
  DWORD model = main_thread == MainThread::Window ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
  if (FAILED(CoInitializeEx(nullptr, model | COINIT_DISABLE_OLE1DDE)))
    return fail("cannot start COM on the main thread");
  return secure_com();
}

}  // namespace velocis
