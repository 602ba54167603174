// A link made for a test, or the reason the test skips: not every Windows lets an unelevated
// account make links, and not every Wine makes them reparse points.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/win32.h"

#ifndef SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
#define SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE 0x2
#endif

namespace velocis::testing {

enum class LinkTo { File, Folder };

// Nothing once `link` stands as a reparse point to `target`; else why not, and no link is left.
inline std::optional<std::string> make_link(std::string_view link, std::string_view target, LinkTo kind) {
  const bool folder = kind == LinkTo::Folder;
  const std::wstring at = win32::wide(link);
  DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
  if (!CreateSymbolicLinkW(at.c_str(), win32::wide(target).c_str(), flags))
    return std::string("this Windows cannot make a ") + (folder ? "directory" : "file") + " link (error " +
           std::to_string(GetLastError()) + ")";
  DWORD attributes = GetFileAttributesW(at.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    folder ? RemoveDirectoryW(at.c_str()) : DeleteFileW(at.c_str());
    return std::string("the link is not a reparse point here");
  }
  return std::nullopt;
}

}  // namespace velocis::testing

// Makes the link or skips the test.
#define MAKE_LINK_OR_SKIP(link, target, kind)                                                         \
  do {                                                                                                \
    if (auto why_not = ::velocis::testing::make_link(link, target, ::velocis::testing::LinkTo::kind)) \
      GTEST_SKIP() << *why_not;                                                                       \
  } while (false)
