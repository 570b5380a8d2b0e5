// Whole-file reads and writes for the command-line tools, on host paths.
#pragma once

#include <cstdint>
#include <string>

namespace sag {
class FileFaults;
}

namespace sag::tools {

// Reads an ordinary file of at most `limit` bytes; `error` says why not.
bool ReadWholeFile(const std::string& path, std::uintmax_t limit, std::string& bytes,
                   std::string& error);

// Writes beside the target and renames, so a failed run leaves the old file
// whole and no half file; tests put faults in the way.
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string& error,
                    FileFaults* faults = nullptr);

}  // namespace sag::tools
