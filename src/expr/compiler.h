// The expression compiler: source text to the postfix code of opcodes.h.
#pragma once

#include <string>
#include <string_view>

namespace sag {

struct ExprLayer;

inline constexpr std::string_view kIdentifierChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789";
inline constexpr std::string_view kOperatorChars = "+-*/\\^()=<>,&|@";

// Operator table records by role.
inline constexpr int kFirstOperatorRecord = 1;
inline constexpr int kLastOperatorRecord = 16;
inline constexpr int kFirstFunctionRecord = 17;
inline constexpr int kLastFunctionRecord = 37;
inline constexpr int kNegateRecord = 38;
inline constexpr int kBracketRecord = 39;
// Entries above the outer level of the operator stack.
inline constexpr int kOperatorStackDepth = 40;

// Skips the characters of `stop` at the position, then takes the run up to
// the next character of `stop`; the 1-based position moves past the run.
std::string ScanToken(std::string_view text, std::string_view stop, int& position);
bool IsValidName(std::string_view text);
// Refuses a setting name (message 3) or a malformed name (message 8).
bool CheckNewName(ExprLayer& p, std::string_view text);
// 1..19 for the name of a setting, 0 otherwise.
int SettingNumber(const ExprLayer& p, std::string_view name);
// Operator record 17..37 of a function name (first 10 characters count);
// 0 after message 13.
int FindFunction(ExprLayer& p, std::string_view name);
// Operator record 1..16 of an operator token; 0 after message 17.
int FindOperator(ExprLayer& p, std::string_view token);

// The compiled code of `source`, or "" after a message, with
// `error_position` at the offending token (1-based; 1 when the code is too
// long). With `create` object names are referenced (and created when new);
// without, an unknown name compiles to record 0. `outer_name` is the
// keyword the expression belongs to, named when it holds a stray comma.
std::string CompileExpression(ExprLayer& p, std::string_view source, bool create, int& error_position,
                              std::string_view outer_name);

}  // namespace sag
