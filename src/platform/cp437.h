// Code page 437: the character set of the screen grid and of every text the
// program stores. The terminal speaks Unicode, so both directions live here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sag {

// The glyph a code page 437 byte shows on screen (0x00 shows as a blank).
char32_t Cp437ToUnicode(uint8_t byte);

// The code page 437 byte for a typed character, or -1 when it has none.
// Control characters are not glyphs on input: they are keys.
int UnicodeToCp437(char32_t ch);

// UTF-8 <-> code page 437 for whole texts (message sources, snapshots).
std::string Cp437ToUtf8(std::string_view cp437);
// The same for texts that go to files and commands: bytes below 0x80 stay
// as they are (controls are layout there, not glyphs).
std::string Cp437TextToUtf8(std::string_view cp437);
// Characters without a code page 437 form become `replacement` (0 drops them).
std::string Utf8ToCp437(std::string_view utf8, char replacement = '?');

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t ch);
// Decodes one code point at `pos`, advancing it; malformed bytes give U+FFFD.
char32_t DecodeUtf8(std::string_view text, size_t& pos);

}  // namespace sag
