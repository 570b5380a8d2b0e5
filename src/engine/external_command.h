// External commands: the screen handed over to a command or a shell of its
// own, the queued keys as its first input, and the program's screen back.
#pragma once

#include <string>
#include <string_view>

namespace sag {

struct EngineLayer;

// Runs command through the command interpreter; "COMMAND.COM" (in any case)
// starts an interactive shell. "" asks for the command first.
void RunExternal(EngineLayer& p, std::string_view command);

// The question RunExternal("") asks: the command to run, "" for none.
std::string AskExternalCommand(EngineLayer& p);

}  // namespace sag
