// sagrino-keys: shows the name of every key the terminal delivers, so a user
// can see how the terminal's keys reach the program.
//
//   sagrino-keys        runs until Ctrl-Q is pressed twice in a row
//   sagrino-keys N      ends after N keys

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/terminal_backend.h"

namespace {

// The first row of the key list: rows 1 and 2 hold the heading and row 3 stays blank.
constexpr int kListTop = 4;

// Draws the heading with the viewport over the full screen, then narrows it to the list rows. That
// order matters: the later clearing and the scrolling of the list stay below the heading.
void Header(sag::Console& con, long limit) {
  con.SetViewport(1, sag::kScreenRows);
  con.SetColours(0, 7);
  con.Locate(1, 1);
  con.Print(" sagrino-keys: the name and codes of each key pressed");
  con.ClearToEndOfLine(con.Attr());
  con.SetColours(7, 0);
  con.Locate(2, 1);
  con.Print(limit > 0 ? " Ends after " + std::to_string(limit) + " keys."
                      : " Press Ctrl-Q twice to end.");
  con.SetViewport(kListTop, sag::kScreenRows);
  con.SetColours(7, 0);
  con.ClearViewport();
}

// Formats one row: number, name, then the key's bytes in decimal. For Ctrl-Q, the single byte
// 0x11, the codes column reads 17.
std::string Entry(long n, const std::string& key) {
  std::string name = key == " " ? "Space" : sag::Utf8ToCp437(sag::KeyName(key));
  std::string codes;
  for (char c : key) {
    if (!codes.empty()) codes += ' ';
    // Without the cast, a byte above 127 would print as negative where char is signed: 0xE0 as -32
    // instead of 224.
    codes += std::to_string(static_cast<unsigned char>(c));
  }
  char line[96];
  std::snprintf(line, sizeof line, "%5ld  %-16s %s", n, name.c_str(), codes.c_str());
  return line;
}

int Usage() {
  std::fputs("usage: sagrino-keys [N]   (N: end after N keys; default: Ctrl-Q twice)\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long limit = 0;
  if (argc > 2) return Usage();
  if (argc == 2) {
    // Must come before the number is parsed, which would reject --help as a wrong argument.
    if (const auto status = sag::HelpOrVersion(
            argv[1], "sagrino-keys",
            "usage: sagrino-keys [N]\n"
            "Shows the name and codes of every key the terminal delivers, as the\n"
            "program reads them; ends after N keys, or when Ctrl-Q is pressed twice.\n"))
      return *status;
  }
  if (argc == 2) {
    char* end = nullptr;
    limit = std::strtol(argv[1], &end, 10);
    // `*end` catches trailing text, as in 12x. A number too large for long is clamped by strtol
    // and fails the upper bound. 0 is refused because it stands for no limit.
    if (*argv[1] == '\0' || *end != '\0' || limit < 1 || limit > 1000000) return Usage();
  }
  long count = 0;
  try {
    sag::TerminalBackend terminal;
    sag::Console con;
    Header(con, limit);
    bool ctrl_q = false;
    for (;;) {
      con.SetCursorVisible(false);
      const std::string key = terminal.ReadKey(con);
      ++count;
      // The line break goes before each entry but the first, so the newest entry sits on the last
      // used row with no blank one below.
      if (count > 1) con.NewLine();
      con.Print(Entry(count, key));
      if (limit > 0 && count >= limit) break;
      const bool is_ctrl_q = key == "\x11";
      if (is_ctrl_q && ctrl_q) break;
      // Any other key resets this: Ctrl-Q, A, Ctrl-Q, Ctrl-Q ends at the fourth key. Two in a row
      // also end a run that has a limit.
      ctrl_q = is_ctrl_q;
    }
    // Both exits from the loop follow a Print with no further ReadKey, so the last entry is
    // presented here.
    terminal.Present(con);
  } catch (const sag::ProgramExit& e) {
    // The terminal object was destroyed on leaving the try block, before this text is printed.
    if (!e.message.empty()) std::fprintf(stderr, "sagrino-keys: %s\n", e.message.c_str());
    return e.status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sagrino-keys: %s\n", e.what());
    return 1;
  }
  std::printf("sagrino-keys: %ld keys read\n", count);
  return 0;
}
