// The expression compiler and the statement-line helpers.
#pragma once

#include <string>
#include <string_view>

namespace sag {

class Program;

inline constexpr std::string_view kIdentifierChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789";
inline constexpr std::string_view kOperatorChars = "+-*/\\^()=<>,&|@";

// Skips the characters of `stop` at the position, then takes the run up to
// the next character of `stop`; the 1-based position moves past the run.
std::string ScanToken(std::string_view text, std::string_view stop, int& position);
bool IsValidName(std::string_view text);
// Refuses a setting name (message 3) or a malformed name (message 8).
bool CheckNewName(Program& p, std::string_view text);
// 1..19 for the name of a setting, 0 otherwise.
int SettingNumber(const Program& p, std::string_view name);

}  // namespace sag
