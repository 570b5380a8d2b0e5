// The options every program and tool of the system takes, written the same
// way by all of them.
#pragma once

#include <optional>
#include <string_view>

namespace sag {

// -h and --help write `help`, --version the program's name and version, both
// on standard output; the exit status (0) when `arg` is one of them.
std::optional<int> HelpOrVersion(std::string_view arg, std::string_view program,
                                 std::string_view help);

// An option the program does not know: a line naming it, then `usage`, on
// standard error; the exit status of a wrong command (2).
int UnknownOption(std::string_view program, std::string_view arg, std::string_view usage);

}  // namespace sag
