// saghelp: compiles a help source into a help file (SAGRINO.HLP or a
// knowledge base's .HYP file) and dumps a help file back into source form.
//   saghelp compile SOURCE OUT.HLP
//   saghelp dump IN.HLP
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "help/help_source.h"

namespace {

// Help sources and help files are small; anything bigger is not one.
constexpr std::uintmax_t kMaxInputBytes = 16 << 20;

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = std::filesystem::exists(path, ec) ? "not an ordinary file" : "no such file";
    return false;
  }
  if (std::filesystem::file_size(path, ec) > kMaxInputBytes || ec) {
    error = ec ? ec.message() : "the file is too big";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  if (!in && !in.eof()) {
    error = "the file cannot be read";
    return false;
  }
  bytes = s.str();
  return true;
}

// Writes beside the target and renames, so a failed run leaves no half file.
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string& error) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::remove(temporary.c_str());
      error = "the file cannot be written";
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::remove(temporary.c_str());
    error = "the file cannot be written: " + ec.message();
    return false;
  }
  return true;
}

int Compile(const std::string& source_path, const std::string& out_path) {
  std::string text;
  std::string error;
  if (!ReadWholeFile(source_path, text, error)) {
    std::cerr << source_path << ": " << error << "\n";
    return 1;
  }
  std::string file;
  std::vector<std::string> errors;
  if (!sag::CompileHelpSource(text, file, errors)) {
    for (const std::string& e : errors) std::cerr << source_path << ": " << e << "\n";
    return 1;
  }
  if (!WriteWholeFile(out_path, file, error)) {
    std::cerr << out_path << ": " << error << "\n";
    return 1;
  }
  return 0;
}

int Dump(const std::string& path) {
  std::string bytes;
  std::string error;
  if (!ReadWholeFile(path, bytes, error)) {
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
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "compile" && argc == 4) return Compile(argv[2], argv[3]);
  if (command == "dump" && argc == 3) return Dump(argv[2]);
  std::cerr << "usage: saghelp compile SOURCE OUT.HLP\n"
               "       saghelp dump IN.HLP\n";
  return 2;
}
