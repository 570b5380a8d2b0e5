// Everything the program touches outside itself: the screen grid and the
// backend that shows it, the keyboard, the files, the printer.
#pragma once

#include <string>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "platform/transcript.h"

namespace sag {

struct Platform {
  explicit Platform(Backend& b, std::string base_dir = {})
      : backend(&b),
        files(base_dir),
        printer((base_dir.empty() ? "" : base_dir + "/") + "SAGRINO.PRN") {}

  // Tests put faults into every file operation of this program.
  void SetFileFaults(FileFaults* faults) {
    files.SetFaults(faults);
    printer.SetFaults(faults);
  }

  Console console;
  Backend* backend;
  FileSystem files;
  Printer printer;
  // Keys handed to the next external command (at most 15).
  std::string stuffed_keys;
  // When set, the work area's running text is also recorded here.
  Transcript* transcript = nullptr;
};

}  // namespace sag
