#include "kb/convert.h"

#include <cctype>
#include <cstdio>

#include "kb/compiled_file.h"
#include "kb/source_file.h"
#include "shell/program.h"

namespace sag {
namespace {

struct HostName {
  std::string dir;   // "" = the current directory
  std::string name;  // the file's own name, as a DOS name
};

// The program's file names are short DOS names: work from the file's own
// directory so a deep path still fits.
HostName Split(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {"", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool IsCompiledName(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext == "KBS";
}

void UseDirectory(Program& p, const std::string& dir) {
  const std::string program_path = p.platform.files.ProgramPath();
  p.platform.files = FileSystem(dir);
  p.platform.files.SetProgramPath(program_path);
}

}  // namespace

bool ConvertKnowledgeBase(Program& p, const std::string& input, const std::string& output,
                          std::vector<std::string>& messages) {
  p.shell.message_sink = &messages;
  const size_t before = messages.size();
  const HostName in = Split(input);
  const HostName out = Split(output);
  const bool from_compiled = IsCompiledName(in.name);

  UseDirectory(p, in.dir);
  if (from_compiled) {
    LoadKnowledgeBase(p, in.name);
  } else {
    ReadNewSourceFile(p, in.name);
  }
  p.kb.work_mode = kIdle;
  const bool read_ok = messages.size() == before && p.shell.pending_error == 0;
  if (!read_ok) {
    p.shell.message_sink = nullptr;
    return false;
  }

  UseDirectory(p, out.dir);
  if (from_compiled) {
    WriteSourceFile(p, out.name);
  } else {
    WriteKnowledgeBaseFile(p, out.name);
  }
  p.shell.message_sink = nullptr;
  if (messages.size() != before || p.shell.pending_error != 0) return false;
  // Inside the program new names are upper case; a build script wants the
  // file it named.
  const std::string written = p.platform.files.HostPath(out.name);
  if (written != output && std::rename(written.c_str(), output.c_str()) != 0) {
    messages.push_back("cannot rename " + written + " to " + output);
    return false;
  }
  return true;
}

}  // namespace sag
