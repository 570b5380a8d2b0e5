/*
 * Turns the command line into one run of the program and its exit status. SagrinoMain sorts the
 * arguments, then picks a backend: a headless one fed from a key script when --play names a file,
 * otherwise a terminal that is taken on first need. Both go through RunWith, which builds the
 * platform and program on that backend and hands back the exit message, printed last of all.
 */
#include "shell/entry.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/program.h"
#include "shell/startup.h"
#include "ui/cp437.h"
#include "ui/headless_backend.h"
#include "ui/keys.h"
#include "ui/terminal_backend.h"

namespace sag {
namespace {

constexpr const char* kUsage =
    "Usage: sagrino [options] [knowledge-base]\n"
    "Starts the expert-system shell, loading the compiled knowledge base if one\n"
    "is named (\".KBS\" is added to a name without an extension), or reading it\n"
    "when it is a source file (\".SAG\", or text).\n"
    "\n"
    "  -h, --help       show this text and end\n"
    "  --version        show the version and end\n"
    "  --play=FILE      run without a terminal on the keys of FILE ({Enter}, {F3}, ...)\n"
    "  --screen=FILE    with --play: write the final screen to FILE\n";

// compare clamps the count to the length of s, so an argument shorter than the prefix is a plain
// mismatch and does not throw.
bool StartsWith(const std::string& s, std::string_view prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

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
  // A frame presented before the first key read or adapter query is dropped; ReadKey receives the
  // console itself, so the terminal can still draw it.
  void Present(const Console& console) override {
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
  // If the constructor throws, terminal_ stays null and the exception travels up through RunWith
  // to SagrinoMain.
  TerminalBackend& Get() {
    if (!terminal_) terminal_ = std::make_unique<TerminalBackend>();
    return *terminal_;
  }
  std::unique_ptr<TerminalBackend> terminal_;
};

int RunWith(Backend& backend, const std::string& tail, const std::string& screen_file,
            std::string& exit_message) {
  Platform platform(backend);
  Program program(platform);
  const int status = RunProgram(program, tail);
  if (!screen_file.empty()) {
    std::ofstream out(screen_file, std::ios::binary);
    out << ScreenText(program.console());
    if (!out) {
      std::fprintf(stderr, "sagrino: cannot write %s\n", screen_file.c_str());
      // A failed screen write turns status 0 into 1 but keeps a non-zero status; exit_message
      // stays empty on this path.
      return status == 0 ? 1 : status;
    }
  }
  // Copied out because program is destroyed on return, while the caller prints the message only
  // afterwards.
  exit_message = program.shell.exit_message;
  return status;
}

}  // namespace

// Returns 2 for a bad command line or key file, 1 for an exception caught in a terminal run,
// otherwise the status of RunWith.
int SagrinoMain(int argc, char** argv) {
  std::vector<std::string> args;
  std::string play_file;
  std::string screen_file;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--version") {
      std::puts("sagrino " SAGRINO_VERSION);
      return 0;
    }
    if (StartsWith(a, "--play=")) {
      // The prefix "--play=" is 7 characters, so "--play=a.txt" gives "a.txt"; with nothing after
      // the sign the run uses the terminal.
      play_file = a.substr(7);
    } else if (StartsWith(a, "--screen=")) {
      screen_file = a.substr(9);
    } else if (StartsWith(a, "--")) {
      std::fprintf(stderr, "sagrino: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    } else {
      // An argument with a single dash other than -h also lands here and becomes part of the tail.
      args.push_back(a);
    }
  }
  // Tested after the loop so that the two options may come in either order.
  if (!screen_file.empty() && play_file.empty()) {
    std::fprintf(stderr, "sagrino: --screen needs --play\n");
    return 2;
  }
  const std::string tail = CommandTail(args);

  std::string exit_message;
  int status = 0;
  if (!play_file.empty()) {
    std::string script;
    if (!ReadWholeFile(play_file, script)) {
      std::fprintf(stderr, "sagrino: cannot read %s\n", play_file.c_str());
      return 2;
    }
    size_t error_at = 0;
    auto keys = ParseKeyScript(script, &error_at);
    if (!keys) {
      std::fprintf(stderr, "sagrino: %s: bad key at offset %zu\n", play_file.c_str(), error_at);
      return 2;
    }
    HeadlessBackend backend(*keys);
    status = RunWith(backend, tail, screen_file, exit_message);
  } else {
    LazyTerminal backend;
    try {
      status = RunWith(backend, tail, "", exit_message);
    } catch (const std::exception& e) {
      // The backend lives outside the try block so that the terminal can be released here, before
      // the error text is written.
      backend.Release();
      std::fprintf(stderr, "sagrino: %s\n", e.what());
      return 1;
    }
    backend.Release();  // the terminal is given back before anything is printed
  }
  if (!exit_message.empty()) std::printf("%s\n", Cp437ToUtf8(exit_message).c_str());
  return status;
}

}  // namespace sag
