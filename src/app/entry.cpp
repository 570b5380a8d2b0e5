/*
 * Turns the command line into one run of the program and its exit status. SagrinoMain sorts the
 * arguments, checks the combinations that need a key script and picks the backend: a headless one
 * fed with the parsed script, or a terminal taken on first use. RunWith builds the transcript,
 * platform and program on that backend, runs the program and writes the requested files. The exit
 * message and the searched places come back through reference parameters, because they may be
 * printed only after the terminal is released.
 */
#include "app/entry.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/startup.h"
#include "platform/command_line.h"
#include "platform/cp437.h"
#include "platform/headless_backend.h"
#include "platform/keys.h"
#include "platform/terminal_backend.h"
#include "platform/transcript.h"

namespace sag {
namespace {

// SagrinoMain tests these spellings by hand, so a new option has to be added both here and in its
// loop.
constexpr const char* kUsage =
    "Usage: sagrino [options] [knowledge-base]\n"
    "Starts the expert-system shell, loading the compiled knowledge base if one\n"
    "is named (\".KBS\" is added to a name without an extension), or reading it\n"
    "when it is a source file (\".SAG\", or text).\n"
    "\n"
    "  -h, --help       show this text and end\n"
    "  --version        show the version and end\n"
    "  --play=FILE      run without a terminal on the keys of FILE ({Enter}, {F3}, ...)\n"
    "  --screen=FILE    with --play: write the final screen to FILE\n"
    "  --transcript=FILE  write the text of the work area to FILE (- standard output,\n"
    "                   with --play only)\n"
    "  --lang=en|it     the language of the messages and the help (default: the locale)\n"
    "  --messages=FILE  use this message file\n";

// compare() cuts the length to what s has, so an argument shorter than the prefix is simply
// unequal.
bool StartsWith(const std::string& s, std::string_view prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// Binary mode keeps every byte, so the offset reported for a bad key matches the file. An empty
// file still succeeds, with empty text; out is untouched when the file cannot be opened.
bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  out = ss.str();
  return true;
}

// Takes the terminal only when the program first needs it, so a run that
// ends before the screen is set up (no message file, bad command line)
// prints its line on the untouched terminal.
class LazyTerminal : public Backend {
 public:
  void Present(const Console& console) override {
    // Drawing before the first ReadKey or DetectAdapter is dropped: only those two calls take the
    // terminal.
    if (terminal_) terminal_->Present(console);
  }
  std::string ReadKey(const Console& console) override { return Get().ReadKey(console); }
  int DetectAdapter() override { return Get().DetectAdapter(); }
  void Suspend() override {
    if (terminal_) terminal_->Suspend();
  }
  void Resume() override {
    if (terminal_) terminal_->Resume();
  }
  // Gives the terminal back.
  void Release() { terminal_.reset(); }

 private:
  TerminalBackend& Get() {
    // Built once and then reused; a call after Release would take the terminal again.
    if (!terminal_) terminal_ = std::make_unique<TerminalBackend>();
    return *terminal_;
  }
  std::unique_ptr<TerminalBackend> terminal_;
};

// What the long options hand to the program besides its command-line tail.
struct RunOptions {
  std::string screen_file;
  std::string transcript_file;  // "-" = standard output
  // Empty leaves the choice to the search in FindProgramFiles.
  std::string messages_file;
  int language = 2;  // 1 Italian, 2 English
};

// --lang, else the locale's language for messages: Italian when it names it.
int ChooseLanguage(const std::string& option) {
  if (!option.empty()) return option == "it" ? 1 : 2;
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(var);
    // The first variable that is set and not empty decides, even against a later one: LC_ALL=C
    // with LANG=it_IT gives 2, while it_IT.UTF-8 in LC_ALL gives 1.
    if (value && *value) return std::string_view(value).substr(0, 2) == "it" ? 1 : 2;
  }
  return 2;
}

// Returns the program's status, or 2 without running it when the transcript cannot be opened. The
// two output parameters are filled only once RunProgram has returned.
int RunWith(Backend& backend, const std::string& tail, const RunOptions& options,
            std::string& exit_message, std::vector<std::string>& message_places) {
  std::ofstream transcript_file;
  std::ostream* transcript_out = nullptr;
  if (options.transcript_file == "-") {
    transcript_out = &std::cout;
  } else if (!options.transcript_file.empty()) {
    transcript_file.open(options.transcript_file, std::ios::binary | std::ios::trunc);
    if (!transcript_file) {
      std::fprintf(stderr, "sagrino: cannot write %s\n", options.transcript_file.c_str());
      return 2;
    }
    transcript_out = &transcript_file;
  }
  // Declared after the stream it writes to and before the platform that points to it: destruction
  // runs in reverse, so each user goes before what it uses.
  std::optional<Transcript> transcript;
  if (transcript_out) transcript.emplace(*transcript_out);

  Platform platform(backend);
  platform.transcript = transcript ? &*transcript : nullptr;
  Program program(platform);
  program.shell.language = options.language;
  // The shell keeps paths with "\" between directories: msgs/it.MSG is stored as msgs\it.MSG.
  for (char c : options.messages_file) program.shell.message_file += c == '/' ? '\\' : c;
  int status = RunProgram(program, tail);
  // Copied out because the program and its shell end with this function.
  exit_message = program.shell.exit_message;
  message_places = program.shell.message_places;

  if (transcript) {
    // Finish comes before the stream is tested, so an error it causes there counts too.
    transcript->Finish();
    if (!*transcript_out) {
      std::fprintf(stderr, "sagrino: cannot write %s\n", options.transcript_file.c_str());
      // A failed write only replaces a success; a non-zero status from the program is kept.
      if (status == 0) status = 1;
    }
  }
  if (!options.screen_file.empty()) {
    std::ofstream out(options.screen_file, std::ios::binary);
    out << ScreenText(program.console());
    if (!out) {
      std::fprintf(stderr, "sagrino: cannot write %s\n", options.screen_file.c_str());
      if (status == 0) status = 1;
    }
  }
  return status;
}

}  // namespace

