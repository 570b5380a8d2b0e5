// Start-up, the command line, the main loop with its prompt, the top menu.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sag {

class Program;

// The command-line tail from the program's arguments: options ("/" letters
// "=") are kept as typed, paths get "\" for "/", all joined with blanks.
std::string CommandTail(const std::vector<std::string>& args);

// Reads options and the knowledge-base file name from the tail; a bad tail
// ends the program with message 161.
void ReadCommandLine(Program& p, std::string tail);

// The whole run: start-up steps, then the main loop until the program ends.
// Returns the exit status.
int RunProgram(Program& p, std::string_view tail);
// What follows loading the message file and reading the command line: the
// tables at their capacities, an empty knowledge base, the engine, the
// screen with a clear work area.
void StartProgram(Program& p);

void MainLoop(Program& p);
void TopMenu(Program& p);

}  // namespace sag
