#include "help/help_viewer.h"

#include "shell/error_handler.h"
#include "shell/program.h"

namespace sag {

void Help(Program& p, std::string_view file, std::string_view) {
  // No help file ships yet: report it as the missing file it is.
  p.shell.current_file = file.empty() ? "SAGRINO.HLP" : std::string(file);
  RaiseError(p, 53);
}

}  // namespace sag
