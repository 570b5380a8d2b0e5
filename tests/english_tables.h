// The English keyword, operator and setting tables of the message file, for
// tests that compile, split or check knowledge-base lines.
#pragma once

namespace sag {

class Program;

// Fills the keyword, operator and setting tables (setting values at their
// defaults) and builds the name lookup strings.
void LoadEnglishTables(Program& p);

}  // namespace sag
