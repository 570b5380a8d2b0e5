#include "ui/message_tables.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "ui/numbers.h"

namespace sag {

MessageTables::MessageTables() {
  messages.fill(std::string(kMessageWidth, ' '));
  keywords.fill(std::string(kKeywordWidth, ' '));
  keywords[0] = "";  // keyword -1
}

std::string_view TrimFieldView(std::string_view field) {
  // Value texts and names are short in long fields: most of a field is
  // the blanks at its end, taken eight at a time.
  size_t n = field.size();
  while (n >= 8) {
    uint64_t word;
    std::memcpy(&word, field.data() + n - 8, 8);
    const uint64_t other = word ^ 0x2020202020202020ULL;  // 0 bytes where blanks are
    if (other != 0) {
      // The last byte that is no blank (the bytes are in memory order).
      const uint64_t little = std::endian::native == std::endian::little ? other : __builtin_bswap64(other);
      n -= static_cast<size_t>(__builtin_clzll(little)) / 8;
      return field.substr(0, n);
    }
    n -= 8;
  }
  while (n > 0 && field[n - 1] == ' ') --n;
  return field.substr(0, n);
}

std::string TrimField(std::string_view field) {
  return std::string(TrimFieldView(field));
}

std::string PadField(std::string_view text, size_t width) {
  std::string s(text.substr(0, std::min(text.size(), width)));
  s.resize(width, ' ');
  return s;
}

std::string SettingValue(const MessageTables& t, int n) {
  const auto& v = t.settings[static_cast<size_t>(n)].value;
  return TrimField(std::string_view(v.data(), v.size()));
}

void SetSettingValue(MessageTables& t, int n, std::string_view value) {
  auto& v = t.settings[static_cast<size_t>(n)].value.Write();
  std::string padded = PadField(value, v.size());
  std::copy(padded.begin(), padded.end(), v.begin());
}

std::string SettingName(const MessageTables& t, int n) {
  const auto& v = t.settings[static_cast<size_t>(n)].name;
  return TrimField(std::string_view(v.data(), v.size()));
}

double RereadSettingNumber(const MessageTables& t, int n) {
  const SettingText& field = t.settings[static_cast<size_t>(n)].value;
  SettingNumberCache& c = t.setting_numbers.at[static_cast<size_t>(n)];
  // Trailing blanks end a number like any other character after it.
  c.number = TextToNumber(std::string_view(field.data(), field.size()));
  c.changes = field.changes();
  c.known = true;
  return c.number;
}

}  // namespace sag
