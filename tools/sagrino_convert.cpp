// sagrino-convert: a knowledge-base source file to a compiled file and back,
// for build scripts and users, with the program's own messages.
#include <cstdio>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/program_files.h"
#include "kb/convert.h"
#include "kb/objects.h"
#include "platform/command_line.h"
#include "platform/cp437.h"
#include "platform/headless_backend.h"
#include "ui/messages.h"

namespace {

constexpr const char* kUsage =
    "Usage: sagrino-convert [--lang=en|it] [--messages=FILE] [--cp437] INPUT OUTPUT\n"
    "       sagrino-convert [--lang=en|it] [--messages=FILE] --check INPUT\n"
    "Reads INPUT, a compiled knowledge base (.KBS) or a source file, and writes\n"
    "OUTPUT: a compiled file when its extension is KBS, a source file otherwise\n"
    "(UTF-8; --cp437 writes code page 437 for older systems). OUTPUT is never\n"
    "the input file. --check lists every faulty item of a source file. The\n"
    "message file (the language of the keywords) is SAGRINO.MSG beside this\n"
    "program or in ../share/sagrino (it/ in them with --lang=it) unless\n"
    "--messages names another.\n"
    "Exit status: 0 on success, 1 when the work failed, 2 for a wrong command.\n";

}  // namespace

int main(int argc, char** argv) {
  std::string messages_file;
  std::string lang = "en";
  std::vector<std::string> files;
  bool cp437 = false;
  bool check = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Tested for each argument in turn, so a help or version request works after other valid
    // options too, before the count of files is checked.
    if (const auto status = sag::HelpOrVersion(a, "sagrino-convert", kUsage)) return *status;
    if (a.rfind("--messages=", 0) == 0) {
      // 11 is the length of "--messages=". With nothing after the equals sign the name stays empty
      // and the usual places are searched.
      messages_file = a.substr(11);
    } else if (a == "--lang=en" || a == "--lang=it") {
      lang = a.substr(7);
    } else if (a == "--cp437") {
      cp437 = true;
    } else if (a == "--check") {
      check = true;
    } else if (a.rfind("--", 0) == 0) {
      // Only a double dash marks an option; an argument such as -x goes on to the list of files.
      return sag::UnknownOption("sagrino-convert", a, kUsage);
    } else {
      files.push_back(a);
    }
  }
  // --check takes one file and a conversion two, which makes files[1] valid below. --cp437 shapes
  // the output, and a check writes none, so the pair is refused.
  if (files.size() != (check ? 1u : 2u) || (check && cp437)) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  sag::HeadlessBackend backend;
  sag::Platform platform(backend);
  sag::Program p(platform);
  // SAGRINO.MSG beside this program or in ../share/sagrino, Italian first
  // with --lang=it; or the file named.
  p.shell.language = lang == "it" ? 1 : 2;
  // Either the named file alone or the whole search list. The same list is printed when nothing
  // can be loaded, so a file named by --messages is never silently replaced by another.
  std::vector<std::string> places{messages_file};
  if (messages_file.empty()) places = sag::ProgramFilePlaces(p, "SAGRINO.MSG");
  p.shell.message_file = sag::FirstReadable(p, places);
  if (p.shell.message_file.empty() || !sag::LoadMessageFile(p)) {
    std::fputs("sagrino-convert: cannot read a message file; looked for:\n", stderr);
    for (std::string place : places) {
      // `place` is a copy, so its separators can be turned for display without changing the path
      // tried: it\SAGRINO.MSG is shown as it/SAGRINO.MSG.
      for (char& c : place)
        if (c == '\\') c = '/';
      std::fprintf(stderr, "  %s\n", place.c_str());
    }
    return 2;
  }
  // The messages must be loaded by now: clearing the knowledge base takes them as an argument, and
  // the conversion takes the whole prepared program.
  sag::BuildLookupStrings(p);
  p.kb.Allocate(p.kb.cap);
  sag::ClearKnowledgeBase(p.kb, p.msg);
  sag::SetUpScreen(p);
  sag::SelectRegion(p, sag::kWorkArea);

  std::vector<std::string> messages;
  bool ok = false;
  try {
    ok = check ? sag::CheckKnowledgeBaseSource(p, files[0], messages)
               : sag::ConvertKnowledgeBase(p, files[0], files[1], messages, cp437);
  } catch (const sag::ProgramExit& e) {
    messages.push_back(files[0] + ": " + e.message);
  }
  // Messages are held in code page 437 and turned into UTF-8 here. They are printed on success as
  // well, so output on standard error alone does not mean failure.
  for (const std::string& m : messages) std::fprintf(stderr, "%s\n", sag::Cp437ToUtf8(m).c_str());
  return ok ? 0 : 1;
}
