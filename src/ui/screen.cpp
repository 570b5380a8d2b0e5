/*
 * Divides the console into regions and prints wrapped text into them, copying work-area output to
 * a transcript and a printer. The current region number ties it together: selecting a region
 * stores the console cursor in the old region's record, then applies the new one's viewport,
 * cursor and colours. Functions that borrow a region therefore remember the number and select it
 * again afterwards. PrintText carries text to the console, transcript and printer and counts lines
 * for the page pause. SetUpScreen must fill the region table before a region is selected.
 */
#include "ui/screen.h"

#include <algorithm>

#include "platform/keys.h"
#include "platform/text.h"
#include "ui/keyboard.h"
#include "ui/messages.h"
#include "ui/ui_layer.h"

namespace sag {
namespace {

constexpr int kQuitHint = 290;

// Makes no check of its own: 0 stands for no region selected, which SetColours and LocateInRegion
// test for before they call this.
ScreenRegion& Current(UiLayer& p) {
  return p.screen.regions[static_cast<size_t>(p.screen.current)];
}

bool IsBreakChar(char c) {
  switch (c) {
    case ' ':
    case ';':
    case ':':
    case ')':
    case '!':
    case '?':
    case ']':
    case '%':
      return true;
    default:
      return false;
  }
}

// Sends text to the printer; a failure either switches echo off or waits
// for the paper to be fixed. False when the echo ended.
bool EchoToPrinter(UiLayer& p, std::string_view text, bool line_end) {
  for (;;) {
    int err = line_end ? p.platform.printer.EndLine() : p.platform.printer.Send(text);
    if (err == 0) return true;
    // Error 27 keeps the text and waits: a blank sends the same text again, Esc switches the echo
    // setting off, and other keys are ignored.
    if (err == 27) {
      for (;;) {
        std::string k = GetKey(p);
        if (k == key::Esc) {
          SetSettingValue(p.msg, 4, " 0");
          return false;
        }
        if (k == " ") break;
      }
      continue;
    }
    // Any other device failure (57 above all) ends the echo quietly.
    SetSettingValue(p.msg, 4, " 0");
    p.shell.pending_error = 0;
    return false;
  }
}

// The transcript is of the work area; prompts on the input line are not.
bool EchoedRegion(const UiLayer& p) {
  if (p.screen.printer_held) return false;
  return p.screen.current == kWorkArea || p.screen.current == kQuietWorkArea;
}

void ForgetPrinterLine(UiLayer& p) {
  p.screen.printer_row = 0;
  p.screen.printer_line.clear();
}

// The remembered line is dropped before sending, so a failed line end leaves no stale text to
// compare with.
bool EchoLineEnd(UiLayer& p) {
  ForgetPrinterLine(p);
  return EchoToPrinter(p, "", true);
}

// Text printed at row/col goes to the printer once: printed again over
// itself (a question's prompt shown again with its answer), only what is
// new is sent; paper cannot be written over, so changed text or another
// row starts a new printer line.
void EchoText(UiLayer& p, int row, int col, std::string_view text) {
  ScreenState& s = p.screen;
  const size_t visible = text.find_last_not_of(' ');
  if (visible == std::string_view::npos) return;
  text = text.substr(0, visible + 1);
  if (row != s.printer_row && !s.printer_line.empty() && !EchoLineEnd(p)) return;
  s.printer_row = row;
  size_t at = static_cast<size_t>(std::max(col, 1) - 1);
  // A reference, not a copy: after EchoLineEnd below it reads as empty, so the padding is then
  // counted from column 1.
  const std::string& sent = s.printer_line;
  // With "Name?" already sent from column 1, printing "Name? Bob" there overlaps by 5 matching
  // characters and only " Bob" goes out. If the overlap differs, a new printer line gets the whole
  // text.
  if (at < sent.size()) {
    const size_t overlap = std::min(sent.size() - at, text.size());
    if (sent.compare(at, overlap, text.substr(0, overlap)) != 0) {
      if (!EchoLineEnd(p)) return;
      // EchoLineEnd has set the row to 0, so it is stored again for the line now starting.
      s.printer_row = row;
    } else {
      text.remove_prefix(overlap);
      at += overlap;
      if (text.empty()) return;
    }
  }
  // Blanks bridge the gap up to the text's column: with 5 characters sent and text at column 11, 5
  // blanks go first.
  std::string out(at > sent.size() ? at - sent.size() : 0, ' ');
  out += text;
  if (EchoToPrinter(p, out, false)) {
    s.printer_line += out;
  } else {
    ForgetPrinterLine(p);
  }
}

}  // namespace

bool PrinterEcho(const UiLayer& p) {
  // A visitor has no printer, whatever the knowledge base's setting says.
  return !p.visitor.on && SettingAsNumber(p.msg, 4) != 0;
}

void SetUpScreen(UiLayer& p) {
  ScreenState& s = p.screen;
  s.rows = kScreenRows;
  s.cols = kScreenCols;
  // The work area runs from row 2 to rows - 2, which is rows - 3 lines; 25 rows would give 22.
  s.page_length = s.rows - 3;
  const int work_bottom = s.rows - 2;
  s.regions[kTitleBar] = {1, 1, 1, 1, 0, 7, 0};
  s.regions[kWorkArea] = {2, work_bottom, 2, 1, 2, 0, 1};
  s.regions[kQuietWorkArea] = {2, work_bottom, 2, 1, 2, 0, 0};
  s.regions[kInputLine] = {s.rows - 1, s.rows - 1, s.rows - 1, 1, 15, 0, 1};
  s.regions[kMessageLine] = {s.rows, s.rows, s.rows, 1, 7, 0, 0};
  // No region yet, so the first SelectRegion has no cursor to store.
  s.current = 0;
  s.lines_since_pause = 0;
}

void SelectRegion(UiLayer& p, int n) {
  Console& con = p.console();
  if (p.screen.current >= 1 && p.screen.current <= 5) {
    ScreenRegion& old = Current(p);
    old.cursor_row = con.CursorRow();
    old.cursor_col = con.CursorCol();
  }
  // A number outside 1 to 5 changes nothing on the console. Going back to a remembered 0 thus
  // leaves the borrowed region selected.
  if (n < 1 || n > 5) return;
  const ScreenRegion& r = p.screen.regions[static_cast<size_t>(n)];
  con.SetViewport(r.top, r.bottom);
  con.Locate(r.cursor_row, r.cursor_col);
  con.SetCursorVisible(r.cursor_visible != 0);
  con.SetColours(r.fg, r.bg);
  p.screen.current = n;
}

// Also written to the region's record, so the colours survive a switch away and back;
// SetForeground changes the console alone and lasts only until the next selection.
void SetColours(UiLayer& p, int fg, int bg) {
  p.console().SetColours(fg, bg);
  if (p.screen.current >= 1) {
    Current(p).fg = fg;
    Current(p).bg = bg;
  }
}

void SetForeground(UiLayer& p, int fg) {
  p.console().SetForeground(fg);
}

void NormalColours(UiLayer& p) {
  SetColours(p, 2, 0);
}
void PlainColours(UiLayer& p) {
  SetColours(p, 7, 0);
}

// Row 1 is the region's top row: with top 2, row 3 is screen row 4. Without a region, rows count
// from the top of the screen.
void LocateInRegion(UiLayer& p, int r, int c) {
  const int top = p.screen.current >= 1 ? Current(p).top : 1;
  p.console().Locate(top + r - 1, c);
}

void ClearRegion(UiLayer& p, int n) {
  const int remembered = p.screen.current;
  SelectRegion(p, n);
  p.console().ClearViewport();
  SelectRegion(p, remembered);
}

// r is a screen row, not one relative to the region. The work area stays selected, whichever
// region was current before.
void ClearWorkAreaFrom(UiLayer& p, int r) {
  Console& con = p.console();
  const ScreenRegion& work = p.screen.regions[kWorkArea];
  con.SetViewport(r, work.bottom);
  con.ClearViewport();
  // Brings back the full viewport, but also the stored cursor position, so Locate has to come
  // after it.
  SelectRegion(p, kWorkArea);
  con.Locate(r, 1);
  p.screen.lines_since_pause = 0;
}

void ClearCurrentRow(UiLayer& p) {
  Console& con = p.console();
  con.Locate(con.CursorRow(), 1);
  con.ClearToEndOfLine(255);
}

void PrintText(UiLayer& p, std::string_view text, int nl) {
  Console& con = p.console();
  const int avail = kScreenCols - con.CursorCol() + 1;
  if (static_cast<int>(text.size()) > avail) {
    // Looks backwards for the last break character that fits and keeps it on the upper line. With
    // 10 columns left, "hello world again" splits into "hello " and "world again". The caller's nl
    // goes only to the last piece.
    for (int i = avail; i >= 1; --i) {
      if (IsBreakChar(text[static_cast<size_t>(i - 1)])) {
        PrintText(p, text.substr(0, static_cast<size_t>(i)), 1);
        PrintText(p, text.substr(static_cast<size_t>(i)), nl);
        return;
      }
    }
    // Nothing to break at: text narrower than the screen moves to a fresh line whole; longer text
    // is cut one column short of the edge.
    if (text.size() < static_cast<size_t>(kScreenCols)) {
      PrintText(p, "", 1);
      PrintText(p, text, nl);
    } else {
      const size_t head = static_cast<size_t>(std::max(avail - 1, 0));
      PrintText(p, text.substr(0, head), 1);
      PrintText(p, text.substr(head), nl);
    }
    return;
  }

  // Taken before printing moves the cursor; the transcript and printer need the starting column.
  const int row = con.CursorRow();
  const int col = con.CursorCol();
  Transcript* transcript = p.screen.current == kWorkArea ? p.platform.transcript : nullptr;
  if (transcript) transcript->Print(col, text);
  con.Print(text);
  if (PrinterEcho(p) && EchoedRegion(p)) {
    EchoText(p, row, col, text);
  } else if (!PrinterEcho(p)) {
    // With echo off the remembered line is dropped, so switching it on later starts afresh. Text
    // in a region that is not echoed leaves it alone.
    ForgetPrinterLine(p);
  }

  // Pauses when this line end would fill the page. After Enter the count is not reset, so the next
  // line end pauses again; another key allows a new page.
  if (!PrinterEcho(p) && nl > 0 && p.screen.lines_since_pause + nl >= p.screen.page_length) {
    ShowMessage(p, 114, "");
    if (p.keys.last_key != key::Enter) p.screen.lines_since_pause = 0;
    ClearRegion(p, kMessageLine);
  }
  p.screen.lines_since_pause += nl;
  for (int i = 0; i < nl; ++i) {
    con.NewLine();
    if (transcript) transcript->EndLine();
    if (PrinterEcho(p) && EchoedRegion(p)) EchoLineEnd(p);
  }
}

void PrintInverse(UiLayer& p, std::string_view text, int nl) {
  // A copy of the stored colours, swapped on the console only. The line ends follow once the
  // normal colours are back.
  const ScreenRegion r = Current(p);
  p.console().SetColours(r.bg, r.fg);
  PrintText(p, text, 0);
  p.console().SetColours(r.fg, r.bg);
  if (nl > 0) PrintText(p, "", nl);
}

// Swaps whatever colours the console has now and prints directly, without wrapping, echo,
// transcript or page count.
void ShowInverse(UiLayer& p, std::string_view text) {
  Console& con = p.console();
  const int fg = con.Foreground();
  const int bg = con.Background();
  con.SetColours(bg, fg);
  con.Print(text);
  con.SetColours(fg, bg);
}

void PrintHighlighted(UiLayer& p, std::string_view text, int nl) {
  const int fg = Current(p).fg;
  p.console().SetForeground(7);
  PrintText(p, text, nl);
  p.console().SetForeground(fg);
}

namespace {

// The title bar's text as ShowTitleBar lays it out: a file name takes the
// columns before 55, the title goes on there from its 56th character.
std::string TitleBarText(const UiLayer& p, int mode) {
  const std::string title = MessageText(p, 111 + mode);
  std::string line;
  if (const std::string file = p.ui_services->KbFileName(); !file.empty()) {
    line = file.substr(0, 54);
    line.resize(54, ' ');
    if (title.size() > 55) line += title.substr(55);
  } else {
    line = title;
  }
  // Exactly one character per column, which RestoreTitleColumns relies on when it indexes the
  // line.
  line.resize(kScreenCols, ' ');
  return line;
}

}  // namespace

void ShowTitleBar(UiLayer& p, int mode) {
  const int remembered = p.screen.current;
  Console& con = p.console();
  // Kept so that RestoreTitleColumns can rebuild the same text later.
  p.screen.title_mode = mode;
  SelectRegion(p, kTitleBar);
  SetColours(p, 0, 7);
  con.ClearViewport();
  con.Print(TrimRight(TitleBarText(p, mode)));
  if (p.keys.recording) {
    con.SetForeground(4);
    LocateInRegion(p, 1, 46);
    con.Print(MessageText(p, 154));
  }
  SelectRegion(p, remembered);
  if (p.shell.pending_error != 0) {
    // The key read here goes back to the front of the queue, so it is not lost to the next reader.
    QueueKeysFirst(p, GetKey(p));
  }
}

// Writes the cells directly, leaving cursor and selected region untouched. Columns are clipped to
// the screen, and the colours match those of ShowTitleBar.
void RestoreTitleColumns(UiLayer& p, int first, int last) {
  const std::string line = TitleBarText(p, p.screen.title_mode);
  for (int c = std::max(first, 1); c <= std::min(last, kScreenCols); ++c)
    p.console().At(1, c) = Cell{static_cast<uint8_t>(line[static_cast<size_t>(c - 1)]),
                                MakeAttr(0, 7)};
}

std::vector<Cell> ShowQuitHint(UiLayer& p) {
  const int row = p.screen.regions[kMessageLine].top;
  // Saved before the hint overwrites the row; the caller hands the cells to RestoreMessageLine.
  std::vector<Cell> saved = p.console().SaveScreenRect(row, 1, row, kScreenCols);
  ShowMessage(p, kQuitHint, "");
  return saved;
}

void RestoreMessageLine(UiLayer& p, const std::vector<Cell>& saved) {
  const int row = p.screen.regions[kMessageLine].top;
  p.console().RestoreScreenRect(row, 1, row, kScreenCols, saved);
}

void WaitKeyPrompt(UiLayer& p) {
  const int remembered = p.screen.current;
  SelectRegion(p, kInputLine);
  PrintText(p, MessageText(p, 114), 0);
  p.console().SetCursorVisible(false);
  GetKey(p);
  ClearRegion(p, kInputLine);
  SelectRegion(p, remembered);
}

std::string IntegerText(int n) {
  // Gives " 7 " or "-5 ". Widening before the negation lets the lowest int through where long is
  // wider.
  return (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -static_cast<long>(n) : n) + " ";
}

bool ValidFileName(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  bool seen_point = false;
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, so that bytes above 127 do not count as below 33 in the default case.
    const auto c = static_cast<unsigned char>(text[i]);
    const char prev = i > 0 ? text[i - 1] : '\0';
    switch (c) {
      case '.':
        if (i == 0 || prev == '\\' || prev == ':' || seen_point) return false;
        seen_point = true;
        break;
      case '"':
      case '/':
      case '[':
      case ']':
      case '*':
      case '?':
      case '|':
      case '<':
      case '>':
      case '+':
      case '=':
      case ';':
      case ',':
        return false;
      case '\\':
        // A point is allowed only in the last part: "C:\DATA\RULES.KB" passes, "A.B\C" does not.
        if (seen_point || prev == '\\') return false;
        break;
      case ':':
        if (i != 1 || !((prev >= 'A' && prev <= 'Z') || (prev >= 'a' && prev <= 'z'))) return false;
        break;
      default:
        if (c < 33) return false;
    }
  }
  const char last = text.back();
  return last != ':' && last != '\\';
}

// Entries count from 1 and element 0 is never looked at, so 0 means none was found. An n past the
// end is cut to the last index.
int LastNonEmpty(const std::vector<std::string>& lines, int n) {
  n = std::min<int>(n, static_cast<int>(lines.size()) - 1);
  for (int i = n; i >= 1; --i)
    if (!lines[static_cast<size_t>(i)].empty()) return i;
  return 0;
}

// Only the first characters of from and to are used; if either is empty, the text stays as it is.
void ReplaceChar(std::string& text, std::string_view from, std::string_view to) {
  if (text.empty() || from.empty() || to.empty()) return;
  std::replace(text.begin(), text.end(), from[0], to[0]);
}

}  // namespace sag
