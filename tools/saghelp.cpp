// saghelp: compiles a help source into a help file (SAGRINO.HLP or a
// knowledge base's .HYP file) and dumps a help file back into source form.
//   saghelp compile SOURCE OUT.HLP
//   saghelp dump IN.HLP
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "help/help_source.h"
#include "tool_files.h"

namespace {

// Help sources and help files are small; anything bigger is not one.
constexpr std::uintmax_t kMaxInputBytes = 16 << 20;

int Compile(const std::string& source_path, const std::string& out_path) {
  std::string text;
  std::string error;
  if (!sag::tools::ReadWholeFile(source_path, kMaxInputBytes, text, error)) {
    std::cerr << source_path << ": " << error << "\n";
    return 1;
  }
  std::string file;
  std::vector<std::string> errors;
  if (!sag::CompileHelpSource(text, file, errors)) {
    for (const std::string& e : errors) std::cerr << source_path << ": " << e << "\n";
    return 1;
  }
  if (!sag::tools::WriteWholeFile(out_path, file, error)) {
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
  std::string text;
  if (!sag::DumpHelpFile(bytes, text, error)) {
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
      "usage: saghelp compile SOURCE OUT.HLP\n"
      "       saghelp dump IN.HLP\n";
  const std::string command = argc > 1 ? argv[1] : "";
  if (argc == 2 && (command == "--help" || command == "-h")) {
    std::cout << kUsage
              << "Compiles a help source (UTF-8 text) into a help file, or writes a help\n"
                 "file back as source on standard output.\n";
    return 0;
  }
  if (argc == 2 && command == "--version") {
    std::cout << "saghelp " SAGRINO_VERSION "\n";
    return 0;
  }
  if (command == "compile" && argc == 4) return Compile(argv[2], argv[3]);
  if (command == "dump" && argc == 3) return Dump(argv[2]);
  std::cerr << kUsage;
  return 2;
}
