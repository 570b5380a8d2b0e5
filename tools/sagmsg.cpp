// sagmsg: compiles a message source into SAGRINO.MSG and dumps a message
// file back into source form.
//   sagmsg compile SOURCE OUT.MSG
//   sagmsg dump IN.MSG
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include "tool_files.h"
#include "ui/message_source.h"

namespace {

// Message sources and message files are small; anything bigger is not one.
constexpr std::uintmax_t kMaxInputBytes = 1 << 20;

int Compile(const std::string& source_path, const std::string& out_path) {
  std::string text;
  std::string error;
  if (!sag::tools::ReadWholeFile(source_path, kMaxInputBytes, text, error)) {
    std::cerr << source_path << ": " << error << "\n";
    return 1;
  }
  sag::MessageSource source;
  const auto errors = sag::ParseMessageSource(text, source);
  for (const sag::SourceError& e : errors)
    std::cerr << source_path << ":" << e.line << ": " << e.message << "\n";
  if (!errors.empty()) return 1;
  if (!sag::tools::WriteWholeFile(out_path, sag::CompileMessageFile(source), error)) {
    std::cerr << out_path << ": " << error << "\n";
    return 1;
  }
  return 0;
}

int Dump(const std::string& path) {
  std::string bytes;
  std::string error;
  if (!sag::tools::ReadWholeFile(path, kMaxInputBytes, bytes, error)) {
    std::cerr << path << ": " << error << "\n";
    return 1;
  }
  sag::MessageSource source;
  error = sag::ReadMessageFile(bytes, source);
  std::string text;
  if (error.empty()) text = sag::DumpMessageSource(source, error);
  if (!error.empty()) {
    std::cerr << path << ": " << error << "\n";
    return 1;
  }
  std::cout << text;
  std::cout.flush();
  return std::cout ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: sagmsg compile SOURCE OUT.MSG\n"
      "       sagmsg dump IN.MSG\n";
  const std::string command = argc > 1 ? argv[1] : "";
  if (argc == 2 && (command == "--help" || command == "-h")) {
    std::cout << kUsage
              << "Compiles a message source (UTF-8 text) into a message file, or writes a\n"
                 "message file back as source on standard output.\n";
    return 0;
  }
  if (argc == 2 && command == "--version") {
    std::cout << "sagmsg " SAGRINO_VERSION "\n";
    return 0;
  }
  if (command == "compile" && argc == 4) return Compile(argv[2], argv[3]);
  if (command == "dump" && argc == 3) return Dump(argv[2]);
  std::cerr << kUsage;
  return 2;
}
