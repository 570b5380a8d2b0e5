#include "kb/compiled_file.h"

#include "shell/error_handler.h"
#include "shell/messages.h"
#include "shell/program.h"

namespace sag {

void LoadCompiledKnowledgeBase(Program& p, std::string_view file_name) {
  p.shell.current_file = std::string(file_name);
  if (!p.platform.files.FileExists(file_name)) {
    RaiseError(p, 53);
    return;
  }
  // The reader of the compiled format is not there yet: say the file is not
  // one this program can read rather than pretend it was loaded.
  ShowMessage(p, 38, file_name);
}

}  // namespace sag
