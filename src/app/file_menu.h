// The File menu: everything that moves a knowledge base between memory and
// disk, guarded against losing unsaved changes.
#pragma once

#include <string_view>

namespace sag {

class Program;

// Asks for the entry and runs it. The quit entry ends the run by throwing
// ProgramExit with status 0.
void FileMenu(Program& p);

// Guards an operation that would drop the knowledge base in memory: -1 to
// cancel it, 0 to go on. Asks only when there are objects and unsaved
// changes; choosing to save first goes on only when the save succeeded.
int UnsavedChangesPrompt(Program& p);

// The file named at start-up: a source file (extension SAG, or text that
// is no compiled file) is read as File, Read does; anything else is loaded
// as a compiled knowledge base.
void LoadStartFile(Program& p, std::string_view name);

}  // namespace sag
