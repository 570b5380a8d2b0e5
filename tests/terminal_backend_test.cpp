/*
 * Checks the curses terminal layer at two levels. Plain tests feed colours, key codes, raw bytes
 * and glyphs to the translating functions and compare the results with tables. The fixture tests
 * build a real backend that writes to a temporary file as if to a terminal of a given type and
 * size, draw a console through Present, and search the bytes that came out. Order matters there:
 * Open sets the size and drops the start-up output, and each Written call hands back just what was
 * added since the one before.
 */
#include "platform/terminal_backend.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

// Must stand before curses.h, which reads it to decide whether to declare the wide-character
// functions and types.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "platform/keys.h"

namespace sag {
namespace {

using terminal::CellLook;
using terminal::ColourDepth;

TEST(TerminalColours, TextModeNumbersToCursesNumbers) {
  // Text-mode order is blue-green-red, curses order red-green-blue.
  const int expected[16] = {COLOR_BLACK,     COLOR_BLUE,        COLOR_GREEN,      COLOR_CYAN,
                            COLOR_RED,       COLOR_MAGENTA,     COLOR_YELLOW,     COLOR_WHITE,
                            8 + COLOR_BLACK, 8 + COLOR_BLUE,    8 + COLOR_GREEN,  8 + COLOR_CYAN,
                            8 + COLOR_RED,   8 + COLOR_MAGENTA, 8 + COLOR_YELLOW, 8 + COLOR_WHITE};
  // Bits 0 and 2 trade places and bit 3, the bright bit, stays: 1 (blue) becomes 4, 4 (red)
  // becomes 1, and 12 becomes 9.
  for (int c = 0; c < 16; ++c) EXPECT_EQ(terminal::CursesColour(c), expected[c]) << c;
}

// Bold comes from the foreground alone. With eight colours the background 12 drops its bright bit
// and becomes 4, red, without making the cell bold. In monochrome 7 and 15 count as light
// backgrounds, but 8 does not, so {7, 8} stays unreversed.
TEST(TerminalColours, LookOfAnAttributeAtEachDepth) {
  struct Case {
    int fg, bg;
    ColourDepth depth;
    CellLook look;
  } cases[] = {
      // Bright colours directly with 16 colours.
      {15, 0, ColourDepth::Sixteen, {8 + COLOR_WHITE, COLOR_BLACK, false, false}},
      {4, 9, ColourDepth::Sixteen, {COLOR_RED, 8 + COLOR_BLUE, false, false}},
      // With 8: bright foreground bold, bright background its dark form.
      {14, 0, ColourDepth::Eight, {COLOR_YELLOW, COLOR_BLACK, true, false}},
      {2, 12, ColourDepth::Eight, {COLOR_GREEN, COLOR_RED, false, false}},
      {0, 7, ColourDepth::Eight, {COLOR_BLACK, COLOR_WHITE, false, false}},
      // Monochrome: a light background is reverse video.
      {0, 7, ColourDepth::Mono, {7, 0, false, true}},
      {1, 15, ColourDepth::Mono, {7, 0, false, true}},
      {7, 8, ColourDepth::Mono, {7, 0, false, false}},
      {15, 0, ColourDepth::Mono, {7, 0, true, false}},
      {2, 0, ColourDepth::Mono, {7, 0, false, false}},
  };
  for (const Case& c : cases) {
    const CellLook got = terminal::LookOf(MakeAttr(c.fg, c.bg), c.depth);
    SCOPED_TRACE(testing::Message()
                 << "fg " << c.fg << " bg " << c.bg << " depth " << static_cast<int>(c.depth));
    // In monochrome the colours of the look are left unchecked, so the 7 and 0 in those rows are
    // placeholders; bold and reverse carry the meaning there.
    if (c.depth != ColourDepth::Mono) {
      EXPECT_EQ(got.fg, c.look.fg);
      EXPECT_EQ(got.bg, c.look.bg);
    }
    EXPECT_EQ(got.bold, c.look.bold);
    EXPECT_EQ(got.reverse, c.look.reverse);
  }
}

TEST(TerminalColours, PairsAreHandedOutOnceAndRunOutToTheDefault) {
  terminal::PairTable pairs(4);  // pairs 1..3 usable
  // Set by each PairFor call: true when the call gave out a new number, false when it found an old
  // one or had none left.
  bool fresh = false;
  EXPECT_EQ(pairs.PairFor(2, 0, &fresh), 1);
  EXPECT_TRUE(fresh);
  EXPECT_EQ(pairs.PairFor(2, 0, &fresh), 1);
  EXPECT_FALSE(fresh);
  EXPECT_EQ(pairs.PairFor(0, 2, &fresh), 2);  // the swapped pair is another one
  EXPECT_EQ(pairs.PairFor(15, 1, &fresh), 3);
  EXPECT_TRUE(fresh);
  // The fourth distinct combination finds 1 to 3 taken and gets 0, the terminal's default pair. It
  // does not count as fresh, since pair 0 is not a newly assigned one.
  EXPECT_EQ(pairs.PairFor(4, 4, &fresh), 0);
  EXPECT_FALSE(fresh);
  // A full table still finds the combinations it already holds.
  EXPECT_EQ(pairs.PairFor(0, 2, &fresh), 2);
}

// Function keys come in blocks of twelve: plain from 1, shifted from 13, with Ctrl from 25, with
// Alt from 49. The first ten of a block have a key, so 22 is 13 + 9, Shift-F10, while 23 gives
// none. The block from 37 has no keys here.
TEST(TerminalKeys, CursesCodes) {
  // Key codes that have no constant in curses.h reach KeyForCode through this map. A code missing
  // from it, such as 0x6001, gives no key.
  const std::map<int, std::string> extra = {{0x6000, key::CtrlLeft}, {600, key::CtrlPgUp}};
  struct Case {
    int code;
    std::optional<std::string> key;
  } cases[] = {
      {KEY_F(1), key::F1},
      {KEY_F(10), key::F10},
      {KEY_F(11), std::nullopt},
      {KEY_F(12), std::nullopt},
      {KEY_F(13), key::ShiftF1},
      {KEY_F(22), ShiftFunctionKey(10)},
      {KEY_F(23), std::nullopt},
      {KEY_F(25), CtrlFunctionKey(1)},
      {KEY_F(34), CtrlFunctionKey(10)},
      {KEY_F(37), std::nullopt},
      {KEY_F(49), key::AltF1},
      {KEY_F(58), AltFunctionKey(10)},
      {KEY_F(59), std::nullopt},
      {KEY_HOME, key::Home},
      {KEY_FIND, key::Home},
      {KEY_A1, key::Home},
      {KEY_END, key::End},
      {KEY_SELECT, key::End},
      {KEY_C1, key::End},
      {KEY_PPAGE, key::PgUp},
      {KEY_NPAGE, key::PgDn},
      {KEY_IC, key::Ins},
      {KEY_DC, key::Del},
      {KEY_UP, key::Up},
      {KEY_DOWN, key::Down},
      {KEY_LEFT, key::Left},
      {KEY_RIGHT, key::Right},
      {KEY_BACKSPACE, key::Backspace},
      {KEY_ENTER, key::Enter},
      {KEY_MOUSE, std::nullopt},
      {KEY_B2, std::nullopt},
      {0x6000, key::CtrlLeft},
      {600, key::CtrlPgUp},
      {0x6001, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminal::KeyForCode(c.code, extra), c.key) << "code " << c.code;
  }
}

// Both carriage return and line feed mean Enter, and both 8 and 127 mean Backspace, as terminals
// differ in what they send. Printable characters become their code page 437 byte, so é gives 0x82;
// the euro sign has no place in that page and gives no key.
TEST(TerminalKeys, TypedCharacters) {
  struct Case {
    char32_t ch;
    std::optional<std::string> key;
  } cases[] = {
      {U'\r', key::Enter}, {U'\n', key::Enter}, {127, key::Backspace}, {8, key::Backspace},
      {U'\t', key::Tab},   {1, key::CtrlA},     {17, "\x11"},          {19, key::CtrlS},
      {26, key::CtrlZ},    {27, key::Esc},      {U'a', "a"},           {U' ', " "},
      {U'é', "\x82"},      {U'░', "\xb0"},      {U'€', std::nullopt},  {0, std::nullopt},
      {28, std::nullopt},  {31, std::nullopt},  {0x85, std::nullopt},  {0x1F600, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminal::KeyForChar(c.ch), c.key) << "U+" << std::hex << int(c.ch);
  }
}

TEST(TerminalKeys, DigitAfterEscIsAFunctionKey) {
  // The digits 1 to 9 map to the function key of the same number, and 0 stands for the tenth. A
  // letter or a second Esc gives nothing.
  for (int n = 1; n <= 9; ++n) EXPECT_EQ(terminal::KeyAfterEsc(U'0' + n), FunctionKey(n));
  EXPECT_EQ(terminal::KeyAfterEsc(U'0'), key::F10);
  EXPECT_EQ(terminal::KeyAfterEsc(U'a'), std::nullopt);
  EXPECT_EQ(terminal::KeyAfterEsc(27), std::nullopt);
}

// Each case feeds its bytes one by one, then ends the input (the wait for
// more bytes ran out); every byte must come out in some character.
TEST(TerminalKeys, BytesThatDoNotDecodeStandAlone) {
  // Literals such as "\xe8" "ab" are split because a hex escape takes in every hex digit that
  // follows it; joined, the a and b would become part of the number.
  struct Case {
    const char* what;
    std::string bytes;
    std::u32string chars;
  } cases[] = {
      {"ASCII", "ab\r", U"ab\r"},
      {"UTF-8 of two, three and four bytes", "\xc3\xa8\xe2\x82\xac\xf0\x9f\x98\x80", U"è€😀"},
      {"a Latin-1 e grave, then keys", "\xe8" "ab\r\x1b", U"èab\r\x1b"},
      {"a Latin-1 e grave at the end", "x\xe8", U"xè"},
      {"a started sequence cut by a key", "\xe2\x82" "a", U"\u00e2\u0082a"},
      {"a lone continuation byte", "\xa3" "b", U"£b"},
      {"bytes that begin nothing", "\xc0\xc1\xf5\xff", U"\u00c0\u00c1\u00f5\u00ff"},
      {"an overlong form", "\xe0\x80\x80", U"\u00e0\u0080\u0080"},
      {"a surrogate", "\xed\xa0\x80", U"\u00ed\u00a0\u0080"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", U"\u00f4\u0090\u0080\u0080"},
      {"a Latin-1 letter before a UTF-8 one", "\xe8\xc3\xa0", U"èà"},
  };
  for (const Case& c : cases) {
    terminal::ByteDecoder d;
    std::u32string got;
    // Feed may return nothing or several characters. For e2 82 followed by "a" the first two bytes
    // are held back as a possible sequence, and the "a" then releases all three.
    for (char b : c.bytes) got += d.Feed(static_cast<uint8_t>(b));
    // Without the flush a lead byte at the very end, as in "x\xe8", would still be waiting for its
    // continuation bytes.
    got += d.Flush();
    EXPECT_EQ(got, c.chars) << c.what;
    EXPECT_FALSE(d.Open()) << c.what;
  }
  // A typed Latin-1 letter is the key of its code page 437 form.
  EXPECT_EQ(terminal::KeyForChar(U'\u00e8'), "\x8a");
}

TEST(TerminalGlyphs, AsciiStandIns) {
  EXPECT_EQ(terminal::AsciiGlyph('A'), 'A');
  EXPECT_EQ(terminal::AsciiGlyph(0), ' ');
  EXPECT_EQ(terminal::AsciiGlyph(0xB3), '|');
  EXPECT_EQ(terminal::AsciiGlyph(0xCD), '-');
  EXPECT_EQ(terminal::AsciiGlyph(0xC9), '+');
  EXPECT_EQ(terminal::AsciiGlyph(0xDB), '#');
  EXPECT_EQ(terminal::AsciiGlyph(0x82), '?');
}

// A backend drawing into a file, as a terminal of a given type and size.
class TerminalOutput : public testing::Test {
 protected:
  void SetUp() override {
    // Saved before any test calls Open, which overwrites both variables for the whole process.
    Save("LINES", saved_lines_);
    Save("COLUMNS", saved_columns_);
    out_ = std::tmpfile();
    in_ = std::fopen("/dev/null", "r");
    ASSERT_NE(out_, nullptr);
    ASSERT_NE(in_, nullptr);
  }
  void TearDown() override {
    // The backend goes before the files it was given, and before the next test builds its own,
    // since two may not be alive at once.
    backend_.reset();
    // A failed assertion in SetUp can leave either file null, and TearDown still runs.
    if (out_) std::fclose(out_);
    if (in_) std::fclose(in_);
    Restore("LINES", saved_lines_);
    Restore("COLUMNS", saved_columns_);
  }

  void Open(const char* term, int rows = 25, int cols = 80) {
    // A file has no window size to ask for, so curses takes the size from these variables. They
    // must be set before the backend is built.
    setenv("LINES", std::to_string(rows).c_str(), 1);
    setenv("COLUMNS", std::to_string(cols).c_str(), 1);
    try {
      backend_ = std::make_unique<TerminalBackend>(TerminalOptions{in_, out_, term});
    } catch (const std::runtime_error&) {
      // The skip returns from this helper only, not from the test, so each caller has to check
      // backend_ before using it.
      GTEST_SKIP() << "no terminal description for " << term;
    }
    // Drops the start-up bytes, so that the next call returns what the test itself caused.
    Written();
  }

  // Bytes written since the last call.
  // Curses may write to the descriptor past the stream, so read the file itself.
  std::string Written() {
    std::fflush(out_);
    struct stat st {};
    fstat(fileno(out_), &st);
    // With 120 bytes in the file and 100 already handed out, this makes room for the last 20.
    std::string bytes(static_cast<size_t>(st.st_size - read_), '\0');
    // Reads at a given offset without moving the file position, which the writer shares; an
    // ordinary seek and read could misplace the next output.
    const ssize_t got = pread(fileno(out_), bytes.data(), bytes.size(), read_);
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    read_ = st.st_size;
    return bytes;
  }

  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  // Offset in the output file up to which Written has handed out bytes.
  long read_ = 0;
  std::unique_ptr<TerminalBackend> backend_;
  Console con_;

 private:
  // A variable that was not set leaves the slot empty, and Restore then removes it again instead
  // of leaving an empty value behind.
  static void Save(const char* name, std::optional<std::string>& slot) {
    const char* v = std::getenv(name);
    if (v) slot = v;
  }
  static void Restore(const char* name, const std::optional<std::string>& slot) {
    if (slot) {
      setenv(name, slot->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::optional<std::string> saved_lines_, saved_columns_;
};

TEST_F(TerminalOutput, DrawsOnlyWhatChanged) {
  Open("xterm-256color");
  if (!backend_) return;
  con_.Locate(3, 10);
  // The console takes code page 437 bytes and the terminal gets UTF-8. The test looks for the box
  // and the word as one run, so nothing may be sent between them.
  con_.Print("\xc9\xcd\xbb Menu");
  backend_->Present(con_);
  const std::string first = Written();
  EXPECT_NE(first.find("╔═╗ Menu"), std::string::npos);

  backend_->Present(con_);
  EXPECT_LT(Written().size(), 8u) << "nothing changed, nothing to draw";

  con_.Locate(20, 40);
  con_.Print("\xdb");
  backend_->Present(con_);
  const std::string one = Written();
  EXPECT_NE(one.find("█"), std::string::npos);
  EXPECT_EQ(one.find("Menu"), std::string::npos);
  // A full redraw would take some 2000 cells; one glyph of three bytes with its cursor move stays
  // well below the limit.
  EXPECT_LT(one.size(), 80u) << testing::PrintToString(one);
}

TEST_F(TerminalOutput, LastCellOfAnExactSizeTerminalIsDrawn) {
  Open("xterm-256color");
  if (!backend_) return;
  // Writing to the bottom right cell can make a terminal scroll, so this cell needs care when the
  // screen is exactly 80x25.
  con_.Locate(25, 80);
  con_.Print("\x01");
  backend_->Present(con_);
  EXPECT_NE(Written().find("☺"), std::string::npos);
}

TEST_F(TerminalOutput, CursorShapeFollowsTheConsole) {
  Open("xterm-256color");
  if (!backend_) return;
  con_.SetCursorShape(CursorShape::Block);
  backend_->Present(con_);
  // The sequence sets the cursor style: 2 is a steady block, 4 a steady underline. The last check
  // looks for the common ending, so it catches either.
  EXPECT_NE(Written().find("\x1b[2 q"), std::string::npos);
  con_.SetCursorShape(CursorShape::Underline);
  backend_->Present(con_);
  EXPECT_NE(Written().find("\x1b[4 q"), std::string::npos);
  backend_->Present(con_);
  EXPECT_EQ(Written().find(" q"), std::string::npos) << "shape sent again unchanged";
}

TEST_F(TerminalOutput, SmallTerminalShowsANote) {
  // Wide enough but one row short: a single failing dimension brings up the note. The note names
  // columns first, while Open takes rows first.
  Open("xterm-256color", 24, 100);
  if (!backend_) return;
  con_.Print("hidden");
  backend_->Present(con_);
  const std::string shown = Written();
  EXPECT_NE(shown.find("Please enlarge the terminal to 80x25 (now 100x24)"), std::string::npos);
  EXPECT_NE(shown.find("Keys typed now wait until it fits."), std::string::npos);
  EXPECT_EQ(shown.find("hidden"), std::string::npos);
}

// A smaller terminal is asked once, at the start, to grow to at least 80x25.
TEST_F(TerminalOutput, SmallTerminalIsAskedToGrow) {
  // Each dimension is raised on its own and a larger one kept: 24x100 asks for 25 rows and still
  // 100 columns, 30x70 for 30 rows and 80 columns.
  struct Case {
    int rows, cols;
    const char* request;  // "" for none
  } cases[] = {{24, 80, "\x1b[8;25;80t"},
               {24, 100, "\x1b[8;25;100t"},
               {30, 70, "\x1b[8;30;80t"},
               {25, 80, ""}};
  for (const Case& c : cases) {
    setenv("LINES", std::to_string(c.rows).c_str(), 1);
    setenv("COLUMNS", std::to_string(c.cols).c_str(), 1);
    try {
      // Built here and not through Open, which would throw away the start-up output that holds the
      // request. The backend ends with the block, so the next round can build another.
      TerminalBackend b(TerminalOptions{in_, out_, "xterm-256color"});
    } catch (const std::runtime_error&) {
      GTEST_SKIP() << "no terminal description for xterm-256color";
    }
    const std::string written = Written();
    if (*c.request) {
      EXPECT_NE(written.find(c.request), std::string::npos) << c.rows << "x" << c.cols;
    } else {
      EXPECT_EQ(written.find("\x1b[8;"), std::string::npos) << c.rows << "x" << c.cols;
    }
  }
}

TEST_F(TerminalOutput, AdapterFollowsTheTerminalsColours) {
  Open("xterm-256color");
  if (!backend_) return;
  EXPECT_EQ(backend_->DetectAdapter(), 3);
  backend_.reset();
  Open("vt100");
  if (!backend_) return;
  EXPECT_EQ(backend_->DetectAdapter(), 2);
}

TEST_F(TerminalOutput, SuspendGivesTheScreenBackAndResumeRedraws) {
  Open("xterm-256color");
  if (!backend_) return;
  con_.Print("content");
  backend_->Present(con_);
  // Present has already written "content" once. Dropping that output here is what makes the last
  // check prove a redraw by Resume.
  Written();
  backend_->Suspend();
  EXPECT_NE(Written().find("\x1b[?1049l"), std::string::npos);
  backend_->Resume();
  EXPECT_NE(Written().find("content"), std::string::npos);
}

TEST_F(TerminalOutput, OneLiveBackendAndKnownTerminalTypesOnly) {
  Open("xterm-256color");
  if (!backend_) return;
  EXPECT_THROW(TerminalBackend(TerminalOptions{in_, out_, "xterm-256color"}), std::logic_error);
  // The live backend must go first, so that the refusals below come from the terminal type and not
  // from the rule of one at a time.
  backend_.reset();
  EXPECT_THROW(TerminalBackend(TerminalOptions{in_, out_, "no-such-terminal-type"}),
               std::runtime_error);
  // A terminal that cannot place the cursor cannot show the screen either.
  try {
    // This expects a runtime_error and not a logic_error, so the constructor that failed just
    // before must not have left itself registered as the live backend.
    TerminalBackend dumb(TerminalOptions{in_, out_, "dumb"});
    FAIL() << "a backend on a dumb terminal";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("\"dumb\" cannot place the cursor"), std::string::npos)
        << e.what();
  }
}

TEST_F(TerminalOutput, EndOfInputEndsTheRun) {
  Open("xterm-256color");
  if (!backend_) return;
  try {
    // The input is at its end from the start, so ReadKey has to leave by ProgramExit instead of
    // waiting for a key.
    backend_->ReadKey(con_);
    FAIL() << "a key from /dev/null";
  } catch (const ProgramExit& e) {
    EXPECT_NE(e.status, 0);
    EXPECT_FALSE(e.message.empty());
  }
}

}  // namespace
}  // namespace sag
