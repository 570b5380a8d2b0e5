/*
 * Maps DOS-style names to host paths and reads or writes whole files through streams. The file
 * operations resolve names through HostPath; reads and writes return 0 or a DOS error number and
 * leave error_code_ alone.
 */
#include "ui/files.h"

#include <cerrno>
#include <fstream>
#include <sstream>

namespace sag {

FileSystem::FileSystem(std::string base_dir) : base_dir_(std::move(base_dir)) {}

// With base_dir_ "/kb", "SUB\A.TXT" becomes "/kb/SUB/A.TXT", while "\A.TXT" becomes "/A.TXT" and
// is not joined. The empty-name test must come first, as s[0] is read below.
std::string FileSystem::HostPath(std::string_view dos_name) const {
  if (dos_name.empty() || dos_name.size() > 64) return {};
  std::string s(dos_name);
  for (char& c : s)
    if (c == '\\') c = '/';
  if (s[0] != '/' && !base_dir_.empty()) s = base_dir_ + "/" + s;
  return s;
}

bool FileSystem::FileExists(std::string_view pattern) {
  error_code_ = 0;
  std::ifstream f(HostPath(pattern));
  return f.good();
}

int FileSystem::CountFiles(std::string_view pattern) { return FileExists(pattern) ? 1 : 0; }

std::vector<std::string> FileSystem::ListFiles(std::string_view) { return {}; }

void FileSystem::DeleteFile(std::string_view) { error_code_ = 0; }

std::string FileSystem::ProgramPath() const { return program_path_; }

// When the file cannot be opened, bytes keeps its old content.
int FileSystem::ReadFile(std::string_view name, std::string& bytes) const {
  std::ifstream f(HostPath(name), std::ios::binary);
  if (!f) return dos_error::kFileNotFound;
  std::ostringstream ss;
  ss << f.rdbuf();
  bytes = ss.str();
  return 0;
}

int FileSystem::WriteFileReplacing(std::string_view name, std::string_view bytes) const {
  std::ofstream f(HostPath(name), std::ios::binary | std::ios::trunc);
  if (!f) return dos_error::kPathNotFound;
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return f ? 0 : dos_error::kDiskFull;
}

// Append mode creates a file that does not exist yet, so a failed open is reported as a path
// error.
int FileSystem::AppendToFile(std::string_view name, std::string_view bytes) const {
  std::ofstream f(HostPath(name), std::ios::binary | std::ios::app);
  if (!f) return dos_error::kPathNotFound;
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return f ? 0 : dos_error::kDiskFull;
}

int DosErrorFromErrno(int err) { return err == ENOENT ? dos_error::kFileNotFound : 57; }

}  // namespace sag
