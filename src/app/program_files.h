// Where the program finds its own message and help files: beside its real
// path, then in ../share/sagrino from its directory (an installed program);
// in Italian the it/ directory of each place comes first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sag {

class Program;

// The program's own file name with another extension: sagrino.MSG for the
// program /usr/bin/sagrino and "MSG".
std::string OwnFileName(const Program& p, std::string_view extension);

// The places for the file `name`, in the order they are tried, in the
// program's own file notation ("\" between directories).
std::vector<std::string> ProgramFilePlaces(const Program& p, std::string_view name);

// The first of `places` that can be read, or "".
std::string FirstReadable(const Program& p, const std::vector<std::string>& places);

// Chooses the message and help files for the language in force, unless a
// message file was named. False when no message file can be read; the places
// tried are then in p.shell.message_places.
bool FindProgramFiles(Program& p);

}  // namespace sag
