// What Velocis makes under %ProgramData%\Velocis (the record of HKLM priors, the children's temp
// folder) goes before and after a test that needs it: Wine reads its owner back as the user, and
// the next test to make a folder there would refuse it as another account's.
#pragma once

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <filesystem>
#include <system_error>

namespace velocis::testing {

inline void remove_velocis_program_data() {
  wchar_t* known = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &known))) {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(known) / L"Velocis", ignored);
  }
  CoTaskMemFree(known);
}

}  // namespace velocis::testing
