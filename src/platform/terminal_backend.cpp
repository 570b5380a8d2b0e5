#include "platform/terminal_backend.h"

#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>

#include "platform/cp437.h"
#include "platform/keys.h"

// Wide-character curses; curses.h is kept out of the header because of its
// macros (move, clear, erase, timeout ...).
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace sag {
namespace terminal {

int CursesColour(int dos_colour) {
  static constexpr int kBase[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  return kBase[dos_colour & 7] + ((dos_colour & 8) ? 8 : 0);
}

CellLook LookOf(uint8_t attr, ColourDepth depth) {
  const int fg = attr & 0x0F;
  const int bg = attr >> 4;
  CellLook look;
  switch (depth) {
    case ColourDepth::Sixteen:
      look.fg = CursesColour(fg);
      look.bg = CursesColour(bg);
      break;
    case ColourDepth::Eight:
      look.fg = CursesColour(fg & 7);
      look.bg = CursesColour(bg & 7);
      look.bold = (fg & 8) != 0;
      break;
    case ColourDepth::Mono: {
      // Light grey and the bright colours (not dark grey) count as light.
      auto light = [](int c) { return c == 7 || c > 8; };
      look.reverse = light(bg);
      look.bold = !look.reverse && fg > 8;
      break;
    }
  }
  return look;
}

int PairTable::PairFor(int fg, int bg, bool* fresh) {
  *fresh = false;
  const int key = fg * 256 + bg;
  auto it = pairs_.find(key);
  if (it != pairs_.end()) return it->second;
  const int next = static_cast<int>(pairs_.size()) + 1;
  if (next >= max_pairs_) return 0;
  pairs_.emplace(key, next);
  *fresh = true;
  return next;
}

std::optional<std::string> KeyForCode(int code, const std::map<int, std::string>& extra) {
  if (code >= KEY_F(1) && code <= KEY_F(63)) {
    const int n = code - KEY_F0;
    if (n >= 1 && n <= 10) return FunctionKey(n);
    if (n >= 13 && n <= 22) return ShiftFunctionKey(n - 12);
    if (n >= 25 && n <= 34) return CtrlFunctionKey(n - 24);
    if (n >= 49 && n <= 58) return AltFunctionKey(n - 48);
    return std::nullopt;
  }
  switch (code) {
    case KEY_UP:
      return key::Up;
    case KEY_DOWN:
      return key::Down;
    case KEY_LEFT:
      return key::Left;
    case KEY_RIGHT:
      return key::Right;
    case KEY_HOME:
    case KEY_FIND:
    case KEY_A1:
      return key::Home;
    case KEY_END:
    case KEY_SELECT:
    case KEY_C1:
      return key::End;
    case KEY_PPAGE:
    case KEY_A3:
      return key::PgUp;
    case KEY_NPAGE:
    case KEY_C3:
      return key::PgDn;
    case KEY_IC:
      return key::Ins;
    case KEY_DC:
      return key::Del;
    case KEY_BACKSPACE:
      return key::Backspace;
    case KEY_ENTER:
      return key::Enter;
    case KEY_BTAB:
      return ExtendedKey(15);
    default:
      break;
  }
  auto it = extra.find(code);
  if (it != extra.end()) return it->second;
  return std::nullopt;
}

std::optional<std::string> KeyForChar(char32_t ch) {
  switch (ch) {
    case U'\r':
    case U'\n':
      return key::Enter;
    case 8:
    case 127:
      return key::Backspace;
    case U'\t':
      return key::Tab;
    case 27:
      return key::Esc;
    default:
      break;
  }
  if (ch >= 1 && ch <= 26) return std::string(1, static_cast<char>(ch));
  const int b = UnicodeToCp437(ch);
  if (b < 0) return std::nullopt;
  return std::string(1, static_cast<char>(b));
}

std::optional<std::string> KeyAfterEsc(char32_t ch) {
  if (ch >= U'1' && ch <= U'9') return FunctionKey(static_cast<int>(ch - U'0'));
  if (ch == U'0') return FunctionKey(10);
  return std::nullopt;
}

char AsciiGlyph(uint8_t byte) {
  if (byte >= 0x20 && byte < 0x7F) return static_cast<char>(byte);
  if (byte == 0 || byte == 0xFF) return ' ';
  if (byte == 0xB3 || byte == 0xBA) return '|';
  if (byte == 0xC4 || byte == 0xCD) return '-';
  if (byte >= 0xB4 && byte <= 0xDA) return '+';
  if ((byte >= 0xB0 && byte <= 0xB2) || (byte >= 0xDB && byte <= 0xDF)) return '#';
  return '?';
}

namespace {

// The length of the UTF-8 sequence a byte begins; 0 for a byte that begins none.
size_t SequenceLength(uint8_t b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Whether b can follow the bytes held: a continuation byte, and for the
// second byte one that makes neither an overlong form, a surrogate nor a
// code point above U+10FFFF.
bool Continues(const std::string& held, uint8_t b) {
  if (b < 0x80 || b > 0xBF) return false;
  if (held.size() != 1) return true;
  switch (static_cast<uint8_t>(held[0])) {
    case 0xE0:
      return b >= 0xA0;
    case 0xED:
      return b <= 0x9F;
    case 0xF0:
      return b >= 0x90;
    case 0xF4:
      return b <= 0x8F;
    default:
      return true;
  }
}

}  // namespace

std::u32string ByteDecoder::Feed(uint8_t byte) {
  std::u32string out;
  if (Open()) {
    if (Continues(held_, byte)) {
      held_ += static_cast<char>(byte);
      if (held_.size() < length_) return out;
      size_t pos = 0;
      out += DecodeUtf8(held_, pos);
      held_.clear();
      return out;
    }
    out = Flush();
  }
  const size_t length = SequenceLength(byte);
  if (length == 1 || length == 0) {
    out += static_cast<char32_t>(byte);
  } else {
    held_.assign(1, static_cast<char>(byte));
    length_ = length;
  }
  return out;
}

std::u32string ByteDecoder::Flush() {
  std::u32string out;
  for (char c : held_) out += static_cast<char32_t>(static_cast<uint8_t>(c));
  held_.clear();
  return out;
}

std::string TooSmallNote(int cols, int rows) {
  return "Please enlarge the terminal to 80x25 (now " + std::to_string(cols) + "x" +
         std::to_string(rows) + ")";
}

std::string ResizeRequest(int cols, int rows) {
  return "\033[8;" + std::to_string(std::max(rows, kScreenRows)) + ";" +
         std::to_string(std::max(cols, kScreenCols)) + "t";
}

}  // namespace terminal

namespace {

using terminal::ColourDepth;

// Wait after a lone Esc for a digit that makes it a function key.
constexpr int kEscFollowMs = 250;
// Wait for the rest of a UTF-8 sequence; its bytes are sent together.
constexpr int kUtf8FollowMs = 100;
// Keys held while the terminal is too small; more are refused with a beep.
constexpr size_t kMaxHeldKeys = 4096;
// How long curses waits for the rest of an escape sequence.
constexpr int kEscDelayMs = 25;
// Consecutive failed blocking reads taken as the end of the input.
constexpr int kDeadReads = 8;
// Codes for the sequences defined here when the terminal description has none.
constexpr int kPrivateKeyBase = 0x6000;

// What the signal handlers need to give the terminal back. Handlers may only
// use async-signal-safe calls, so the bytes to send are prepared beforehand.
struct RestoreRecord {
  volatile sig_atomic_t live = 0;
  int in_fd = -1;
  int out_fd = -1;
  bool have_termios = false;
  termios saved{};
  char bytes[512] = {};
  size_t length = 0;
};
RestoreRecord g_restore;

constexpr int kExitSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
struct sigaction g_previous_exit[std::size(kExitSignals)];
struct sigaction g_previous_fatal[std::size(kFatalSignals)];

void RestoreFromSignal() {
  if (!g_restore.live) return;
  g_restore.live = 0;
  size_t done = 0;
  while (done < g_restore.length) {
    ssize_t n = write(g_restore.out_fd, g_restore.bytes + done, g_restore.length - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (g_restore.have_termios) tcsetattr(g_restore.in_fd, TCSANOW, &g_restore.saved);
}

extern "C" void OnExitSignal(int sig) {
  RestoreFromSignal();
  _exit(128 + sig);
}

extern "C" void OnFatalSignal(int sig) {
  RestoreFromSignal();
  // SA_RESETHAND put the default action back: let it end the process.
  raise(sig);
}

// std::exit while a backend is live skips its destructor.
extern "C" void RestoreAtExit() {
  RestoreFromSignal();
}

bool Usable(const char* cap) {
  return cap != nullptr && cap != reinterpret_cast<char*>(-1);
}

// A terminfo string without its padding marks ("$<5>"), ready to write raw.
std::string Capability(const char* name) {
  const char* s = tigetstr(name);
  if (!Usable(s)) return {};
  std::string out;
  for (const char* p = s; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* close = std::strchr(p, '>');
      if (close) {
        p = close;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

bool Utf8Codeset() {
  const char* cs = nl_langinfo(CODESET);
  if (!cs) return false;
  std::string s(cs);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s == "utf-8" || s == "utf8";
}

// A typed character, or a curses key code (KEY_UP, KEY_RESIZE ...).
struct Input {
  bool is_code = false;
  int code = 0;
  char32_t ch = 0;
};

enum class TerminalKind { Unknown, NoCursorAddressing, Usable };

// Defined at the end of this file, apart from the macros of term.h.
TerminalKind ProbeTerminal(const char* name, int fd);

}  // namespace

struct TerminalBackend::State {
  SCREEN* screen = nullptr;
  FILE* output = nullptr;
  std::string saved_ctype;
  bool utf8 = true;
  ColourDepth depth = ColourDepth::Mono;
  terminal::PairTable pairs{0};
  std::map<int, std::string> extra_keys;

  std::array<Cell, kScreenRows * kScreenCols> shadow{};
  bool shadow_valid = false;
  bool too_small = false;
  int note_cols = 0;
  int note_rows = 0;

  // Cursor shapes through DECSCUSR when the terminal has it.
  std::string shape_set;  // parameterised "Ss"
  std::string shape_reset;
  int cursor_state = -1;  // 0 hidden, 1 underline, 2 block, as last shown
  bool cursor_visible = true;
  CursorShape cursor_shape = CursorShape::Underline;

  // Read from curses but not handed out yet: what came after an Esc, and
  // characters decoded together.
  std::deque<Input> pending;
  terminal::ByteDecoder decoder;
  // Keys typed while the terminal was too small.
  std::deque<std::string> held;
  bool suspended = false;

  static bool Fits() { return LINES >= kScreenRows && COLS >= kScreenCols; }

  // The next input; nothing when none came within wait_ms (-1: no limit)
  // or the read failed (errno tells).
  std::optional<Input> Next(int wait_ms) {
    for (;;) {
      if (!pending.empty()) {
        Input in = pending.front();
        pending.pop_front();
        return in;
      }
      const bool open = decoder.Open();
      timeout(open ? kUtf8FollowMs : wait_ms);
      errno = 0;
      const int c = getch();
      const int read_errno = errno;
      timeout(-1);
      if (c == ERR && !open) {
        errno = read_errno;
        return std::nullopt;
      }
      if (c == ERR || c > 0xFF) {
        for (char32_t ch : decoder.Flush()) pending.push_back({false, 0, ch});
        if (c != ERR) pending.push_back({true, c, 0});
        continue;
      }
      for (char32_t ch : decoder.Feed(static_cast<uint8_t>(c))) pending.push_back({false, 0, ch});
    }
  }

  void WriteRaw(const std::string& bytes) {
    if (bytes.empty()) return;
    fflush(output);
    fwrite(bytes.data(), 1, bytes.size(), output);
    fflush(output);
  }

  std::string ShapeBytes(CursorShape shape) const {
    if (shape_set.empty()) return {};
    const char* s = tiparm(shape_set.c_str(), shape == CursorShape::Block ? 2 : 4);
    return Usable(s) ? std::string(s) : std::string();
  }

  void ShowCursor(bool visible, CursorShape shape) {
    cursor_visible = visible;
    cursor_shape = shape;
    const int want = !visible ? 0 : shape == CursorShape::Block ? 2 : 1;
    if (want == cursor_state) return;
    if (!shape_set.empty()) {
      curs_set(visible ? 1 : 0);
      refresh();
      if (visible) WriteRaw(ShapeBytes(shape));
    } else {
      if (curs_set(want) == ERR && want == 2) curs_set(1);
      refresh();
    }
    cursor_state = want;
  }

  void DrawCell(int row, int col, const Cell& cell) {
    const terminal::CellLook look = terminal::LookOf(cell.attr, depth);
    attr_t attrs = A_NORMAL;
    if (look.bold) attrs |= A_BOLD;
    if (look.reverse) attrs |= A_REVERSE;
    short pair = 0;
    if (depth != ColourDepth::Mono) {
      bool fresh = false;
      pair = static_cast<short>(pairs.PairFor(look.fg, look.bg, &fresh));
      if (fresh) init_pair(pair, static_cast<short>(look.fg), static_cast<short>(look.bg));
    }
    wchar_t text[2] = {
        static_cast<wchar_t>(utf8 ? Cp437ToUnicode(cell.ch)
                                  : static_cast<char32_t>(terminal::AsciiGlyph(cell.ch))),
        L'\0'};
    cchar_t cc;
    if (setcchar(&cc, text, attrs, pair, nullptr) == ERR) {
      text[0] = L'?';
      setcchar(&cc, text, attrs, pair, nullptr);
    }
    mvadd_wch(row, col, &cc);
  }

  void Draw(const Console& console) {
    if (suspended) return;
    if (!Fits()) {
      if (!too_small || note_cols != COLS || note_rows != LINES) {
        erase();
        const std::string note = terminal::TooSmallNote(COLS, LINES);
        mvaddnstr(0, 0, note.c_str(), std::max(COLS, 1));
        if (LINES > 1) mvaddnstr(1, 0, "Keys typed now wait until it fits.", std::max(COLS, 1));
        curs_set(0);
        cursor_state = 0;
        refresh();
        too_small = true;
        note_cols = COLS;
        note_rows = LINES;
      }
      shadow_valid = false;
      return;
    }
    if (too_small) {
      too_small = false;
      erase();
      shadow_valid = false;
    }
    for (int r = 1; r <= kScreenRows; ++r) {
      for (int c = 1; c <= kScreenCols; ++c) {
        const Cell& cell = console.At(r, c);
        Cell& old = shadow[static_cast<size_t>((r - 1) * kScreenCols + (c - 1))];
        if (shadow_valid && old == cell) continue;
        DrawCell(r - 1, c - 1, cell);
        old = cell;
      }
    }
    shadow_valid = true;
    move(console.CursorRow() - 1, std::min(console.CursorCol(), kScreenCols) - 1);
    refresh();
    ShowCursor(console.CursorVisible(), console.Shape());
  }

  void Redraw() {
    shadow_valid = false;
    too_small = false;
    erase();
    clearok(curscr, TRUE);
  }

  void DefineKeys() {
    struct Named {
      const char* cap;
      const char* seq;
      const std::string& key;
    };
    const Named ctrl[] = {
        {"kLFT5", "\033[1;5D", key::CtrlLeft}, {"kRIT5", "\033[1;5C", key::CtrlRight},
        {"kHOM5", "\033[1;5H", key::CtrlHome}, {"kEND5", "\033[1;5F", key::CtrlEnd},
        {"kPRV5", "\033[5;5~", key::CtrlPgUp}, {"kNXT5", "\033[6;5~", key::CtrlPgDn},
    };
    int next_private = kPrivateKeyBase;
    for (const Named& n : ctrl) {
      const char* cap = tigetstr(n.cap);
      if (Usable(cap)) {
        const int code = key_defined(cap);
        if (code > 0) extra_keys.emplace(code, n.key);
      }
      const int code = key_defined(n.seq);
      if (code > 0) {
        extra_keys.emplace(code, n.key);
      } else if (code == 0 && define_key(n.seq, next_private) == OK) {
        extra_keys.emplace(next_private++, n.key);
      }
    }
    // Home and End as the common terminals send them, whatever the description says.
    const std::pair<const char*, int> home_end[] = {
        {"\033[1~", KEY_HOME}, {"\033[7~", KEY_HOME}, {"\033[H", KEY_HOME}, {"\033OH", KEY_HOME},
        {"\033[4~", KEY_END},  {"\033[8~", KEY_END},  {"\033[F", KEY_END},  {"\033OF", KEY_END},
    };
    for (const auto& [seq, code] : home_end)
      if (key_defined(seq) == 0) define_key(seq, code);
  }
};

TerminalBackend::TerminalBackend() : TerminalBackend(TerminalOptions{}) {}

TerminalBackend::TerminalBackend(const TerminalOptions& options) : s_(std::make_unique<State>()) {
  if (g_restore.live) throw std::logic_error("a terminal backend is already live");
  State& s = *s_;
  s.output = options.output;

  // Only the character type: numbers must keep their "." whatever the user's locale.
  const char* ctype = std::setlocale(LC_CTYPE, nullptr);
  s.saved_ctype = ctype ? ctype : "C";
  std::setlocale(LC_CTYPE, "");
  if (!Utf8Codeset()) std::setlocale(LC_CTYPE, "C.UTF-8");
  s.utf8 = Utf8Codeset();

  const int in_fd = fileno(options.input);
  g_restore.in_fd = in_fd;
  g_restore.out_fd = fileno(options.output);
  g_restore.have_termios = tcgetattr(in_fd, &g_restore.saved) == 0;
  for (size_t i = 0; i < std::size(kExitSignals); ++i)
    sigaction(kExitSignals[i], nullptr, &g_previous_exit[i]);
  for (size_t i = 0; i < std::size(kFatalSignals); ++i)
    sigaction(kFatalSignals[i], nullptr, &g_previous_fatal[i]);

  const char* type = options.term.empty() ? nullptr : options.term.c_str();
  // Asked first: a refused newterm leaks the screen curses set up for it.
  const TerminalKind kind = ProbeTerminal(type, g_restore.out_fd);
  if (kind == TerminalKind::Usable) s.screen = newterm(type, options.output, options.input);
  if (!s.screen) {
    std::setlocale(LC_CTYPE, s.saved_ctype.c_str());
    const char* env = std::getenv("TERM");
    const std::string name = !options.term.empty() ? options.term : env ? env : "";
    if (kind == TerminalKind::NoCursorAddressing)
      throw std::runtime_error("the terminal type \"" + name +
                               "\" cannot place the cursor; try TERM=xterm");
    throw std::runtime_error("cannot use the terminal type \"" + name + "\"");
  }
  set_term(s.screen);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  set_escdelay(kEscDelayMs);

  if (has_colors()) {
    start_color();
    s.depth = COLORS >= 16 ? ColourDepth::Sixteen : ColourDepth::Eight;
    s.pairs = terminal::PairTable(std::min(COLOR_PAIRS, 32767));
    adapter_ = 3;
  }
  s.DefineKeys();

  const std::string ss = Capability("Ss");
  if (!ss.empty()) {
    s.shape_set = ss;
    s.shape_reset = Capability("Se");
  }

  // What a handler sends: plain attributes, usual cursor, keypad off, main screen.
  std::string bytes = Capability("sgr0") + s.shape_reset + Capability("cnorm") +
                      Capability("rmkx") + Capability("rmcup");
  if (bytes.size() > sizeof g_restore.bytes) bytes.resize(sizeof g_restore.bytes);
  std::memcpy(g_restore.bytes, bytes.data(), bytes.size());
  g_restore.length = bytes.size();
  g_restore.live = 1;

  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnExitSignal;
  for (int sig : kExitSignals) sigaction(sig, &sa, nullptr);
  sa.sa_handler = OnFatalSignal;
  sa.sa_flags = SA_RESETHAND;
  for (int sig : kFatalSignals) sigaction(sig, &sa, nullptr);
  static const bool at_exit = std::atexit(RestoreAtExit) == 0;
  (void)at_exit;

  // Most terminals grow on request; the rest keep the note and the keys wait.
  if (!State::Fits()) s.WriteRaw(terminal::ResizeRequest(COLS, LINES));
}

TerminalBackend::~TerminalBackend() {
  State& s = *s_;
  if (!s.suspended) {
    s.WriteRaw(s.shape_reset);
    endwin();
  }
  delscreen(s.screen);
  g_restore.live = 0;
  for (size_t i = 0; i < std::size(kExitSignals); ++i)
    sigaction(kExitSignals[i], &g_previous_exit[i], nullptr);
  for (size_t i = 0; i < std::size(kFatalSignals); ++i)
    sigaction(kFatalSignals[i], &g_previous_fatal[i], nullptr);
  std::setlocale(LC_CTYPE, s.saved_ctype.c_str());
}

void TerminalBackend::Present(const Console& console) {
  s_->Draw(console);
}

std::string TerminalBackend::ReadKey(const Console& console) {
  State& s = *s_;
  if (s.suspended) Resume();
  s.Draw(console);
  int dead = 0;
  for (;;) {
    if (!s.held.empty() && State::Fits()) {
      std::string k = std::move(s.held.front());
      s.held.pop_front();
      return k;
    }
    const std::optional<Input> in = s.Next(-1);
    if (!in) {
      if (errno == EINTR) continue;
      if (++dead >= kDeadReads) throw ProgramExit{1, "The terminal gave no more input."};
      continue;
    }
    dead = 0;
    std::optional<std::string> k;
    if (in->is_code) {
      if (in->code == KEY_RESIZE) {
        s.Redraw();
        s.Draw(console);
        continue;
      }
      k = terminal::KeyForCode(in->code, s.extra_keys);
    } else if (in->ch == 27) {
      k = key::Esc;
      if (const std::optional<Input> next = s.Next(kEscFollowMs)) {
        std::optional<std::string> f;
        if (!next->is_code) f = terminal::KeyAfterEsc(next->ch);
        if (f) {
          k = f;
        } else {
          s.pending.push_front(*next);
        }
      }
    } else {
      k = terminal::KeyForChar(in->ch);
    }
    if (!k) continue;
    if (State::Fits()) return *k;
    if (s.held.size() < kMaxHeldKeys) {
      s.held.push_back(std::move(*k));
    } else {
      beep();
    }
  }
}

void TerminalBackend::Suspend() {
  State& s = *s_;
  if (s.suspended) return;
  s.WriteRaw(s.shape_reset);
  def_prog_mode();
  endwin();
  s.suspended = true;
}

void TerminalBackend::Resume() {
  State& s = *s_;
  if (!s.suspended) return;
  s.suspended = false;
  reset_prog_mode();
  clearok(curscr, TRUE);
  refresh();
  // The external program may have left any cursor shape behind.
  s.cursor_state = -1;
  if (!s.too_small) s.ShowCursor(s.cursor_visible, s.cursor_shape);
}

}  // namespace sag

// term.h defines a macro for every capability name (lines, cursor_visible ...).
#include <term.h>

namespace sag {
namespace {

TerminalKind ProbeTerminal(const char* name, int fd) {
  TERMINAL* const before = cur_term;
  int status = 0;
  if (setupterm(name, fd, &status) != OK) return TerminalKind::Unknown;
  // A screen drawn in place needs the cursor placed anywhere.
  const bool addressing = Usable(cursor_address);
  TERMINAL* const probe = set_curterm(before);
  if (probe != before) del_curterm(probe);
  return addressing ? TerminalKind::Usable : TerminalKind::NoCursorAddressing;
}

}  // namespace
}  // namespace sag
