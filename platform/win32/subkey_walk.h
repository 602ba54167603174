// The walk over a key's subkeys by index, apart from RegEnumKeyExW so that how it ends can be
// tested with any sequence of answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velocis::win32 {

struct SubkeyAt {
  std::uint32_t status = 0;  // ERROR_SUCCESS, ERROR_NO_MORE_ITEMS or another error
  std::string name;          // when ERROR_SUCCESS
};

inline constexpr std::uint32_t no_more_items = 259;  // ERROR_NO_MORE_ITEMS

// `at(index)` enumerates one index; `counted` is the number of subkeys the key had when opened.
// A subkey whose name cannot be read is passed over. An error may also repeat for every index (a
// key deleted meanwhile) and never reach "no more items": past the subkeys counted, an error
// ends the walk with the names found so far (the display adapters already seen are kept).
template <class At>
std::vector<std::string> walk_subkeys(std::uint32_t counted, At at) {
  std::vector<std::string> names;
  for (std::uint32_t index = 0;; ++index) {
    SubkeyAt found = at(index);
    if (found.status == no_more_items) break;
    if (found.status == 0) {
      names.push_back(std::move(found.name));
      continue;
    }
    if (index >= counted) break;
  }
  return names;
}

}  // namespace velocis::win32
