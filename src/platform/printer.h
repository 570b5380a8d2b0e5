// The line printer: running text echoed to SAGRINO.PRN in the current
// directory, appended piece by piece.
#pragma once

#include <string>
#include <string_view>

namespace sag {

class FileFaults;

class Printer {
 public:
  explicit Printer(std::string path) : path_(std::move(path)) {}
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // 0, or the error number of the failure (57 device I/O error). A failed
  // piece leaves nothing of itself in the file.
  int Send(std::string_view text);
  int EndLine() { return Send("\r\n"); }

  const std::string& Path() const { return path_; }
  // Tests make the printer fail with a given error number (0 = working).
  void SimulateError(int error_number) { simulated_error_ = error_number; }
  void SetFaults(FileFaults* faults) { faults_ = faults; }

 private:
  std::string path_;
  int simulated_error_ = 0;
  FileFaults* faults_ = nullptr;
};

}  // namespace sag
