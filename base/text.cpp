/*
 * Validates UTF-8 and converts it to and from UTF-16 and UTF-32. It also lowers ASCII and Unicode
 * text and trims Unicode whitespace. Every routine that reads UTF-8 steps through next_scalar, and
 * every routine that writes UTF-8 goes through append_utf8, so bad input becomes U+FFFD the same
 * way everywhere. unicode_lower skips decoding for pure ASCII; otherwise it maps each scalar
 * through a sorted table of runs.
 */
#include "base/text.h"

#include <algorithm>
#include <iterator>

namespace velocis {

namespace {

constexpr char32_t replacement = 0xFFFD;

// Decodes one scalar value at `i`, advancing it; invalid sequences yield U+FFFD and advance
// over the maximal invalid prefix (one byte at least), as the Unicode recommendation says.
char32_t next_scalar(std::string_view s, std::size_t& i, bool& ok) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  ok = true;
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t need;
  char32_t c;
  // lo and hi bound only the first continuation byte. The narrower limits for E0, ED, F0 and F4
  // reject overlong forms, surrogates and values past U+10FFFF. After the first continuation byte
  // the bounds reset to 80..BF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ok = false;
    ++i;
    return replacement;
  }
  std::size_t k = i + 1;
  for (std::size_t n = 0; n < need; ++n, ++k) {
    // A bad or truncated sequence stops at the offending byte without consuming it, so that byte
    // is decoded again: E2 41 yields U+FFFD and then 'A'.
    if (k >= s.size()) {
      ok = false;
      i = k;
      return replacement;
    }
    unsigned char b = byte(k);
    if (b < lo || b > hi) {
      ok = false;
      i = k;
      return replacement;
    }
    lo = 0x80;
    hi = 0xBF;
    c = (c << 6) | (b & 0x3F);
  }
  i = k;
  return c;
}

// Expects a value no greater than U+10FFFF. Callers pass next_scalar output or values already
// screened for range and surrogates.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80)
    out += static_cast<char>(c);
  else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
  // Valid input is copied as it is, skipping the rebuild.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  bool ok;
  for (std::size_t i = 0; i < bytes.size();) append_utf8(out, next_scalar(bytes, i, ok));
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  bool ok;
  for (std::size_t i = 0; i < bytes.size();) {
    // ASCII bytes skip the decoder call.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    next_scalar(bytes, i, ok);
    if (!ok) return false;
  }
  return true;
}

std::u32string utf8_to_utf32(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  bool ok;
  for (std::size_t i = 0; i < text.size();) out += next_scalar(text, i, ok);
  return out;
}

std::string utf32_to_utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) append_utf8(out, (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) ? replacement : c);
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  bool ok;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = next_scalar(text, i, ok);
    // A scalar above the BMP becomes a surrogate pair. For U+1F600, subtracting 0x10000 leaves
    // 0xF600, which gives D83D and DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 | (c >> 10));
      out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // Only a high surrogate followed by a low one combines. Any other surrogate, including a high
    // one at the end, becomes U+FFFD.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = replacement;
    }
    append_utf8(out, c);
  }
  return out;
}

namespace {
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

bool ends_with_ascii_icase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && ascii_iequals(text.substr(text.size() - suffix.size()), suffix);
}

bool is_unicode_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  bool ok;
  while (begin < end) {
    std::size_t next = begin;
    // Trimming stops at the first non-whitespace scalar or invalid sequence, so invalid bytes are
    // never trimmed.
    if (!is_unicode_whitespace(next_scalar(text, next, ok)) || !ok) break;
    begin = next;
  }
  while (end > begin) {
    // Step back to the start of the last scalar value.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t next = start;
    char32_t c = next_scalar(text, next, ok);
    // The check next != end catches a last scalar whose decoding stops short of the end, such as a
    // truncated sequence, and leaves it in place.
    if (!ok || next != end || !is_unicode_whitespace(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

namespace {

// Each run covers first to last and lowers every stride-th code point by adding delta. The
// upper_bound below needs the runs sorted by first.
struct LowerRun {
  char32_t first, last;
  std::uint8_t stride;
  std::int32_t delta;
};

// Every code point's simple lower-case mapping (UnicodeData.txt), generated by
// scripts/unicode-lower-table.
constexpr LowerRun lower_runs[] = {
#include "base/unicode_lower_table.inc"
};

char32_t lower_scalar(char32_t c) {
  auto after = std::upper_bound(std::begin(lower_runs), std::end(lower_runs), c,
                                [](char32_t c, const LowerRun& run) { return c < run.first; });
  if (after == std::begin(lower_runs)) return c;
  const LowerRun& run = *(after - 1);
  // Only the run just before the first run starting after c can hold c. With first 0x100, stride 2
  // and delta 1, 0x102 lowers to 0x103 and 0x101 stays.
  if (c > run.last || (c - run.first) % run.stride != 0) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + run.delta);
}

}  // namespace

std::string unicode_lower(std::string_view text) {
  // Pure ASCII skips decoding and the table lookup.
  bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return ascii_lower(text);
  std::u32string lowered;
  for (char32_t c : utf8_to_utf32(text)) {
    if (c == 0x130) {  // İ: the one full mapping longer than one code point (SpecialCasing.txt)
      lowered += U'i';
      lowered += char32_t{0x307};
    } else {
      lowered += lower_scalar(c);
    }
  }
  return utf32_to_utf8(lowered);
}

std::string decode_utf16le(std::span<const std::uint8_t> bytes) {
  std::u16string wide;
  // Bytes are paired low byte first, and an odd final byte is dropped.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) wide += static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
  while (!wide.empty() && wide.back() == u'\0') wide.pop_back();
  return utf16_to_utf8(wide);
}

}  // namespace velocis
