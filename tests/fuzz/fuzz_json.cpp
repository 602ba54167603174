// Our JSON reading, which request bodies, manifests and data files all go through. The input
// may stand for a long text: its first two bytes count repetitions of a unit (up to the first
// NUL), and the rest follows, so "[" 65,535 times or a deep object fits in a few bytes. Never
// crashes; an error is our own valid UTF-8 text; a value is at most the depth limit deep and
// reads back as itself.
#include <vector>

#include "base/json.h"
#include "base/text.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::size_t depth_of(const velocis::Json& value) {
  std::size_t deepest = 0;
  std::vector<std::pair<const velocis::Json*, std::size_t>> open{{&value, 1}};
  while (!open.empty()) {
    auto [json, depth] = open.back();
    open.pop_back();
    if (!json->is_structured()) continue;
    deepest = std::max(deepest, depth);
    for (const auto& child : *json) open.emplace_back(&child, depth + 1);
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text;
  if (size >= 2) {
    std::size_t count = data[0] | data[1] << 8;
    auto rest = fuzz_text(data + 2, size - 2);
    auto cut = rest.find('\0');
    auto unit = rest.substr(0, cut == std::string_view::npos ? 0 : cut);
    for (std::size_t i = 0; i < count && !unit.empty(); ++i) text += unit;
    text += cut == std::string_view::npos ? rest : rest.substr(cut + 1);
  } else {
    text = fuzz_text(data, size);
  }

  auto parsed = velocis::parse_json(text);
  if (!parsed) {
    FUZZ_CHECK(parsed.error().starts_with("not valid JSON"));
    // No library text leaks into it; a token of the input quoted back may say anything.
    FUZZ_CHECK(parsed.error().find("json.exception") == std::string::npos ||
               text.find("json.exception") != std::string::npos);
    FUZZ_CHECK(velocis::is_valid_utf8(parsed.error()));
    return 0;
  }
  FUZZ_CHECK(depth_of(*parsed) <= velocis::max_json_depth);
  auto again = velocis::parse_json(velocis::to_compact(*parsed));
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(velocis::to_compact(*again) == velocis::to_compact(*parsed));
  return 0;
}
