/*
 * Tests the text-only path helpers: join, parent and file name, extension replacement, splitting
 * into components, comparing paths, and the extended-length prefix. The cases fix behaviour that
 * is easy to break: a root keeps its separator, a dot in a folder or a leading dot is not an
 * extension, and comparison ignores separators but not letter case.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/paths.h"

namespace velocis {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(Paths, JoinParentAndFileNameFollowWindowsText) {
  struct Case {
    std::string_view folder, name, joined, parent, file;
  };
  const Case cases[] = {
      {R"(C:\Users\a)", "x.json", R"(C:\Users\a\x.json)", R"(C:\Users\a)", "x.json"},
      {R"(C:\Users\a\)", "x.json", R"(C:\Users\a\x.json)", R"(C:\Users\a)", "x.json"},
      {"C:/Games/", "g.exe", "C:/Games/g.exe", "C:/Games", "g.exe"},
      {R"(C:\)", "x", R"(C:\x)", R"(C:\)", "x"},  // the root keeps its backslash
      {"", "bare", "bare", "", "bare"},
  };
  // Each joined path is fed back to parent_path and file_name, so all three must agree. A trailing
  // separator on the folder is not doubled, and an empty folder gives the bare name.
  for (const auto& c : cases) {
    auto joined = join_path(c.folder, c.name);
    EXPECT_EQ(joined, c.joined) << c.folder;
    EXPECT_EQ(parent_path(joined), c.parent) << joined;
    EXPECT_EQ(file_name(joined), c.file) << joined;
  }
}

TEST(Paths, WithExtensionReplacesOnlyTheLastExtensionOfTheName) {
  struct Case {
    std::string_view path, extension, expected;
  };
  const Case cases[] = {
      {R"(C:\d\snapshots.json)", "json.tmp", R"(C:\d\snapshots.json.tmp)"},
      {R"(C:\d\fps-last.csv)", "tmp", R"(C:\d\fps-last.tmp)"},
      {R"(C:\d.x\noext)", "tmp", R"(C:\d.x\noext.tmp)"},  // a dot in the folder is not the name's
      {R"(C:\d\.hidden)", "tmp", R"(C:\d\.hidden.tmp)"},  // a leading dot starts no extension
      {"a.b.c", "d", "a.b.d"},
  };
  // The extension is given without its dot. A two-part one like json.tmp replaces only the final
  // `.json`.
  for (const auto& c : cases) EXPECT_EQ(with_extension(c.path, c.extension), c.expected) << c.path;
}

TEST(Paths, ComponentsAndSamePathIgnoreSeparatorKindAndRepeats) {
  // Mixed, doubled and trailing separators produce no empty components, and the drive stays as
  // `C:`.
  EXPECT_THAT(path_components(R"(C:\a/b\\c\)"), ElementsAre("C:", "a", "b", "c"));
  // A path made only of separators has no components.
  EXPECT_THAT(path_components(R"(\\)"), IsEmpty());
  EXPECT_THAT(path_components(""), IsEmpty());
  // A key's name may hold "/": only the backslash separates registry keys.
  EXPECT_THAT(path_components(R"(Software\AC/DC\\x\)", key_separators), ElementsAre("Software", "AC/DC", "x"));

  struct Case {
    std::string_view a, b;
    bool same;
  };
  const Case cases[] = {
      {R"(C:\Games\x)", "C:/Games/x/", true},     {R"(C:\Games\x)", R"(C:\Games\\x)", true},
      {R"(C:\Games\x)", R"(C:\games\x)", false},  // letters compare as written
      {R"(C:\Games\x)", R"(C:\Games\xy)", false}, {R"(C:\Games)", R"(C:\Games\x)", false},
  };
  // Separator kind, repeats and a trailing separator don't matter, but case does. A path is not
  // the same as a longer one it prefixes.
  for (const auto& c : cases) EXPECT_EQ(same_path(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

TEST(Paths, ExtendedLengthFormOfEachKindOfAbsolutePath) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"(C:\Users\a\Temp)", R"(\\?\C:\Users\a\Temp)"},
      {R"(C:\)", R"(\\?\C:\)"},
      {"d:/Games/x", R"(\\?\d:\Games\x)"},
      {R"(\\server\share\Velocis)", R"(\\?\UNC\server\share\Velocis)"},
      {R"(\\?\C:\x)", R"(\\?\C:\x)"},      // already extended
      {R"(\\.\pipe\x)", R"(\\.\pipe\x)"},  // a device path stays one
      {R"(relative\x)", R"(relative\x)"},  // not absolute: nothing to extend
      {"C:x", "C:x"},                      // relative to the drive's current folder
  };
  // Drive paths get `\\?\` with forward slashes turned into backslashes. UNC paths have their
  // leading `\\` replaced by `\\?\UNC\`. Paths already extended, device paths and relative paths,
  // including drive-relative ones, come back unchanged.
  for (const auto& [path, extended] : cases) EXPECT_EQ(extended_length_path(path), extended) << path;
}

}  // namespace
}  // namespace velocis
