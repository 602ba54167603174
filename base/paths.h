#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velocis {

// Windows paths as text: backslash-separated, with a drive letter. The same rules run on
// both platforms, so these helpers never use std::filesystem.
std::string join_path(std::string_view folder, std::string_view name);
// The folder part; empty for a bare name.
std::string_view parent_path(std::string_view path);
std::string_view file_name(std::string_view path);
// "snapshots.json" -> "snapshots.json.tmp"; the extension is replaced by "json.tmp".
std::string with_extension(std::string_view path, std::string_view extension);
// The names between separators, empty ones dropped: "a\\b/" -> {"a", "b"}. A file path takes
// either slash; a registry key's path only the backslash, since "/" may stand in a key's name.
inline constexpr std::string_view file_separators = "\\/";
inline constexpr std::string_view key_separators = "\\";
std::vector<std::string_view> path_components(std::string_view path, std::string_view separators = file_separators);
// Compared component by component: "/" and "\" both separate, a trailing separator makes
// no difference, letters are compared as written.
bool same_path(std::string_view a, std::string_view b);
// Whether `path` names something strictly below `folder`, compared component by component as
// Windows compares names (case ignored). A "." or ".." in `path` is not taken: it could lead
// out of `folder` again.
bool lies_below(std::string_view path, std::string_view folder);
// The "\\?\" form of an absolute path ("C:\x" -> "\\?\C:\x", "\\server\share" ->
// "\\?\UNC\server\share"), which Windows takes past MAX_PATH whatever the long-path policy
// says; it is not normalised again, so "/" becomes "\" here. Other forms are kept as they are.
std::string extended_length_path(std::string_view absolute);

}  // namespace velocis
