#include "tool_files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace sag::tools {

bool ReadWholeFile(const std::string& path, std::uintmax_t limit, std::string& bytes,
                   std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = std::filesystem::exists(path, ec) ? "not an ordinary file" : "no such file";
    return false;
  }
  if (std::filesystem::file_size(path, ec) > limit || ec) {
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

}  // namespace sag::tools
