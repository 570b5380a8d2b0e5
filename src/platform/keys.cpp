/*
 * Translates between raw key strings and the text notation of key scripts. One table of names
 * serves both directions: KeyFromName searches it by name, KeyName by key, and each falls back to
 * rules for control letters and byte lists. KeyScriptText cuts a run of raw keys into single keys
 * and writes each through KeyName, while ParseKeyScript reads the notation back through
 * KeyFromName and code page 437. The table is built on first use and not changed afterwards.
 */
#include "platform/keys.h"

#include <cctype>
#include <utility>
#include <vector>

#include "platform/cp437.h"

namespace sag {
namespace {

struct NamedKey {
  std::string name;
  std::string key;
};

// Order matters for keys with two names: KeyName takes the first match, so "\x08" is written as
// Backspace, while Bksp is only understood on input.
const std::vector<NamedKey>& NamedKeys() {
  static const std::vector<NamedKey> table = [] {
    std::vector<NamedKey> t = {
        {"Enter", key::Enter},
        {"Esc", key::Esc},
        {"Backspace", key::Backspace},
        {"Bksp", key::Backspace},
        {"Tab", key::Tab},
        {"Space", " "},
        {"Home", key::Home},
        {"Up", key::Up},
        {"PgUp", key::PgUp},
        {"Left", key::Left},
        {"Right", key::Right},
        {"End", key::End},
        {"Down", key::Down},
        {"PgDn", key::PgDn},
        {"Ins", key::Ins},
        {"Del", key::Del},
        {"Ctrl-Left", key::CtrlLeft},
        {"Ctrl-Right", key::CtrlRight},
        {"Ctrl-End", key::CtrlEnd},
        {"Ctrl-PgDn", key::CtrlPgDn},
        {"Ctrl-Home", key::CtrlHome},
        {"Ctrl-PgUp", key::CtrlPgUp},
    };
    for (int n = 1; n <= 10; ++n) {
      const std::string f = "F" + std::to_string(n);
      t.push_back({f, FunctionKey(n)});
      t.push_back({"Shift-" + f, ShiftFunctionKey(n)});
      t.push_back({"Ctrl-" + f, CtrlFunctionKey(n)});
      t.push_back({"Alt-" + f, AltFunctionKey(n)});
    }
    return t;
  }();
  return table;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

std::optional<std::string> KeyFromName(std::string_view name) {
  for (const NamedKey& k : NamedKeys())
    if (SameName(name, k.name)) return k.key;
  // Ctrl-A .. Ctrl-Z
  if (name.size() == 6 && SameName(name.substr(0, 5), "Ctrl-") &&
      std::isalpha(static_cast<unsigned char>(name[5]))) {
    // Upper case letters start at 65, so "Ctrl-c" gives 67 - 64 = 3.
    return std::string(1,
                       static_cast<char>(std::toupper(static_cast<unsigned char>(name[5])) - 64));
  }
  // Byte notation for anything else: {#0,72} or {#200}.
  if (!name.empty() && name[0] == '#') {
    std::string out;
    // -1 means no digit seen yet, so "#", "#1,,2" and a trailing comma are refused.
    int value = -1;
    // Runs one step past the end so that the last number is stored as if a comma followed: "#0,72"
    // gives the bytes 0 and 72.
    for (size_t i = 1; i <= name.size(); ++i) {
      if (i == name.size() || name[i] == ',') {
        if (value < 0 || value > 255) return std::nullopt;
        out += static_cast<char>(value);
        value = -1;
      } else if (std::isdigit(static_cast<unsigned char>(name[i]))) {
        value = (value < 0 ? 0 : value * 10) + (name[i] - '0');
        // Checked at each digit, so a long run of digits cannot overflow the int.
        if (value > 255) return std::nullopt;
      } else {
        return std::nullopt;
      }
    }
    return out;
  }
  return std::nullopt;
}

std::string KeyName(std::string_view k) {
  // Space is left out here so that it stands for itself in scripts; "{Space}" is still read.
  for (const NamedKey& n : NamedKeys())
    if (k == n.key && k != " ") return n.name;
  if (k.size() == 1) {
    auto c = static_cast<unsigned char>(k[0]);
    // Enter, Tab and Backspace also lie in this range but were named by the table above; 25
    // becomes Ctrl-Y.
    if (c >= 1 && c <= 26) return std::string("Ctrl-") + static_cast<char>('A' + c - 1);
    // 127 shows as a glyph, but no typed character stands for it.
    if (c >= 32 && c != 127) return Cp437ToUtf8(k);
  }
  std::string out = "#";
  for (size_t i = 0; i < k.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(static_cast<unsigned char>(k[i]));
  }
  return out;
}

std::string KeyScriptText(std::string_view keys) {
  std::string out;
  for (size_t i = 0; i < keys.size();) {
    // A zero byte takes the next byte with it; as the last byte it is a key of its own, written
    // {#0}.
    const size_t len = keys[i] == '\0' && i + 1 < keys.size() ? 2 : 1;
    const std::string_view k = keys.substr(i, len);
    const std::string name = KeyName(k);
    if (k == "{") {
      out += "{{";
    } else if (k.size() == 1 && static_cast<unsigned char>(k[0]) >= 32 && name != "#127") {
      out += name;
    } else {
      out += "{" + name + "}";
    }
    i += len;
  }
  return out;
}

std::optional<std::string> ParseKeyScript(std::string_view script, size_t* error_at) {
  std::string out;
  size_t i = 0;
  while (i < script.size()) {
    char c = script[i];
    if (c == '\n' || c == '\r') {
      ++i;
    } else if (c == '{') {
      // Tested before looking for a closing brace, or "{{" would be taken as the start of a name.
      if (i + 1 < script.size() && script[i + 1] == '{') {
        out += '{';
        i += 2;
        continue;
      }
      // Without a closing brace k stays empty, so the error offset is that of the opening brace.
      size_t close = script.find('}', i + 1);
      std::optional<std::string> k;
      if (close != std::string_view::npos) k = KeyFromName(script.substr(i + 1, close - i - 1));
      if (!k) {
        if (error_at) *error_at = i;
        return std::nullopt;
      }
      out += *k;
      i = close + 1;
    } else {
      // Decoding moves i past the character, so its start is kept for the error offset.
      size_t start = i;
      char32_t ch = DecodeUtf8(script, i);
      // The glyph of 127, as earlier scripts printed that key.
      int b = ch == 0x2302 ? 127 : UnicodeToCp437(ch);
      if (b < 0) {
        if (error_at) *error_at = start;
        return std::nullopt;
      }
      out += static_cast<char>(b);
    }
  }
  return out;
}

}  // namespace sag
