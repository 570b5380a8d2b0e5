// The line printer: running text echoed to SAGRINO.PRN in the current
// directory, opened for appending.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace sag {

class Printer {
 public:
  explicit Printer(std::string path) : path_(std::move(path)) {}
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // 0, or the error number of the failure (57 device I/O error).
  int Send(std::string_view text);
  int EndLine() { return Send("\r\n"); }

  const std::string& Path() const { return path_; }
  // Tests make the printer fail with a given error number (0 = working).
  void SimulateError(int error_number) { simulated_error_ = error_number; }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  int simulated_error_ = 0;
};

}  // namespace sag
