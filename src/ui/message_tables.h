// The tables the message file fills: message texts, the keyword table, the
// operator and function table, the settings.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace sag {

inline constexpr int kMessageCount = 300;
inline constexpr int kMessageWidth = 80;
inline constexpr int kKeywordWidth = 15;
inline constexpr int kLastKeyword = 56;
inline constexpr int kOperatorCount = 39;
inline constexpr int kSettingCount = 19;
// In a message text "_" is a blank that survives trimming; this byte stands
// for a real underscore (a message source writes it "\_").
inline constexpr char kRealUnderscore = '\x1F';

// 16 bytes in the file: name, code, precedence, argument count.
struct OperatorRecord {
  std::array<char, 10> name{};
  int16_t code = 0;
  int16_t precedence = 0;
  int16_t arguments = 0;
};

// 64 bytes in the file: name and value text.
struct SettingRecord {
  std::array<char, 32> name{};
  std::array<char, 32> value{};
};

// A setting's value text as last read as a number. The engine reads some
// settings at every goal and every store; the text is parsed again only
// when it differs, whoever wrote it.
struct SettingNumberCache {
  std::array<char, 32> text{};
  double number = 0;
  bool known = false;
};

struct MessageTables {
  MessageTables();

  // Slots 0..300, each exactly 80 characters, blank padded.
  std::array<std::string, kMessageCount + 1> messages;
  // Keywords -1..56 (stored from index 0), 15 characters, blank padded.
  std::array<std::string, kLastKeyword + 2> keywords;
  std::array<int16_t, kLastKeyword + 2> keyword_help{};
  std::array<OperatorRecord, kOperatorCount + 1> operators{};
  std::array<SettingRecord, kSettingCount + 1> settings{};
  mutable std::array<SettingNumberCache, kSettingCount + 1> setting_numbers{};
  // ".name.name." lookup strings built at start-up.
  std::string operator_names;
  std::string setting_names;

  const std::string& Keyword(int code) const { return keywords[static_cast<size_t>(code + 1)]; }
  std::string& Keyword(int code) { return keywords[static_cast<size_t>(code + 1)]; }
  int16_t KeywordHelp(int code) const { return keyword_help[static_cast<size_t>(code + 1)]; }
};

// Trailing blanks removed from a fixed-width field.
std::string TrimField(std::string_view field);
std::string_view TrimFieldView(std::string_view field);
// Blank-pads or cuts `text` to `width`.
std::string PadField(std::string_view text, size_t width);

// The value text of a setting, without trailing blanks.
std::string SettingValue(const MessageTables& t, int n);
void SetSettingValue(MessageTables& t, int n, std::string_view value);
std::string SettingName(const MessageTables& t, int n);

}  // namespace sag

namespace sag {

// Parses setting n's text and keeps the number with the text it came from.
double RereadSettingNumber(const MessageTables& t, int n);

// The value text of a setting read as a number (settings hold number texts),
// parsed again only when the text differs from the one last read.
inline double SettingAsNumber(const MessageTables& t, int n) {
  const auto& field = t.settings[static_cast<size_t>(n)].value;
  const SettingNumberCache& c = t.setting_numbers[static_cast<size_t>(n)];
  uint64_t x[4], y[4];
  std::memcpy(x, c.text.data(), sizeof x);
  std::memcpy(y, field.data(), sizeof y);
  if (c.known && ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) == 0)
    return c.number;
  return RereadSettingNumber(t, n);
}

}  // namespace sag
