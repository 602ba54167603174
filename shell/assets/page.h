#pragma once

#include <span>
#include <string_view>

#include "base/embedded.h"

namespace velocis {

// The page compiled into the binary (ui/dist, or a minimal stand-in page before it is built).
std::span<const EmbeddedFile> page_files();
// By path relative to the page root ("index.html", "assets/index-1a2b.js"); nullptr if absent.
const EmbeddedFile* find_page_file(std::string_view path);
std::string_view content_type_of(std::string_view path);

inline constexpr std::string_view content_security_policy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self' data:; img-src 'self' data:";

}  // namespace velocis
