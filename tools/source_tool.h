// The command line of a compiler between a readable source and a binary
// file (sagmsg, saghelp):
//   NAME compile SOURCE OUT
//   NAME dump IN          (the source on standard output)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sag::tools {

struct SourceFault {
  int line = 0;  // 0: not tied to a line
  std::string message;
};

struct SourceTool {
  const char* name;
  const char* usage;               // the two command lines, as a wrong command shows them
  const char* about;               // what --help adds below them
  std::uintmax_t max_input_bytes;  // inputs are small; anything bigger is not one
  // The source text to the file's bytes; false with the faults found.
  bool (*compile)(const std::string& text, std::string& file, std::vector<SourceFault>& faults);
  // The file's bytes to source text; false with what is wrong.
  bool (*dump)(const std::string& bytes, std::string& text, std::string& error);
};

// Runs the command; the exit status: 0 done, 1 failed, 2 a wrong command.
int RunSourceTool(const SourceTool& tool, int argc, char** argv);

}  // namespace sag::tools
