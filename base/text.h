#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velocis {

// Decodes bytes as UTF-8, replacing every invalid sequence by U+FFFD; never fails.
std::string decode_utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// UTF-8 <-> UTF-16. Invalid input is replaced by U+FFFD (lone surrogates included).
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);
// UTF-16LE bytes as the registry stores a string; trailing NUL characters are dropped.
std::string decode_utf16le(std::span<const std::uint8_t> bytes);

// Unicode scalar values of valid UTF-8 (invalid bytes become U+FFFD).
std::u32string utf8_to_utf32(std::string_view text);
std::string utf32_to_utf8(std::u32string_view text);

bool ascii_iequals(std::string_view a, std::string_view b);
std::string ascii_lower(std::string_view text);
// The Unicode lower-case mapping of every script (İ to i and a combining dot above, every
// other code point by its simple mapping; no context such as a final sigma): the sort and
// match key of process, game and startup names.
std::string unicode_lower(std::string_view text);
bool ends_with_ascii_icase(std::string_view text, std::string_view suffix);

// Removes leading and trailing characters with the Unicode White_Space property.
std::string_view trim_unicode_whitespace(std::string_view text);
bool is_unicode_whitespace(char32_t c);

}  // namespace velocis
