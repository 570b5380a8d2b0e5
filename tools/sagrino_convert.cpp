// sagrino-convert: a knowledge-base source file to a compiled file and back,
// for build scripts and users, with the program's own messages.
#include <cstdio>
#include <string>
#include <vector>

#include "kb/convert.h"
#include "kb/objects.h"
#include "shell/messages.h"
#include "shell/program.h"
#include "ui/cp437.h"
#include "ui/headless_backend.h"

namespace {

constexpr const char* kUsage =
    "Usage: sagrino-convert [--messages=FILE] INPUT OUTPUT\n"
    "Reads a knowledge-base source file (.SAG) and writes the compiled file\n"
    "(.KBS), or reads a compiled file (.KBS) and writes its source. The message\n"
    "file (the language of the keywords) is SAGRINO.MSG beside this program\n"
    "unless --messages names another. Exit status 0 only on success.\n";

}  // namespace

int main(int argc, char** argv) {
  std::string messages_file;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a.rfind("--messages=", 0) == 0) {
      messages_file = a.substr(11);
    } else if (a.rfind("--", 0) == 0) {
      std::fprintf(stderr, "sagrino-convert: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  sag::HeadlessBackend backend;
  sag::Platform platform(backend);
  sag::Program p(platform);
  // The message file is found from the program path: point it at the file.
  std::string msg_path = messages_file;
  if (msg_path.empty()) {
    const std::string self = p.platform.files.ProgramPath();
    msg_path = self.substr(0, self.find_last_of("\\/") + 1) + "SAGRINO.MSG";
  }
  const size_t dot = msg_path.find_last_of('.');
  const size_t slash = msg_path.find_last_of("\\/");
  p.platform.files.SetProgramPath(
      dot != std::string::npos && (slash == std::string::npos || dot > slash)
          ? msg_path.substr(0, dot)
          : msg_path);
  if (!sag::LoadMessageFile(p)) {
    std::fprintf(stderr, "sagrino-convert: cannot read the message file %s\n", msg_path.c_str());
    return 2;
  }
  sag::BuildLookupStrings(p);
  p.kb.Allocate(p.kb.cap);
  sag::ClearKnowledgeBase(p.kb, p.msg);
  sag::SetUpScreen(p);
  sag::SelectRegion(p, sag::kWorkArea);

  std::vector<std::string> messages;
  bool ok = false;
  try {
    ok = sag::ConvertKnowledgeBase(p, files[0], files[1], messages);
  } catch (const sag::ProgramExit& e) {
    messages.push_back(e.message);
  }
  for (const std::string& m : messages)
    std::fprintf(stderr, "%s: %s\n", files[0].c_str(), sag::Cp437ToUtf8(m).c_str());
  return ok ? 0 : 1;
}
