#include "ui/message_tables.h"

#include <algorithm>

namespace sag {

MessageTables::MessageTables() {
  messages.fill(std::string(kMessageWidth, ' '));
  keywords.fill(std::string(kKeywordWidth, ' '));
  keywords[0] = "";  // keyword -1
}

std::string TrimField(std::string_view field) {
  size_t end = field.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string{} : std::string(field.substr(0, end + 1));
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
  auto& v = t.settings[static_cast<size_t>(n)].value;
  std::string padded = PadField(value, v.size());
  std::copy(padded.begin(), padded.end(), v.begin());
}

std::string SettingName(const MessageTables& t, int n) {
  const auto& v = t.settings[static_cast<size_t>(n)].name;
  return TrimField(std::string_view(v.data(), v.size()));
}

}  // namespace sag

#include "ui/numbers.h"

namespace sag {
double SettingAsNumber(const MessageTables& t, int n) {
  return TextToNumber(SettingValue(t, n));
}
}  // namespace sag
