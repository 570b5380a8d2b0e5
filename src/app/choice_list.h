// The answer widget of questions whose answers are listed: the prompt, the
// pick list entries under it in four 20-character columns, and the one the
// user picks.
#pragma once

#include <string>
#include <string_view>

namespace sag {

class Program;

// Offers pick list entries 1..count under `prompt` at the cursor. `index`
// is 0 for a question that takes one answer (Esc is then refused unless
// setting 8 allows "??", and with setting 8 the last entry stands for "?"),
// and not 0 while a question collects several (Esc: no more answers). On
// return `index` is the number of the chosen entry, 0 when none was. The
// answer is the entry's text, "?", "??", or "" after a stop or a return to
// a save point from the question options menu.
std::string ChoiceList(Program& p, int count, std::string_view prompt, int& index);

}  // namespace sag
