/*
 * Appends text to the printer's file; a failed append gives 57.
 */
#include "platform/printer.h"

#include "platform/files.h"

namespace sag {

int Printer::Send(std::string_view text) {
  if (simulated_error_) return simulated_error_;
  return AppendHostFile(path_, text, faults_) == 0 ? 0 : 57;
}

}  // namespace sag
