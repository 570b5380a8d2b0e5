#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace sag {
namespace {

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Upper(c);
  return out;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

bool HasWildcard(std::string_view s) {
  return s.find_first_of("*?") != std::string_view::npos;
}

bool BadName(std::string_view name) {
  return name.empty() || name.size() > kMaxFileNameLength;
}

bool DriveLetter(std::string_view s) {
  return s.size() >= 2 && s[1] == ':' &&
         ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

// Splits a DOS name into its directory part (with any drive prefix) and its
// last component.
void SplitDosName(std::string_view dos, std::string_view& dir, std::string_view& last) {
  const size_t drive = DriveLetter(dos) ? 2 : 0;
  const size_t sep = dos.find_last_of("\\/");
  if (sep == std::string_view::npos || sep < drive) {
    dir = dos.substr(0, drive);
    last = dos.substr(drive);
  } else {
    dir = dos.substr(0, sep + 1);
    last = dos.substr(sep + 1);
  }
}

// The host directory that holds `path` ("." for a bare relative name).
std::string ParentOf(const std::string& path) {
  const size_t sep = path.find_last_of('/');
  if (sep == std::string::npos) return ".";
  if (sep == 0) return "/";
  return path.substr(0, sep);
}

// "File not found" only when the directory the file would be in exists;
// otherwise the path is what is missing.
int ErrorForPath(int err, const std::string& path) {
  if (err == ENOENT) {
    struct stat st;
    if (stat(ParentOf(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return dos_error::kPathNotFound;
  }
  return DosErrorFromErrno(err);
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The entry of `dir` called `name` in any letter case: the exact spelling
// when it exists, else the first such entry in sorted order.
std::optional<std::string> FindIgnoringCase(const std::string& dir, std::string_view name) {
  struct stat st;
  const std::string exact = (dir == "/" ? "/" : dir + "/") + std::string(name);
  if (lstat(exact.c_str(), &st) == 0) return std::string(name);
  DIR* d = opendir(dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* e = readdir(d)) {
    const std::string_view entry = e->d_name;
    if (SameIgnoringCase(entry, name) && (!best || entry < *best)) best = std::string(entry);
  }
  closedir(d);
  return best;
}

bool MatchHere(std::string_view p, std::string_view n) {
  // Backtracks only to the last "*", which keeps the match linear enough for
  // directory names.
  size_t pi = 0, ni = 0, star = std::string_view::npos, resume = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || (p[pi] != '*' && Upper(p[pi]) == Upper(n[ni])))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      resume = ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ni = ++resume;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

// Writes everything from `offset` on, retrying short writes; 0 or errno.
int WriteAll(int fd, std::string_view bytes, const std::string& path, FileFaults* faults,
             size_t offset = 0) {
  while (!bytes.empty()) {
    size_t size = bytes.size();
    if (faults)
      if (const int err = faults->BeforeWrite(path, offset, size)) return err;
    // A hook cannot stop the progress: at least one byte goes out.
    const ssize_t n = write(fd, bytes.data(), std::clamp<size_t>(size, 1, bytes.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
    offset += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

FileSystem::FileSystem(std::string base_dir) : base_dir_(std::move(base_dir)) {}

int FileSystem::Refusal(std::string_view name) const {
  if (BadName(name)) return dos_error::kBadFileName;
  if (!confined_) return 0;
  const bool plain = !base_dir_.empty() && name.find_first_of("\\/:") == std::string_view::npos &&
                     name != "." && name != "..";
  return plain ? 0 : dos_error::kPermissionDenied;
}

std::string FileSystem::Resolve(std::string_view dos_name) const {
  std::string s(dos_name);
  std::replace(s.begin(), s.end(), '\\', '/');
  if (DriveLetter(s)) s.erase(0, 2);

  std::string host;   // the result so far
  std::string probe;  // the directory looked in for the next component
  if (!s.empty() && s[0] == '/') {
    probe = "/";
  } else if (base_dir_.empty()) {
    probe = ".";
  } else {
    host = base_dir_;
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    probe = host;
  }

  bool lookup = true;  // false once a component does not exist
  size_t at = 0;
  while (at <= s.size()) {
    size_t end = s.find('/', at);
    if (end == std::string::npos) end = s.size();
    const std::string_view comp = std::string_view(s).substr(at, end - at);
    at = end + 1;
    if (comp.empty()) continue;
    std::string name(comp);
    if (lookup && comp != "." && comp != "..") {
      if (auto found = FindIgnoringCase(probe, comp)) {
        name = std::move(*found);
      } else {
        lookup = false;
      }
    }
    if (host.empty()) {
      host = probe == "/" ? "/" + name : name;
    } else {
      if (host.back() != '/') host += '/';
      host += name;
    }
    probe = host;
  }
  if (host.empty()) host = probe;  // the root, the base directory or "."
  if (!s.empty() && s.back() == '/' && host.back() != '/') host += '/';
  return host;
}

std::string FileSystem::HostPath(std::string_view dos_name) const {
  if (Refusal(dos_name)) return {};
  return Resolve(dos_name);
}

FileSystem::Scan FileSystem::ScanPattern(std::string_view pattern) const {
  Scan scan;
  std::string_view dir_part, last;
  SplitDosName(pattern, dir_part, last);
  auto keep = [&](std::string_view name) {
    if (name.size() <= kMaxListedNameLength && name[0] != '.')
      scan.listed.push_back(UpperCase(name));
  };

  if (!HasWildcard(last)) {
    const std::string path = Resolve(pattern);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
      // Absence of the file is no failure; a broken path is.
      const int code = ErrorForPath(errno, path);
      if (code != dos_error::kFileNotFound) scan.error = code;
      return scan;
    }
    if (!S_ISREG(st.st_mode) || last.empty()) return scan;
    scan.any = true;
    keep(path.substr(path.find_last_of('/') + 1));
    return scan;
  }

  // "" and a bare drive ("X:") resolve to the base directory.
  const std::string dir = Resolve(dir_part);
  DIR* d = opendir(dir.c_str());
  if (!d) {
    scan.error = errno == ENOENT ? dos_error::kPathNotFound : DosErrorFromErrno(errno);
    return scan;
  }
  const std::string prefix = dir.back() == '/' ? dir : dir + "/";
  errno = 0;
  while (const dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name[0] == '.' || !MatchesWildcard(last, name)) continue;
    if (!IsRegularFile(prefix + std::string(name))) continue;
    scan.any = true;
    keep(name);
  }
  closedir(d);
  std::sort(scan.listed.begin(), scan.listed.end());
  scan.listed.erase(std::unique(scan.listed.begin(), scan.listed.end()), scan.listed.end());
  return scan;
}

bool FileSystem::FileExists(std::string_view pattern) {
  error_code_ = 0;
  if (const int refused = Refusal(pattern)) {
    error_code_ = refused;
    return false;
  }
  const Scan scan = ScanPattern(pattern);
  error_code_ = scan.error;
  return scan.any;
}

int FileSystem::CountFiles(std::string_view pattern) {
  error_code_ = 0;
  if (const int refused = Refusal(pattern)) {
    error_code_ = refused;
    return 0;
  }
  const Scan scan = ScanPattern(pattern);
  error_code_ = scan.error;
  return scan.error ? 0 : static_cast<int>(scan.listed.size());
}

std::vector<std::string> FileSystem::ListFiles(std::string_view pattern) {
  error_code_ = 0;
  if (const int refused = Refusal(pattern)) {
    error_code_ = refused;
    return {};
  }
  Scan scan = ScanPattern(pattern);
  if (scan.error) {
    error_code_ = scan.error;
    return {};
  }
  if (scan.listed.empty()) error_code_ = dos_error::kFileNotFound;
  return std::move(scan.listed);
}

void FileSystem::DeleteFile(std::string_view name) {
  error_code_ = 0;
  if (const int refused = Refusal(name)) {
    error_code_ = refused;
    return;
  }
  const std::string path = Resolve(name);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    error_code_ = ErrorForPath(errno, path);
    return;
  }
  // unlink refuses directories with EISDIR or EPERM depending on the
  // system; answer the same everywhere.
  if (S_ISDIR(st.st_mode)) {
    error_code_ = dos_error::kPathFileAccess;
    return;
  }
  if (unlink(path.c_str()) != 0) error_code_ = ErrorForPath(errno, path);
}

std::string FileSystem::ProgramPath() const {
  if (program_path_) return *program_path_;
  char buf[PATH_MAX];
  if (!realpath("/proc/self/exe", buf)) return {};
  std::string path = buf;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

int FileSystem::ReadFile(std::string_view name, std::string& bytes) const {
  if (const int refused = Refusal(name)) return refused;
  return ReadProgramFile(name, bytes);
}

int FileSystem::ReadProgramFile(std::string_view name, std::string& bytes) const {
  if (name.empty()) return dos_error::kBadFileName;
  return ReadHostFile(Resolve(name), bytes, faults_);
}

namespace {

int ReadOpened(int fd, const std::string& path, std::string& bytes, FileFaults* faults) {
  if (faults) faults->AfterOpen(path);
  struct stat st;
  if (fstat(fd, &st) != 0) return DosErrorFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return dos_error::kPathFileAccess;
  if (static_cast<size_t>(st.st_size) > kMaxReadBytes) return dos_error::kDeviceIo;
  std::string data;
  data.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    size_t size = sizeof buf;
    if (faults)
      if (const int err = faults->BeforeRead(path, data.size(), size))
        return DosErrorFromErrno(err);
    const ssize_t n = read(fd, buf, std::min(size, sizeof buf));
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno);
    }
    if (n == 0) break;
    // A file that grows while it is read is no more trusted than a big one.
    if (data.size() + static_cast<size_t>(n) > kMaxReadBytes) return dos_error::kDeviceIo;
    data.append(buf, static_cast<size_t>(n));
  }
  bytes = std::move(data);
  return 0;
}

}  // namespace

int ReadHostFile(const std::string& path, std::string& bytes, FileFaults* faults) {
  // Non-blocking, so that a named pipe cannot stall the open; only ordinary
  // files are read.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return ErrorForPath(errno, path);
  const int err = ReadOpened(fd, path, bytes, faults);
  close(fd);
  return err;
}

namespace {

// `simulated`: a DOS error that fails the write after half the data.
int ReplaceFile(std::string target, std::string_view bytes, FileFaults* faults, int simulated) {
  if (target.empty() || target.back() == '/') return dos_error::kPathFileAccess;
  mode_t mode = 0666;  // narrowed by the umask when the file is new
  bool keep_mode = false;
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    // Directories and devices are not files to replace.
    if (!S_ISREG(st.st_mode)) return dos_error::kPathFileAccess;
    // A read-only file stays as it is, though its directory would allow
    // replacing it.
    if (access(target.c_str(), W_OK) != 0) return DosErrorFromErrno(errno);
    // Write through a symbolic link rather than replacing the link.
    char real[PATH_MAX];
    if (realpath(target.c_str(), real)) target = real;
    mode = st.st_mode & 07777;
    keep_mode = true;
  }

  const std::string dir = ParentOf(target);
  // Cut, so that the temporary name stays within the system's limit.
  const std::string base = target.substr(target.find_last_of('/') + 1).substr(0, 32);
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = (dir == "/" ? "/" : dir + "/") + "." + base + "." + std::to_string(getpid()) + "-" +
           std::to_string(attempt) + ".tmp";
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && (errno != EEXIST || attempt >= 100)) return ErrorForPath(errno, temp);
  }

  auto fail = [&](int dos_code) {
    if (fd >= 0) close(fd);
    unlink(temp.c_str());
    return dos_code;
  };
  if (simulated) {
    WriteAll(fd, bytes.substr(0, bytes.size() / 2), temp, nullptr);
    return fail(simulated);
  }
  if (const int err = WriteAll(fd, bytes, temp, faults)) return fail(DosErrorFromErrno(err));
  if (keep_mode && fchmod(fd, mode) != 0) return fail(DosErrorFromErrno(errno));
  // The data must be on the disk before the old file goes; a file system
  // without fsync (EINVAL) offers nothing better than close.
  if (faults)
    if (const int err = faults->BeforeSync(temp)) return fail(DosErrorFromErrno(err));
  if (fsync(fd) != 0 && errno != EINVAL) return fail(DosErrorFromErrno(errno));
  const int closed = close(fd);
  fd = -1;
  if (closed != 0) return fail(DosErrorFromErrno(errno));
  if (faults)
    if (const int err = faults->BeforeRename(temp, target)) return fail(DosErrorFromErrno(err));
  if (rename(temp.c_str(), target.c_str()) != 0) return fail(DosErrorFromErrno(errno));
  return 0;
}

}  // namespace

int FileSystem::WriteFileReplacing(std::string_view name, std::string_view bytes) const {
  if (const int refused = Refusal(name)) return refused;
  return ReplaceFile(Resolve(name), bytes, faults_, simulated_write_error_);
}

int ReplaceHostFile(const std::string& path, std::string_view bytes, FileFaults* faults) {
  return ReplaceFile(path, bytes, faults, 0);
}

namespace {

int AppendFile(const std::string& path, std::string_view bytes, FileFaults* faults, int simulated) {
  // Non-blocking, so that a named pipe without a reader fails instead of
  // waiting for ever.
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return ErrorForPath(errno, path);
  struct stat st;
  const int stat_error = fstat(fd, &st) != 0    ? DosErrorFromErrno(errno)
                         : !S_ISREG(st.st_mode) ? dos_error::kPathFileAccess
                                                : 0;
  if (stat_error) {
    close(fd);
    return stat_error;
  }
  int err = 0;
  if (simulated) {
    WriteAll(fd, bytes.substr(0, bytes.size() / 2), path, nullptr);
    err = simulated;
  } else if (const int e = WriteAll(fd, bytes, path, faults, static_cast<size_t>(st.st_size))) {
    err = DosErrorFromErrno(e);
  }
  // Cut a partial append back so the file ends where it ended before; if
  // even that fails, the first error is still the one to report.
  [[maybe_unused]] const int cut = err ? ftruncate(fd, st.st_size) : 0;
  if (close(fd) != 0 && !err) err = DosErrorFromErrno(errno);
  return err;
}

}  // namespace

int FileSystem::AppendToFile(std::string_view name, std::string_view bytes) const {
  if (const int refused = Refusal(name)) return refused;
  return AppendFile(Resolve(name), bytes, faults_, simulated_write_error_);
}

int AppendHostFile(const std::string& path, std::string_view bytes, FileFaults* faults) {
  return AppendFile(path, bytes, faults, 0);
}

int DosErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return 0;
    case ENOENT:
      return dos_error::kFileNotFound;
    case ENOTDIR:
    case ELOOP:
      return dos_error::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return dos_error::kPermissionDenied;
    case EISDIR:
      return dos_error::kPathFileAccess;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return dos_error::kDiskFull;
    case EMFILE:
    case ENFILE:
      return dos_error::kTooManyFiles;
    case ENAMETOOLONG:
    case EILSEQ:
      return dos_error::kBadFileName;
    case EEXIST:
      return dos_error::kFileExists;
    default:
      return dos_error::kDeviceIo;
  }
}

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  if (MatchHere(pattern, name)) return true;
  // DOS reads a name without "." as having an empty extension.
  if (name.find('.') != std::string_view::npos) return false;
  if (pattern.ends_with(".*")) return MatchHere(pattern.substr(0, pattern.size() - 2), name);
  if (pattern.ends_with('.')) return MatchHere(pattern.substr(0, pattern.size() - 1), name);
  return false;
}

}  // namespace sag
