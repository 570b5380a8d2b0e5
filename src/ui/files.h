// File system services in DOS terms (names upper case after normalisation,
// "\" between directories, an optional drive letter) mapped onto this
// system's paths. Every failure is a DOS error number (0 = success).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sag {

// DOS error numbers the platform reports.
namespace dos_error {
inline constexpr int kDeviceTimeout = 24;
inline constexpr int kOutOfPaper = 27;
inline constexpr int kBadFileNameOrNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIo = 57;
inline constexpr int kFileExists = 58;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace dos_error

class FileSystem {
 public:
  // Relative names resolve against `base_dir` ("" = the current directory).
  explicit FileSystem(std::string base_dir = {});

  const std::string& BaseDir() const { return base_dir_; }

  // The host path a DOS name stands for: "\" becomes "/", a drive letter is
  // dropped ("X:\a" absolute, "X:a" relative), and each component that
  // exists is matched without regard to letter case; the rest is kept as
  // given. "" when the name is empty or longer than 64 characters.
  std::string HostPath(std::string_view dos_name) const;

  // The file error flag and code of the last platform operation below.
  int ErrorCode() const { return error_code_; }
  bool ErrorFlag() const { return error_code_ != 0; }

  // Wildcards "*" and "?" match case-insensitively, ordinary files only.
  bool FileExists(std::string_view pattern);
  int CountFiles(std::string_view pattern);
  // Name and extension of each match (at most 12 characters), upper case,
  // sorted; no match sets the error flag (file not found).
  std::vector<std::string> ListFiles(std::string_view pattern);
  void DeleteFile(std::string_view name);

  // Real path of the running program, "\" between directories.
  std::string ProgramPath() const;
  void SetProgramPath(std::string path) { program_path_ = std::move(path); }
  int DosVersion() const { return 622; }

  // Whole-file reads and writes, reporting through the return value.
  int ReadFile(std::string_view name, std::string& bytes) const;
  // Writes a temporary file beside the target and renames it over the
  // target only when everything was written: a failure never destroys the
  // previous file.
  int WriteFileReplacing(std::string_view name, std::string_view bytes) const;
  int AppendToFile(std::string_view name, std::string_view bytes) const;

 private:
  std::string base_dir_;
  std::string program_path_;
  int error_code_ = 0;
};

// The DOS error number for an errno value of this system.
int DosErrorFromErrno(int err);

}  // namespace sag
