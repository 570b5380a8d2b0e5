// Whole-file reads and writes for the command-line tools, on host paths.
#pragma once

#include <cstdint>
#include <string>

namespace sag::tools {

// Reads an ordinary file of at most `limit` bytes; `error` says why not.
bool ReadWholeFile(const std::string& path, std::uintmax_t limit, std::string& bytes,
                   std::string& error);

// Writes beside the target and renames, so a failed run leaves no half file.
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string& error);

}  // namespace sag::tools