// Options and file names may be mixed in any order, and a repeated option keeps its last value. An
// empty --play= counts as not given, so the terminal is used.
int SagrinoMain(int argc, char** argv) {
  std::vector<std::string> args;
  std::string play_file;
  std::string lang;
  RunOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (const auto status = HelpOrVersion(a, "sagrino", kUsage)) return *status;
    if (StartsWith(a, "--play=")) {
      // The number is the length of the prefix just matched, here the 7 characters of --play=; the
      // branches below follow the same rule.
      play_file = a.substr(7);
    } else if (StartsWith(a, "--screen=")) {
      options.screen_file = a.substr(9);
    } else if (StartsWith(a, "--transcript=")) {
      options.transcript_file = a.substr(13);
    } else if (StartsWith(a, "--messages=")) {
      options.messages_file = a.substr(11);
    } else if (StartsWith(a, "--lang=")) {
      lang = a.substr(7);
      // Checked here because ChooseLanguage takes every non-empty value other than "it" as
      // English.
      if (lang != "en" && lang != "it") {
        std::fprintf(stderr, "sagrino: --lang takes en or it, not %s\n", lang.c_str());
        return 2;
      }
    } else if (StartsWith(a, "--")) {
      return UnknownOption("sagrino", a, kUsage);
    } else {
      args.push_back(a);
    }
  }
  // Tested after the loop, so --screen may stand before --play.
  if (!options.screen_file.empty() && play_file.empty()) {
    std::fprintf(stderr, "sagrino: --screen needs --play\n");
    return 2;
  }
  // The terminal owns standard output while the program runs.
  if (options.transcript_file == "-" && play_file.empty()) {
    std::fprintf(stderr, "sagrino: --transcript=- needs --play\n");
    return 2;
  }
  options.language = ChooseLanguage(lang);
  const std::string tail = CommandTail(args);

  std::string exit_message;
  std::vector<std::string> message_places;
  int status = 0;
  if (!play_file.empty()) {
    std::string script;
    if (!ReadWholeFile(play_file, script)) {
      std::fprintf(stderr, "sagrino: cannot read %s\n", play_file.c_str());
      return 2;
    }
    size_t error_at = 0;
    // The whole script is parsed before the program starts, so a bad key ends the run before any
    // output file is opened.
    auto keys = ParseKeyScript(script, &error_at);
    if (!keys) {
      std::fprintf(stderr, "sagrino: %s: bad key at offset %zu\n", play_file.c_str(), error_at);
      return 2;
    }
    HeadlessBackend backend(*keys);
    status = RunWith(backend, tail, options, exit_message, message_places);
  } else {
    // Declared outside the try block so the handler can release the terminal before it prints the
    // error.
    LazyTerminal backend;
    try {
      status = RunWith(backend, tail, options, exit_message, message_places);
    } catch (const std::exception& e) {
      backend.Release();
      std::fprintf(stderr, "sagrino: %s\n", e.what());
      return 1;
    }
    backend.Release();  // the terminal is given back before anything is printed
  }
  // The program's text is in code page 437, while the terminal line is written as UTF-8.
  if (!exit_message.empty()) std::printf("%s\n", Cp437ToUtf8(exit_message).c_str());
  // Flushed so this line comes out ahead of the standard error lines below.
  std::fflush(stdout);
  if (!message_places.empty()) std::fputs("sagrino: looked for the message file in:\n", stderr);
  // Each place is a copy, turned back to "/" for display.
  for (std::string place : message_places) {
    for (char& c : place)
      if (c == '\\') c = '/';
    std::fprintf(stderr, "  %s\n", place.c_str());
  }
  return status;
}

}  // namespace sag
