#include "expr/compiler.h"

#include "shell/messages.h"
#include "shell/program.h"

namespace sag {
namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string ScanToken(std::string_view text, std::string_view stop, int& position) {
  auto in_stop = [&](size_t i) { return stop.find(text[i]) != std::string_view::npos; };
  size_t i = position < 1 ? 0 : static_cast<size_t>(position - 1);
  while (i < text.size() && in_stop(i)) ++i;
  const size_t start = i;
  while (i < text.size() && !in_stop(i)) ++i;
  position = static_cast<int>(i) + 1;
  return std::string(text.substr(std::min(start, text.size()), i - std::min(start, text.size())));
}

bool IsValidName(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  const size_t last = text.find_last_not_of(' ');
  std::string_view name = text.substr(first, last - first + 1);
  const char c0 = Upper(name[0]);
  if (c0 < 'A' || c0 > 'Z') return false;
  for (char c : name.substr(1))
    if (kIdentifierChars.find(Upper(c)) == std::string_view::npos) return false;
  return true;
}

bool CheckNewName(Program& p, std::string_view text) {
  if (SettingNumber(p, text) > 0) {
    ShowMessage(p, 3, text);
    return false;
  }
  if (!IsValidName(text)) {
    ShowMessage(p, 8, "");
    return false;
  }
  return true;
}

int SettingNumber(const Program& p, std::string_view name) {
  std::string key = ".";
  for (size_t i = 0; i < 32; ++i) key += i < name.size() ? Lower(name[i]) : ' ';
  key += '.';
  const size_t at = p.msg.setting_names.find(key);
  if (at == std::string::npos) return 0;
  return static_cast<int>((at + 1 + 32) / 33);
}

}  // namespace sag
