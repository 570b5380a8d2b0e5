// Converting knowledge bases between source (SAG) and compiled (KBS) files
// without the screen: the engine of the command-line converter.
#pragma once

#include <string>
#include <vector>

namespace sag {

struct KbLayer;

// Reads `input` as a compiled file when it begins with the compiled file's
// signature, else as a source; writes `output` as a compiled file when its
// extension is KBS, else as a source (UTF-8, or code page 437). Never
// writes over the input. Host paths; every message shown on the way is
// appended to `messages` as a line to print. True only when `output` was
// written.
bool ConvertKnowledgeBase(KbLayer& p, const std::string& input, const std::string& output,
                          std::vector<std::string>& messages, bool cp437 = false);

// Reads the source file as the program does but lists every faulty item:
// "input:line: message", then the line. True when there is none.
bool CheckKnowledgeBaseSource(KbLayer& p, const std::string& input,
                              std::vector<std::string>& messages);

}  // namespace sag
