/*
 * Handles Windows-style paths as plain text: joining, taking the parent, file name and extension,
 * and comparing by components. path_components underlies same_path and lies_below, and lies_below
 * compares names through unicode_lower. extended_length_path rewrites an absolute drive path or
 * UNC path into the "\\?\" form.
 */
#include "base/paths.h"

#include "base/text.h"

namespace velocis {

std::string join_path(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // A separator is added only when the folder lacks one, so "C:\" and "x" give "C:\x"; an empty
  // folder yields the bare name.
  if (!out.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
  out += name;
  return out;
}

std::string_view parent_path(std::string_view path) {
  auto cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos) return {};
  // Keep the root's backslash: the parent of C:\x is C:\.
  if (cut == 2 && path.size() > 1 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, cut);
}

std::string_view file_name(std::string_view path) {
  auto cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string with_extension(std::string_view path, std::string_view extension) {
  auto name = file_name(path);
  auto dot = name.find_last_of('.');
  std::string out(path);
  if (dot == std::string_view::npos || dot == 0) {
    out += '.';
  } else {
    // The kept length runs through the last dot of the name: for "a\b.json", 8 - 6 + 1 + 1 = 4
    // keeps "a\b.", and "tmp" gives "a\b.tmp".
    out.resize(path.size() - name.size() + dot + 1);
  }
  out += extension;
  return out;
}

std::vector<std::string_view> path_components(std::string_view path, std::string_view separators) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The loop runs one past the end so the last component is emitted; the check i > start drops
  // empty runs such as the gap in "a\\b".
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && separators.find(path[i]) == std::string_view::npos) continue;
    if (i > start) parts.push_back(path.substr(start, i - start));
    start = i + 1;
  }
  return parts;
}

bool same_path(std::string_view a, std::string_view b) { return path_components(a) == path_components(b); }

bool lies_below(std::string_view path, std::string_view folder) {
  auto parts = path_components(path);
  auto head = path_components(folder);
  // A path equal to the folder is not below it, and an empty folder matches nothing.
  if (head.empty() || parts.size() <= head.size()) return false;
  for (auto part : parts)
    if (part == "." || part == "..") return false;
  for (std::size_t i = 0; i < head.size(); ++i)
    if (unicode_lower(parts[i]) != unicode_lower(head[i])) return false;
  return true;
}

std::string extended_length_path(std::string_view absolute) {
  std::string path(absolute);
  for (auto& c : path)
    if (c == '/') c = '\\';
  if (path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\")) return path;
  if (path.starts_with("\\\\")) return "\\\\?\\UNC\\" + path.substr(2);
  bool drive = path.size() >= 3 && path[1] == ':' && path[2] == '\\' &&
               ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (drive) return "\\\\?\\" + path;
  // Relative forms come back exactly as given, with their slashes unconverted.
  return std::string(absolute);
}

}  // namespace velocis
