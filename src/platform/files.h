// File system services in DOS terms (names upper case after normalisation,
// "\" between directories, an optional drive letter) mapped onto this
// system's paths. Every failure is a DOS error number (0 = success).
#pragma once

#include <optional>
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

// Longest DOS name the platform accepts.
inline constexpr size_t kMaxFileNameLength = 64;
// Longest name ListFiles reports (name, ".", extension).
inline constexpr size_t kMaxListedNameLength = 12;
// Whole-file reads refuse anything larger: the program's files are small,
// and a stray huge file must not exhaust memory.
inline constexpr size_t kMaxReadBytes = size_t{64} << 20;

// Faults a test puts between one program and the disk. A hook answers an
// errno value to fail the operation with, or 0 to let it go on.
class FileFaults {
 public:
  virtual ~FileFaults() = default;
  // Before bytes [offset, offset + size) go to `path`; shortening `size`
  // makes a short write.
  virtual int BeforeWrite(const std::string& /*path*/, size_t /*offset*/, size_t& /*size*/) {
    return 0;
  }
  // Before written data is synced to the disk.
  virtual int BeforeSync(const std::string& /*path*/) { return 0; }
  // Before the temporary file `from` replaces `to`.
  virtual int BeforeRename(const std::string& /*from*/, const std::string& /*to*/) { return 0; }
  // After `path` was opened for reading, before anything is read: the hook
  // may cut, grow or remove the file.
  virtual void AfterOpen(const std::string& /*path*/) {}
  // Before a read of at most `size` bytes at `offset`; may shorten it.
  virtual int BeforeRead(const std::string& /*path*/, size_t /*offset*/, size_t& /*size*/) {
    return 0;
  }
};

class FileSystem {
 public:
  // Relative names resolve against `base_dir` ("" = the current directory).
  explicit FileSystem(std::string base_dir = {});

  const std::string& BaseDir() const { return base_dir_; }

  // A web session's files: only plain names (no drive, directory, "." or
  // "..") in the base directory are reached; anything else is access
  // denied. The program's own files beside it are still read.
  void ConfineToBase(bool on) { confined_ = on; }
  bool Confined() const { return confined_; }

  // The host path a DOS name stands for: "\" becomes "/", a drive letter is
  // dropped ("X:\a" absolute, "X:a" relative), and each component that
  // exists is matched without regard to letter case (an exact match first,
  // else the first in sorted order); the rest is kept as given.
  // "" when the name is empty or longer than 64 characters.
  std::string HostPath(std::string_view dos_name) const;

  // The file error flag and code of the last platform operation below.
  int ErrorCode() const { return error_code_; }
  bool ErrorFlag() const { return error_code_ != 0; }

  // Wildcards "*" and "?" in the last component match case-insensitively,
  // ordinary files only (symbolic links count as what they point to). No
  // match is not a failure here; a missing or unreadable directory sets the
  // error code and answers 0.
  bool FileExists(std::string_view pattern);
  // Counts exactly the names ListFiles would list, so a buffer sized with
  // it always fits.
  int CountFiles(std::string_view pattern);
  // Name and extension of each match (at most 12 characters, so longer
  // names and names starting with "." are left out), upper case, sorted,
  // without repeats; no match sets the error flag (file not found).
  std::vector<std::string> ListFiles(std::string_view pattern);
  // Deletes one file (no wildcards); a directory is refused.
  void DeleteFile(std::string_view name);

  // Real path of the running program, "\" between directories; "" when it
  // cannot be found. SetProgramPath overrides it ("" included).
  std::string ProgramPath() const;
  void SetProgramPath(std::string path) { program_path_ = std::move(path); }
  int DosVersion() const { return 622; }

  // Whole-file reads and writes, reporting through the return value.
  int ReadFile(std::string_view name, std::string& bytes) const;
  // For the files found beside the program (message and help files): the
  // user never typed the name, so the 64-character rule for names does not
  // apply and an install deep in the directory tree still works.
  int ReadProgramFile(std::string_view name, std::string& bytes) const;
  // Writes a temporary file beside the target and renames it over the
  // target only when everything was written: a failure never destroys the
  // previous file and leaves no temporary file behind.
  int WriteFileReplacing(std::string_view name, std::string_view bytes) const;
  // Appends to (or creates) the file; a failed append is cut back so the
  // file keeps its previous length.
  int AppendToFile(std::string_view name, std::string_view bytes) const;

  // Tests make writes fail with a given error number after part of the data
  // went out (0 = working).
  void SimulateWriteError(int error_number) { simulated_write_error_ = error_number; }
  // Tests put faults into every read and write (nullptr: none).
  void SetFaults(FileFaults* faults) { faults_ = faults; }
  FileFaults* Faults() const { return faults_; }

 private:
  // Resolves without the length check; wildcard scans resolve their
  // directory part through it.
  std::string Resolve(std::string_view dos_name) const;
  struct Scan {
    int error = 0;
    bool any = false;                 // some ordinary file matched
    std::vector<std::string> listed;  // upper case, sorted, unique, <= 12
  };
  Scan ScanPattern(std::string_view pattern) const;

  // 0, or the error number a name is refused with before the system is asked.
  int Refusal(std::string_view name) const;

  std::string base_dir_;
  bool confined_ = false;
  std::optional<std::string> program_path_;
  int error_code_ = 0;
  int simulated_write_error_ = 0;
  FileFaults* faults_ = nullptr;
};

// The whole-file operations on a host path, for the printer and the
// command-line tools; DOS error numbers as above.
int ReadHostFile(const std::string& path, std::string& bytes, FileFaults* faults = nullptr);
// Through a temporary file beside the target, synced and renamed over it:
// the target is the old file or the new one, never a part of either.
int ReplaceHostFile(const std::string& path, std::string_view bytes, FileFaults* faults = nullptr);
// A failed append is cut back to the previous length.
int AppendHostFile(const std::string& path, std::string_view bytes, FileFaults* faults = nullptr);

// The DOS error number for an errno value of this system. ENOENT gives
// "file not found"; the file layer itself tells a missing directory apart.
int DosErrorFromErrno(int err);

// DOS wildcard match, without regard to letter case: "*" any run, "?" one
// character; "NAME.*" also matches "NAME", and "NAME." only "NAME".
bool MatchesWildcard(std::string_view pattern, std::string_view name);

}  // namespace sag
