// Texts with escape codes: "^*" name, "^@" display name, "^?" value, "^<"
// and "^>" words for false and true, "^#" certainty, "^" percentage.
#pragma once

#include <string>
#include <string_view>

namespace sag {

struct ExprLayer;

std::string ExpandText(ExprLayer& p, int object, std::string_view certainty, std::string_view value,
                       std::string_view text);
// Prints the expanded text once per value of the object (once when the
// expansions agree). A text ending in ";" leaves the line open.
void ShowObjectText(ExprLayer& p, int object, std::string_view text);
// A value as the user sees it; `logical` shows " 0" and " 1" as words.
std::string ValueDisplayText(const ExprLayer& p, std::string_view value, bool logical);

}  // namespace sag
