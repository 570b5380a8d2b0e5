/*
 * Converts between code page 437 bytes, Unicode code points and UTF-8. One glyph table serves the
 * forward direction, and a sorted table derived from it serves the reverse. The whole-text
 * functions work a character at a time: outgoing text goes through the glyph table and AppendUtf8,
 * incoming text through DecodeUtf8 and UnicodeToCp437. They differ in how they treat control
 * bytes.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace sag {
namespace {

// Built at compile time and indexed directly by byte, so a lookup needs no range check.
constexpr std::array<char32_t, 256> kGlyphs = [] {
  std::array<char32_t, 256> t{};
  constexpr char32_t low[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  constexpr char32_t high[128] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
      0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
      0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
      0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
      0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
      0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
      0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
      0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
      0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
      0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
      0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
  for (int i = 0; i < 32; ++i) t[i] = low[i];
  for (int i = 32; i < 127; ++i) t[i] = static_cast<char32_t>(i);
  t[127] = 0x2302;
  for (int i = 0; i < 128; ++i) t[128 + i] = high[i];
  return t;
}();

// Sorted (code point, byte) pairs for the reverse lookup.
struct Reverse {
  std::array<std::pair<char32_t, uint8_t>, 256> entries{};
  size_t count = 0;
};

// Built on the first call and constant afterwards. It holds 223 glyph entries and 3 look-alikes,
// which fit in the 256 slots.
const Reverse& ReverseTable() {
  static const Reverse table = [] {
    Reverse r;
    // Bytes below 0x20 are left out, so their glyphs have no way back: 0x01 shows as U+263A, but
    // UnicodeToCp437 gives -1 for U+263A.
    for (int b = 0x20; b < 0x100; ++b) {
      if (b == 0x7F) continue;
      r.entries[r.count++] = {kGlyphs[b], static_cast<uint8_t>(b)};
    }
    // Look-alikes that keyboards produce for the Greek glyphs of the code page.
    r.entries[r.count++] = {0x03B2, 0xE1};  // beta -> sharp s
    r.entries[r.count++] = {0x03BC, 0xE6};  // mu -> micro sign
    r.entries[r.count++] = {0x2126, 0xEA};  // ohm sign -> omega
    // Only the filled part is sorted; the zero entries behind it would otherwise move to the front
    // and push real ones past `count`.
    std::sort(r.entries.begin(), r.entries.begin() + r.count);
    return r;
  }();
  return table;
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) {
  return kGlyphs[byte];
}

int UnicodeToCp437(char32_t ch) {
  if (ch < 0x20 || ch == 0x7F) return -1;
  if (ch < 0x7F) return static_cast<int>(ch);
  const Reverse& r = ReverseTable();
  auto end = r.entries.begin() + r.count;
  // Pairs compare by code point first, and byte 0 is the lowest second value, so the search lands
  // on the first entry for `ch` if there is one.
  auto it = std::lower_bound(r.entries.begin(), end, std::make_pair(ch, uint8_t{0}));
  if (it != end && it->first == ch) return it->second;
  return -1;
}

// Each byte after the first carries six bits: U+2588 takes the three-byte branch and becomes E2 96
// 88.
void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

// `pos` must be inside the text on entry. It moves by at least one byte even on malformed input,
// so a loop over the text ends.
char32_t DecodeUtf8(std::string_view text, size_t& pos) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char c = byte(pos++);
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0 || c >= 0xF8) return 0xFFFD;
  // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three following
  // bytes.
  char32_t ch = c & (0x3F >> extra);
  for (int i = 0; i < extra; ++i) {
    // The byte that breaks a sequence is not consumed, so E2 41 gives U+FFFD and then "A" on the
    // next call.
    if (pos >= text.size() || (byte(pos) & 0xC0) != 0x80) return 0xFFFD;
    ch = (ch << 6) | (byte(pos++) & 0x3F);
  }
  return ch;
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  // Control bytes become glyphs too: 0x0A turns into U+25D9, not a line break.
  for (char c : cp437) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

std::string Cp437TextToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test below without
    // this cast.
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x80) {
      out += c;
    } else {
      AppendUtf8(out, Cp437ToUnicode(b));
    }
  }
  return out;
}

std::string Utf8ToCp437(std::string_view utf8, char replacement) {
  std::string out;
  size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t ch = DecodeUtf8(utf8, pos);
    // Control characters pass through unchanged: they are layout, not glyphs.
    int b = ch < 0x20 || ch == 0x7F ? static_cast<int>(ch) : UnicodeToCp437(ch);
    // Zero counts as a result, so a NUL in the input is kept. Malformed UTF-8 arrives as U+FFFD,
    // which has no byte here and is replaced or dropped.
    if (b >= 0) {
      out += static_cast<char>(b);
    } else if (replacement != 0) {
      out += replacement;
    }
  }
  return out;
}

}  // namespace sag
