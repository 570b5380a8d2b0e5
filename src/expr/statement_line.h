// Statement lines of an item: keyword and operand, the check of one edited
// line, and the letter case a line is shown in once accepted.
#pragma once

#include <string>
#include <string_view>

#include "kb/kb_layer.h"

namespace sag {

struct ExprLayer;


// The first keyword 1..55 in table order that the line starts with, as a
// whole word. Keywords match only as the message file spells them in upper
// case.
SplitResult SplitLine(const ExprLayer& p, std::string_view line);

// Checks one line as its keyword's operand class demands. A line equal to
// item line `line_number` passes unchecked. On failure a message has been
// shown and `error_position` is the 1-based column in the line.
bool CheckLine(ExprLayer& p, std::string_view line, int line_number, int& error_position);

// The line in its stored letter case: names and strings lower case,
// function names upper case, keywords as the table spells them.
std::string NormaliseLineCase(const ExprLayer& p, std::string_view line);

}  // namespace sag
