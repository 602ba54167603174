#pragma once

#include <span>
#include <string_view>

namespace velocis {

// One file compiled into the binary (cmake/embed.cmake), with its path relative to its root.
struct EmbeddedFile {
  std::string_view path;
  std::span<const unsigned char> bytes;
};

}  // namespace velocis
