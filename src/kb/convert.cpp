#include "kb/convert.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "kb/compiled_file.h"
#include "kb/kb_layer.h"
#include "kb/name_entry.h"
#include "kb/objects.h"
#include "kb/source_file.h"
#include "platform/byte_io.h"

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

void UseDirectory(KbLayer& p, const std::string& dir) {
  const std::string program_path = p.platform.files.ProgramPath();
  p.platform.files = FileSystem(dir);
  p.platform.files.SetProgramPath(program_path);
}

// The host file a name in a directory stands for, found as the program
// finds it (letter case ignored).
std::string Resolved(KbLayer& p, const HostName& h) {
  UseDirectory(p, h.dir);
  return p.platform.files.HostPath(TypedFileName(h.name));
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  if (a == b) return true;
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

// Whether the file begins as a compiled knowledge base does.
bool HoldsCompiledFile(KbLayer& p, const HostName& in) {
  UseDirectory(p, in.dir);
  std::string bytes;
  if (p.platform.files.ReadFile(NormaliseName(p, in.name), bytes) != 0) return false;
  return bytes.size() >= 4 && GetInt32(bytes, 0) == kKbSignature;
}

// The program's messages as lines to print, each naming the input.
void Report(const std::string& input, const std::vector<std::string>& shown,
            std::vector<std::string>& messages) {
  for (const std::string& m : shown) messages.push_back(input + ": " + m);
}

// Reads the input into `p`; false after its messages.
bool ReadInput(KbLayer& p, const std::string& input, std::vector<std::string>& messages) {
  const HostName in = Split(input);
  const bool compiled = HoldsCompiledFile(p, in);
  std::vector<std::string> shown;
  std::vector<SourceFault> faults;
  p.shell.message_sink = &shown;
  p.shell.pending_error = 0;
  UseDirectory(p, in.dir);
  if (compiled) {
    LoadKnowledgeBase(p, in.name);
  } else {
    ReadNewSourceFile(p, in.name, &faults);
  }
  p.kb.work_mode = kIdle;
  p.shell.message_sink = nullptr;
  // The reading stops at the first fault; its line says more than the log.
  if (!faults.empty()) {
    const SourceFault& f = faults.front();
    messages.push_back(input + ":" + std::to_string(f.line) + ": " + f.message);
    if (!f.text.empty()) messages.push_back("    " + f.text);
    return false;
  }
  if (!shown.empty() || p.shell.pending_error != 0) {
    Report(input, shown, messages);
    return false;
  }
  return true;
}

}  // namespace

bool ConvertKnowledgeBase(KbLayer& p, const std::string& input, const std::string& output,
                          std::vector<std::string>& messages, bool cp437) {
  const HostName in = Split(input);
  const HostName out = Split(output);
  const std::string written = Resolved(p, out);
  if (SameFile(Resolved(p, in), written)) {
    messages.push_back(output + ": is the input file; it is left as it is");
    return false;
  }
  if (!ReadInput(p, input, messages)) return false;

  std::vector<std::string> shown;
  p.shell.message_sink = &shown;
  p.shell.pending_error = 0;
  UseDirectory(p, out.dir);
  if (IsCompiledName(out.name)) {
    WriteKnowledgeBaseFile(p, out.name);
  } else {
    WriteSourceFile(p, out.name, cp437);
  }
  p.shell.message_sink = nullptr;
  if (!shown.empty() || p.shell.pending_error != 0) {
    Report(output, shown, messages);
    return false;
  }
  // An existing file found in another letter case takes the name given.
  if (!written.empty() && written != output && !SameFile(written, output) &&
      std::rename(written.c_str(), output.c_str()) != 0) {
    messages.push_back(output + ": cannot rename " + written + " to it");
    return false;
  }
  return true;
}

bool CheckKnowledgeBaseSource(KbLayer& p, const std::string& input,
                              std::vector<std::string>& messages) {
  const HostName in = Split(input);
  std::vector<std::string> shown;
  std::vector<SourceFault> faults;
  p.shell.message_sink = &shown;
  p.shell.pending_error = 0;
  UseDirectory(p, in.dir);
  const bool clean = CheckSourceFile(p, in.name, faults);
  p.kb.work_mode = kIdle;
  p.shell.message_sink = nullptr;
  for (const SourceFault& f : faults) {
    messages.push_back(input + ":" + std::to_string(f.line) + ": " + f.message);
    if (!f.text.empty()) messages.push_back("    " + f.text);
  }
  // A file that could not be read at all has no faulty lines to show.
  if (faults.empty() && !clean) Report(input, shown, messages);
  return clean;
}

}  // namespace sag
