#include "platform/printer.h"

namespace sag {

Printer::~Printer() {
  if (file_) std::fclose(file_);
}

int Printer::Send(std::string_view text) {
  if (simulated_error_) return simulated_error_;
  if (!file_) file_ = std::fopen(path_.c_str(), "ab");
  if (!file_) return 57;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0) {
    std::fclose(file_);
    file_ = nullptr;
    return 57;
  }
  return 0;
}

}  // namespace sag
