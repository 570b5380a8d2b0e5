/*
 * Reads and writes whole files for the tools, turning each failure into a short reason that the
 * caller prints after the path. Reading checks the file's kind and size before loading it; writing
 * leaves the replacement to ReplaceHostFile and translates its code.
 */
#include "tool_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/files.h"

namespace sag::tools {

bool ReadWholeFile(const std::string& path, std::uintmax_t limit, std::string& bytes,
                   std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = std::filesystem::exists(path, ec) ? "not an ordinary file" : "no such file";
    return false;
  }
  // On failure file_size returns the largest value, so `ec` is looked at first when choosing the
  // message.
  if (std::filesystem::file_size(path, ec) > limit || ec) {
    error = ec ? ec.message() : "the file is too big";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  // Catches a file that did not open. An empty file sets the fail state on `s`, not on `in`, and
  // so reads as an empty string.
  if (!in && !in.eof()) {
    error = "the file cannot be read";
    return false;
  }
  bytes = s.str();
  return true;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string& error,
                    FileFaults* faults) {
  const int code = ReplaceHostFile(path, bytes, faults);
  switch (code) {
    case 0:
      return true;
    case dos_error::kDiskFull:
      error = "the file cannot be written: the disk is full";
      break;
    case dos_error::kPermissionDenied:
      error = "the file cannot be written: permission denied";
      break;
    case dos_error::kPathFileAccess:
      error = "the file cannot be written: not an ordinary file";
      break;
    case dos_error::kPathNotFound:
      error = "the file cannot be written: no such directory";
      break;
    default:
      error = "the file cannot be written (error " + std::to_string(code) + ")";
      break;
  }
  return false;
}

}  // namespace sag::tools
