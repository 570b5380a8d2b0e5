// The tables the message file fills: message texts, the keyword table, the
// operator and function table, the settings.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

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

// A setting's value text. Every write counts (Write, an assignment), so that
// what the text reads as is kept until the next one.
class SettingText {
 public:
  using Bytes = std::array<char, 32>;
  SettingText() = default;
  SettingText(const SettingText&) = default;
  // Never back to a count already read: a text restored is a change too.
  SettingText& operator=(const SettingText& other) {
    bytes_ = other.bytes_;
    ++changes_;
    return *this;
  }
  const Bytes& bytes() const { return bytes_; }
  const char* data() const { return bytes_.data(); }
  static constexpr size_t size() { return std::tuple_size_v<Bytes>; }
  Bytes& Write() {
    ++changes_;
    return bytes_;
  }
  uint32_t changes() const { return changes_; }

 private:
  Bytes bytes_{};
  uint32_t changes_ = 0;
};

// 64 bytes in the file: name and value text.
struct SettingRecord {
  std::array<char, 32> name{};
  SettingText value;
};

// A setting's value text as last read as a number, at the text's count of
// changes. The engine reads some settings at every goal and every store.
struct SettingNumberCache {
  uint32_t changes = 0;
  double number = 0;
  bool known = false;
};

// The numbers of the tables they belong to: a copy of the tables starts
// without them, so that counts of other texts never pass for its own.
struct SettingNumbers {
  std::array<SettingNumberCache, kSettingCount + 1> at{};
  SettingNumbers() = default;
  SettingNumbers(const SettingNumbers&) {}
  SettingNumbers& operator=(const SettingNumbers&) {
    at = {};
    return *this;
  }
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
  mutable SettingNumbers setting_numbers;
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
// parsed again only after the text was written.
inline double SettingAsNumber(const MessageTables& t, int n) {
  const SettingNumberCache& c = t.setting_numbers.at[static_cast<size_t>(n)];
  if (c.known && c.changes == t.settings[static_cast<size_t>(n)].value.changes()) return c.number;
  return RereadSettingNumber(t, n);
}

}  // namespace sag
