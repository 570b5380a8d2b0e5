/*
 * Checks the conversion between code page 437 bytes, Unicode characters and UTF-8 text, in both
 * directions and for input that has no form.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace sag {
namespace {

TEST(Cp437, GlyphsOfTheThreeRanges) {
  struct Case {
    uint8_t byte;
    char32_t glyph;
  } cases[] = {{0x00, U' '}, {0x01, U'☺'}, {0x41, U'A'}, {0x7F, U'⌂'}, {0x82, U'é'},
               {0x9C, U'£'}, {0xB3, U'│'}, {0xC9, U'╔'}, {0xDB, U'█'}, {0xE1, U'ß'},
               {0xF8, U'°'}, {0xFF, 0x00A0}};
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph) << int(c.byte);
}

TEST(Cp437, EveryGlyphMapsBackToItsByte) {
  // Starts at 0x20 because byte 0 shows as a space and would map back to 0x20.
  for (int b = 0x20; b < 0x100; ++b) {
    if (b == 0x7F) continue;
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(b))), b) << b;
  }
}

TEST(Cp437, InputWithoutAFormIsRefused) {
  EXPECT_EQ(UnicodeToCp437(U'€'), -1);
  EXPECT_EQ(UnicodeToCp437(U'\x1b'), -1);
  EXPECT_EQ(UnicodeToCp437(U'μ'), 0xE6);
}

TEST(Cp437, Utf8RoundTrip) {
  std::string utf8 = "perché è così ░▒▓ 25°";
  std::string cp = Utf8ToCp437(utf8);
  EXPECT_EQ(cp.size(), 21u);
  EXPECT_EQ(Cp437ToUtf8(cp), utf8);
  // A replacement of 0 drops the character; by default a question mark takes its place.
  EXPECT_EQ(Utf8ToCp437("a€b", 0), "ab");
  EXPECT_EQ(Utf8ToCp437("a\xff" "b"), "a?b");
}

}  // namespace
}  // namespace sag
