// The compiled knowledge-base file.
#pragma once

#include <string_view>

namespace sag {

class Program;

// Loads the tables from a compiled file; failures are reported through the
// error handler and leave what the file format rules say.
void LoadCompiledKnowledgeBase(Program& p, std::string_view file_name);

}  // namespace sag
