// Converting knowledge bases between source (SAG) and compiled (KBS) files
// without the screen: the engine of the command-line converter.
#pragma once

#include <string>
#include <vector>

namespace sag {

class Program;

// Reads `input` (a source file, or a compiled one when its extension is KBS)
// and writes `output` in the other form. Host paths; every message shown on
// the way is appended to `messages`. True only when `output` was written.
bool ConvertKnowledgeBase(Program& p, const std::string& input, const std::string& output,
                          std::vector<std::string>& messages);

}  // namespace sag
