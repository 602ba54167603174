/*
 * Finds a file of the compiled-in page by its path, and picks the Content-Type each file is served
 * with from the end of its name.
 */
#include "shell/assets/page.h"

#include "base/text.h"

namespace velocis {

// The path is compared exactly, without a leading slash, and the first match is taken.
const EmbeddedFile* find_page_file(std::string_view path) {
  for (const auto& file : page_files())
    if (file.path == path) return &file;
  return nullptr;
}

std::string_view content_type_of(std::string_view path) {
  struct Type {
    std::string_view extension, type;
  };
  static constexpr Type types[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
  };
  // The match ignores ASCII case, so "LOGO.PNG" is served as image/png; a name matching none falls
  // to application/octet-stream.
  for (const auto& t : types)
    if (ends_with_ascii_icase(path, t.extension)) return t.type;
  return "application/octet-stream";
}

}  // namespace velocis
