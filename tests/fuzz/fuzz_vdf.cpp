// Valve key-value texts: tokens written back with escapes read back as the same tokens, and
// every value found follows its key.
#include <string>

#include "engine/games.h"
#include "base/text.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
std::string quoted(const std::string& token) {
  std::string out = "\"";
  for (char c : token) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"\n";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto tokens = velocis::vdf_tokens(fuzz_text(data, size));
  std::string again;
  for (const auto& token : tokens) again += quoted(token);
  FUZZ_CHECK(velocis::vdf_tokens(again) == tokens);

  if (tokens.empty()) return 0;
  const std::string& key = tokens.front();
  auto values = velocis::vdf_values(tokens, key);
  std::size_t expected = 0;
  for (std::size_t k = 0; k + 1 < tokens.size(); ++k)
    if (velocis::ascii_iequals(tokens[k], key)) FUZZ_CHECK(values.at(expected++) == tokens[k + 1]);
  FUZZ_CHECK(values.size() == expected);
  return 0;
}
