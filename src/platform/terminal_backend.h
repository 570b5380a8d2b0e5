// The real terminal: the grid drawn with ncursesw, keys read from it.
//
// Only one TerminalBackend may exist at a time. Signal handlers are
// process-wide, and the terminal must be given back on every way out (a fatal
// signal included), so the live backend registers a small static restore
// record that the handlers use; nothing else about it is global.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/backend.h"
#include "platform/console.h"

namespace sag {

struct TerminalOptions {
  FILE* input = stdin;
  FILE* output = stdout;
  // Terminal type; empty means $TERM.
  std::string term;
};

class TerminalBackend : public Backend {
 public:
  // The controlling terminal on stdin/stdout.
  TerminalBackend();
  // Throws std::runtime_error when the terminal type is unknown or cannot
  // place the cursor, and std::logic_error when another TerminalBackend is
  // live. A terminal smaller than 80x25 is asked to grow.
  explicit TerminalBackend(const TerminalOptions& options);
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  void Present(const Console& console) override;
  // Throws ProgramExit when the input has ended (terminal closed). While
  // the terminal is smaller than 80x25 the keys typed are held, and handed
  // out in order once it fits: nothing acts on a screen the user cannot see.
  std::string ReadKey(const Console& console) override;
  int DetectAdapter() override { return adapter_; }
  void Suspend() override;
  void Resume() override;

 private:
  struct State;
  std::unique_ptr<State> s_;
  int adapter_ = 2;
};

// Pure pieces of the terminal mapping, apart so that they can be checked
// without a terminal.
namespace terminal {

// How many colours the terminal offers: 0 monochrome, 8, or 16 and more.
enum class ColourDepth { Mono, Eight, Sixteen };

// The curses colour number (0..15) of a text-mode colour number.
int CursesColour(int dos_colour);

struct CellLook {
  int fg = 7;  // curses colour numbers; unused when monochrome
  int bg = 0;
  bool bold = false;
  bool reverse = false;
};
CellLook LookOf(uint8_t attr, ColourDepth depth);

// Colour pairs handed out on first use. Pair 0 stays the terminal's default
// and is also the answer once the terminal has no pairs left.
class PairTable {
 public:
  explicit PairTable(int max_pairs) : max_pairs_(max_pairs) {}
  // The pair for fg/bg; *fresh says whether it must be initialised now.
  int PairFor(int fg, int bg, bool* fresh);
  void Clear() { pairs_.clear(); }

 private:
  int max_pairs_;
  std::map<int, int> pairs_;
};

// Curses key codes (KEY_* and codes of defined sequences in `extra`) to key
// strings; keys of no use to the program give nothing.
std::optional<std::string> KeyForCode(int code, const std::map<int, std::string>& extra);
// A typed character to a key: Enter, Backspace, Tab, Ctrl letters, or a
// printable character that has a code page 437 form.
std::optional<std::string> KeyForChar(char32_t ch);
// The character typed just after a lone Esc: a digit makes a function key.
std::optional<std::string> KeyAfterEsc(char32_t ch);

// What to draw for a code page 437 byte when the terminal cannot show Unicode.
char AsciiGlyph(uint8_t byte);

// Bytes from the terminal to characters: UTF-8 where the bytes decode, and
// a byte that does not (a Latin-1 terminal's "è", a stray continuation byte)
// as its Latin-1 character on its own, so that no byte after it is lost.
class ByteDecoder {
 public:
  // The characters complete with this byte: none while a sequence is open.
  std::u32string Feed(uint8_t byte);
  // The open sequence got no more bytes in time: each byte stands alone.
  std::u32string Flush();
  bool Open() const { return !held_.empty(); }

 private:
  std::string held_;
  size_t length_ = 0;  // of the sequence held_ begins
};

std::string TooSmallNote(int cols, int rows);
// The xterm request to resize the window to at least 80x25, given its size.
std::string ResizeRequest(int cols, int rows);

}  // namespace terminal
}  // namespace sag
