// sagrino-convert: a knowledge-base source file to a compiled file and back,
// for build scripts and users, with the program's own messages.
#include <cstdio>
#include <string>
#include <vector>

#include "kb/convert.h"
#include "kb/objects.h"
#include "shell/messages.h"
#include "shell/program.h"
#include "shell/program_files.h"
#include "ui/cp437.h"
#include "ui/headless_backend.h"

namespace {

constexpr const char* kUsage =
    "Usage: sagrino-convert [--lang=en|it] [--messages=FILE] INPUT OUTPUT\n"
    "Reads a knowledge-base source file (.SAG) and writes the compiled file\n"
    "(.KBS), or reads a compiled file (.KBS) and writes its source. The message\n"
    "file (the language of the keywords) is SAGRINO.MSG beside this program or\n"
    "in ../share/sagrino (it/ in them with --lang=it) unless --messages names\n"
    "another. Exit status 0 only on success.\n";

}  // namespace

int main(int argc, char** argv) {
  std::string messages_file;
  std::string lang = "en";
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a.rfind("--messages=", 0) == 0) {
      messages_file = a.substr(11);
    } else if (a == "--lang=en" || a == "--lang=it") {
      lang = a.substr(7);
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
  // SAGRINO.MSG beside this program or in ../share/sagrino, Italian first
  // with --lang=it; or the file named.
  p.shell.language = lang == "it" ? 1 : 2;
  std::vector<std::string> places{messages_file};
  if (messages_file.empty()) places = sag::ProgramFilePlaces(p, "SAGRINO.MSG");
  p.shell.message_file = sag::FirstReadable(p, places);
  if (p.shell.message_file.empty() || !sag::LoadMessageFile(p)) {
    std::fputs("sagrino-convert: cannot read a message file; looked for:\n", stderr);
    for (std::string place : places) {
      for (char& c : place)
        if (c == '\\') c = '/';
      std::fprintf(stderr, "  %s\n", place.c_str());
    }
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
