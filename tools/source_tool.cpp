/*
 * Carries out the compile and dump commands for any tool described by a SourceTool. RunSourceTool
 * picks the command, the input is read whole within the tool's size limit, and the tool's callback
 * converts it in memory. Output is written only after the callback succeeds, so a faulty source
 * leaves an existing output file alone. Faults go to standard error, which keeps dumped source on
 * standard output clean for redirection.
 */
#include "source_tool.h"

#include <iostream>

#include "platform/command_line.h"
#include "tool_files.h"

namespace sag::tools {
namespace {

// The whole input; false, with the reason on standard error, when it
// cannot be read.
bool ReadInput(const SourceTool& tool, const std::string& path, std::string& bytes) {
  std::string error;
  if (ReadWholeFile(path, tool.max_input_bytes, bytes, error)) return true;
  std::cerr << path << ": " << error << "\n";
  return false;
}

int Compile(const SourceTool& tool, const std::string& source_path, const std::string& out_path) {
  std::string text;
  if (!ReadInput(tool, source_path, text)) return 1;
  std::string file;
  std::vector<SourceFault> faults;
  if (!tool.compile(text, file, faults)) {
    for (const SourceFault& f : faults) {
      std::cerr << source_path;
      if (f.line > 0) std::cerr << ":" << f.line;
      std::cerr << ": " << f.message << "\n";
    }
    return 1;
  }
  std::string error;
  if (!WriteWholeFile(out_path, file, error)) {
    std::cerr << out_path << ": " << error << "\n";
    return 1;
  }
  return 0;
}

int Dump(const SourceTool& tool, const std::string& path) {
  std::string bytes;
  if (!ReadInput(tool, path, bytes)) return 1;
  std::string text;
  std::string error;
  if (!tool.dump(bytes, text, error)) {
    std::cerr << path << ": " << error << "\n";
    return 1;
  }
  std::cout << text;
  std::cout.flush();
  // After the flush the stream's state shows a failed write, such as a full disk, as status 1.
  return std::cout ? 0 : 1;
}

}  // namespace

int RunSourceTool(const SourceTool& tool, int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  // Only a lone argument can ask for help or the version.
  if (argc == 2) {
    if (const auto status = HelpOrVersion(command, tool.name, std::string(tool.usage) + tool.about))
      return *status;
  }
  if (command == "compile" && argc == 4) return Compile(tool, argv[2], argv[3]);
  if (command == "dump" && argc == 3) return Dump(tool, argv[2]);
  std::cerr << tool.usage;
  return 2;
}

}  // namespace sag::tools
