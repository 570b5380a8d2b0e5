// Keys are strings: one character for an ordinary key, or the character 0
// followed by the scan code for an extended key. Every Part compares keys
// against these constants.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sag {

inline std::string ExtendedKey(int scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}

namespace key {
inline const std::string Enter = "\r";
inline const std::string Esc = "\x1b";
inline const std::string Backspace = "\x08";
inline const std::string Tab = "\t";
inline const std::string CtrlA = "\x01";
inline const std::string CtrlC = "\x03";
inline const std::string CtrlD = "\x04";
inline const std::string CtrlE = "\x05";
inline const std::string CtrlF = "\x06";
inline const std::string CtrlG = "\x07";
inline const std::string CtrlR = "\x12";
inline const std::string CtrlS = "\x13";
inline const std::string CtrlT = "\x14";
inline const std::string CtrlU = "\x15";
inline const std::string CtrlV = "\x16";
inline const std::string CtrlX = "\x18";
inline const std::string CtrlY = "\x19";
inline const std::string CtrlZ = "\x1a";
inline const std::string F1 = ExtendedKey(59);
inline const std::string F2 = ExtendedKey(60);
inline const std::string F3 = ExtendedKey(61);
inline const std::string F4 = ExtendedKey(62);
inline const std::string F5 = ExtendedKey(63);
inline const std::string F6 = ExtendedKey(64);
inline const std::string F7 = ExtendedKey(65);
inline const std::string F8 = ExtendedKey(66);
inline const std::string F9 = ExtendedKey(67);
inline const std::string F10 = ExtendedKey(68);
inline const std::string ShiftF1 = ExtendedKey(84);
inline const std::string AltF1 = ExtendedKey(104);
inline const std::string Home = ExtendedKey(71);
inline const std::string Up = ExtendedKey(72);
inline const std::string PgUp = ExtendedKey(73);
inline const std::string Left = ExtendedKey(75);
inline const std::string Right = ExtendedKey(77);
inline const std::string End = ExtendedKey(79);
inline const std::string Down = ExtendedKey(80);
inline const std::string PgDn = ExtendedKey(81);
inline const std::string Ins = ExtendedKey(82);
inline const std::string Del = ExtendedKey(83);
inline const std::string CtrlLeft = ExtendedKey(115);
inline const std::string CtrlRight = ExtendedKey(116);
inline const std::string CtrlEnd = ExtendedKey(117);
inline const std::string CtrlPgDn = ExtendedKey(118);
inline const std::string CtrlHome = ExtendedKey(119);
inline const std::string CtrlPgUp = ExtendedKey(132);
}  // namespace key

// Scan codes of the function-key families: F1..F10 59..68, Shift 84..93,
// Ctrl 94..103, Alt 104..113.
inline std::string FunctionKey(int n) {
  return ExtendedKey(58 + n);
}
inline std::string ShiftFunctionKey(int n) {
  return ExtendedKey(83 + n);
}
inline std::string CtrlFunctionKey(int n) {
  return ExtendedKey(93 + n);
}
inline std::string AltFunctionKey(int n) {
  return ExtendedKey(103 + n);
}

// Readable key names, as the key scripts write them between braces:
// "Enter", "F3", "Shift-F1", "Ctrl-Left", "Ctrl-Y" ...
std::optional<std::string> KeyFromName(std::string_view name);
// The name of a key for scripts and messages; printable keys are themselves.
std::string KeyName(std::string_view key);

// Raw keys in the key-script notation; ParseKeyScript gives them back.
std::string KeyScriptText(std::string_view keys);

// Parses the key-script notation: literal UTF-8 text (turned into code page
// 437), {Name} for a named key, {{ for a literal brace, and line breaks
// ignored so scripts can be laid out on several lines. Unknown names give
// std::nullopt and their offset in `error_at`.
std::optional<std::string> ParseKeyScript(std::string_view script, size_t* error_at = nullptr);

}  // namespace sag
