// Gives a file or folder to another account, as a test of what Velocis refuses needs.
#pragma once

#include <windows.h>
#include <aclapi.h>

#include <string>

namespace velocis::testing {

// Makes BUILTIN\Users the owner of `path`. ERROR_SUCCESS only when the owner reads back so; else
// the error of the change, or ERROR_INVALID_OWNER where it was taken but not kept (a Wine that
// keeps no security descriptors).
inline DWORD give_to_users(const std::wstring& path) {
  PSID users = nullptr;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 0, 0, 0, 0, 0, 0, &users))
    return GetLastError();
  std::wstring name = path;
  DWORD set =
      SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, users, nullptr, nullptr, nullptr);
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  bool kept = set == ERROR_SUCCESS &&
              GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                    nullptr, &descriptor) == ERROR_SUCCESS &&
              owner != nullptr && EqualSid(owner, users);
  LocalFree(descriptor);
  FreeSid(users);
  return set != ERROR_SUCCESS ? set : kept ? ERROR_SUCCESS : ERROR_INVALID_OWNER;
}

}  // namespace velocis::testing
