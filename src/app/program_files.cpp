/*
 * Settles which message and help files a run uses. FindProgramFiles builds candidate paths from
 * the program's own path and the language, takes the first that can be read and leaves the outcome
 * in p.shell. The language and a message file named by the user must therefore be set before it is
 * called.
 */
#include "app/program_files.h"

#include "app/program.h"

namespace sag {
namespace {

// Keeps the final separator, so a name can be appended directly; a path without one gives "".
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

std::string OwnFileName(const Program& p, std::string_view extension) {
  const std::string path = p.platform.files.ProgramPath();
  if (path.empty()) return "SAGRINO." + std::string(extension);
  // The extension starts at the first "." of the program's own name, so a
  // directory such as ".local" leaves it alone.
  const std::string name = path.substr(DirectoryOf(path).size());
  return name.substr(0, name.find('.')) + "." + std::string(extension);
}

std::vector<std::string> ProgramFilePlaces(const Program& p, std::string_view name) {
  const std::string path = p.platform.files.ProgramPath();
  if (path.empty()) return {std::string(name)};  // the current directory
  const std::string dir = DirectoryOf(path);
  const std::string up = dir.size() >= 2 ? DirectoryOf(dir.substr(0, dir.size() - 1)) : "";
  const std::string share = up.empty() ? "" : up + "share\\sagrino\\";

  std::vector<std::string> dirs;
  if (p.shell.language == 1) {
    dirs.push_back(dir + "it\\");
    if (!share.empty()) dirs.push_back(share + "it\\");
  }
  dirs.push_back(dir);
  if (!share.empty()) dirs.push_back(share);
  std::vector<std::string> places;
  for (const std::string& d : dirs) places.push_back(d + std::string(name));
  return places;
}

std::string FirstReadable(const Program& p, const std::vector<std::string>& places) {
  // Only the success of the read matters; the contents are discarded.
  std::string bytes;
  for (const std::string& place : places)
    if (p.platform.files.ReadProgramFile(place, bytes) == 0) return place;
  return {};
}

bool FindProgramFiles(Program& p) {
  // A named file is the only candidate, with no fallback. The list is a copy, since message_file
  // is overwritten next.
  const std::vector<std::string> tried = p.shell.message_file.empty()
                                             ? ProgramFilePlaces(p, OwnFileName(p, "MSG"))
                                             : std::vector<std::string>{p.shell.message_file};
  p.shell.message_file = FirstReadable(p, tried);
  if (p.shell.message_file.empty()) {
    p.shell.message_places = tried;
    return false;
  }
  const std::vector<std::string> help = ProgramFilePlaces(p, OwnFileName(p, "HLP"));
  p.shell.help_file = FirstReadable(p, help);
  // Without a help file F1 names the first place in its message.
  if (p.shell.help_file.empty()) p.shell.help_file = help.front();
  return true;
}

}  // namespace sag
