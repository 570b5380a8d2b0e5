// The English keyword, operator and setting tables of the message file, for
// tests that compile, split or check knowledge-base lines.
#pragma once

#include <string_view>

namespace sag {

class Program;

// Fills the keyword, operator and setting tables (setting values at their
// defaults) and builds the name lookup strings.
void LoadEnglishTables(Program& p);

// The same tables, entry by entry, as the shipped english.txt writes them:
// keyword k (0..56), operator record r (1..39), setting n (1..19).
std::string_view EnglishKeyword(int k);
std::string_view EnglishOperatorName(int r);
int EnglishOperatorPrecedence(int r);
std::string_view EnglishSettingName(int n);
std::string_view EnglishSettingDefault(int n);

}  // namespace sag
