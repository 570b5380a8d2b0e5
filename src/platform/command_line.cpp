/*
 * Answers the options the programs share: HelpOrVersion returns an exit status once it has written
 * its text and nullopt for any other argument, which tells the caller to go on, while
 * UnknownOption writes its complaint and returns 2.
 */
#include "platform/command_line.h"

#include <cstdio>
#include <string>

namespace sag {
namespace {

void Write(std::FILE* to, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), to);
}

}  // namespace

std::optional<int> HelpOrVersion(std::string_view arg, std::string_view program,
                                 std::string_view help) {
  if (arg == "--help" || arg == "-h") {
    Write(stdout, std::string(help));
    return 0;
  }
  if (arg == "--version") {
    Write(stdout, std::string(program) + " " SAGRINO_VERSION "\n");
    return 0;
  }
  return std::nullopt;
}

int UnknownOption(std::string_view program, std::string_view arg, std::string_view usage) {
  Write(stderr,
        std::string(program) + ": unknown option " + std::string(arg) + "\n" + std::string(usage));
  return 2;
}

}  // namespace sag
