/*
 * Tests the text helpers used on names and decoded output: lossy UTF-8 decoding, UTF-8/UTF-16
 * conversion, trimming Unicode whitespace, ASCII-only case-insensitive comparison and full Unicode
 * lower-casing. Invalid input is replaced, never refused, so each case checks how many
 * replacements appear and that valid text around them survives.
 */
#include <gtest/gtest.h>

#include "base/text.h"

namespace velocis {
namespace {

struct DecodeCase {
  std::string bytes;
  std::string text;
};

TEST(DecodeUtf8Lossy, ReplacesEachInvalidSequence) {
  // A sequence that starts well but is cut short gives one replacement. The encoded surrogate
  // gives three and the overlong form two, one per byte.
  const DecodeCase cases[] = {
      {"plain", "plain"},
      {"\xFF", "\xEF\xBF\xBD"},
      {"a\xC3", "a\xEF\xBF\xBD"},  // truncated at the end
      {"\xE2\x82"
       "b",
       "\xEF\xBF\xBD"
       "b"},                                                     // truncated sequence: one replacement
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xF0\x9F\x8E\xAE", "\xF0\x9F\x8E\xAE"},                  // a valid 4-byte character stays
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf8_lossy(c.bytes), c.text);
}

TEST(Utf16, RoundTripsAndReplacesLoneSurrogates) {
  // The round trip includes a character that needs a surrogate pair in UTF-16, and a right-to-left
  // script.
  EXPECT_EQ(utf16_to_utf8(utf8_to_utf16("Velocis 🎮 اردو")), "Velocis 🎮 اردو");
  // A lone high surrogate becomes one replacement, and the letters on either side are kept.
  EXPECT_EQ(utf16_to_utf8(std::u16string{u'a', char16_t(0xD800), u'b'}),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(TrimUnicodeWhitespace, TrimsBothEndsOnly) {
  EXPECT_EQ(trim_unicode_whitespace("  E\n"), "E");
  EXPECT_EQ(trim_unicode_whitespace("\xC2\xA0 a b \xE3\x80\x80"), "a b");
  // Input made only of whitespace trims to the empty string.
  EXPECT_EQ(trim_unicode_whitespace(" \t\r\n"), "");
}

TEST(AsciiCase, FoldsOnlyAscii) {
  EXPECT_TRUE(ascii_iequals("Chrome.EXE", "chrome.exe"));
  // A trailing space makes them unequal, since nothing is trimmed.
  EXPECT_FALSE(ascii_iequals("explorer.exe ", "explorer.exe"));
  EXPECT_FALSE(ascii_iequals("\xC3\x89", "\xC3\xA9"));  // É vs é: not ASCII
}

TEST(UnicodeLower, LowerCasesBeyondAscii) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Chrome.EXE", "chrome.exe"}, {"ÄPFEL.exe", "äpfel.exe"}, {"ΣΠΙΤΙ.exe", "σπιτι.exe"},
      {"ИГРА.exe", "игра.exe"},     {"İz.exe", "i̇z.exe"},       {"名前.EXE", "名前.exe"},
  };
  // İ lowers to i plus a combining dot, so the lowered name is longer in bytes than the input.
  for (const auto& [name, lowered] : cases) EXPECT_EQ(unicode_lower(name), lowered) << name;
}

TEST(UnicodeLower, MapsEveryScriptThatHasCase) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"ǄAPP.exe", "ǆapp.exe"}, {"ǅAPP.exe", "ǆapp.exe"}, {"ǆapp.exe", "ǆapp.exe"},  // one app
      {"ĀĂĄĆ.exe", "āăąć.exe"}, {"ŸŹŻŽ.exe", "ÿźżž.exe"}, {"ǍǏǑ.exe", "ǎǐǒ.exe"},    // Latin Extended
      {"ȠȺɃ.exe", "ƞⱥƀ.exe"},   {"ႠႡ.exe", "ⴀⴁ.exe"},     {"ᎠᎡ.exe", "ꭰꭱ.exe"},      // Georgian, Cherokee
      {"ⰀⰁ.exe", "ⰰⰱ.exe"},     {"ꙀꙂ.exe", "ꙁꙃ.exe"},     {"ᲐᲑ.exe", "აბ.exe"},      // Glagolitic, Mtavruli
      {"𐐀𐐁.exe", "𐐨𐐩.exe"},     {"𞤀𞤁.exe", "𞤢𞤣.exe"},     {"𑢠.exe", "𑣀.exe"},        // Deseret, Adlam, Warang Citi
      {"ΣΑΣ.exe", "σασ.exe"},   {"ᾈ.exe", "ᾀ.exe"},       {"\u212B.exe", "å.exe"},   // no final sigma; Angstrom sign
      {"ſß.exe", "ſß.exe"},     {"ǆ名.exe", "ǆ名.exe"},                              // lower case stays
  };
  for (const auto& [name, lowered] : cases) EXPECT_EQ(unicode_lower(name), lowered) << name;
}

}  // namespace
}  // namespace velocis
