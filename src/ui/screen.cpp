#include "ui/screen.h"

#include <algorithm>

#include "shell/messages.h"
#include "shell/program.h"
#include "ui/keyboard.h"
#include "ui/keys.h"

namespace sag {
namespace {

ScreenRegion& Current(Program& p) {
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
// for the paper to be fixed.
void EchoToPrinter(Program& p, std::string_view text, bool line_end) {
  for (;;) {
    int err = line_end ? p.platform.printer.EndLine() : p.platform.printer.Send(text);
    if (err == 0) return;
    if (err == 27) {
      for (;;) {
        std::string k = GetKey(p);
        if (k == key::Esc) {
          SetSettingValue(p.msg, 4, " 0");
          return;
        }
        if (k == " ") break;
      }
      continue;
    }
    // Any other device failure (57 above all) ends the echo quietly.
    SetSettingValue(p.msg, 4, " 0");
    p.shell.pending_error = 0;
    return;
  }
}

}  // namespace

bool PrinterEcho(const Program& p) {
  // A visitor has no printer, whatever the knowledge base's setting says.
  return !p.visitor.on && SettingAsNumber(p.msg, 4) != 0;
}

void SetUpScreen(Program& p) {
  ScreenState& s = p.screen;
  s.rows = kScreenRows;
  s.cols = kScreenCols;
  s.page_length = s.rows - 3;
  const int work_bottom = s.rows - 2;
  s.regions[kTitleBar] = {1, 1, 1, 1, 0, 7, 0};
  s.regions[kWorkArea] = {2, work_bottom, 2, 1, 2, 0, 1};
  s.regions[kQuietWorkArea] = {2, work_bottom, 2, 1, 2, 0, 0};
  s.regions[kInputLine] = {s.rows - 1, s.rows - 1, s.rows - 1, 1, 15, 0, 1};
  s.regions[kMessageLine] = {s.rows, s.rows, s.rows, 1, 7, 0, 0};
  s.current = 0;
  s.lines_since_pause = 0;
}

void SelectRegion(Program& p, int n) {
  Console& con = p.console();
  if (p.screen.current >= 1 && p.screen.current <= 5) {
    ScreenRegion& old = Current(p);
    old.cursor_row = con.CursorRow();
    old.cursor_col = con.CursorCol();
  }
  if (n < 1 || n > 5) return;
  const ScreenRegion& r = p.screen.regions[static_cast<size_t>(n)];
  con.SetViewport(r.top, r.bottom);
  con.Locate(r.cursor_row, r.cursor_col);
  con.SetCursorVisible(r.cursor_visible != 0);
  con.SetColours(r.fg, r.bg);
  p.screen.current = n;
}

void SetColours(Program& p, int fg, int bg) {
  p.console().SetColours(fg, bg);
  if (p.screen.current >= 1) {
    Current(p).fg = fg;
    Current(p).bg = bg;
  }
}

void SetForeground(Program& p, int fg) {
  p.console().SetForeground(fg);
}

void NormalColours(Program& p) {
  SetColours(p, 2, 0);
}
void PlainColours(Program& p) {
  SetColours(p, 7, 0);
}

void LocateInRegion(Program& p, int r, int c) {
  const int top = p.screen.current >= 1 ? Current(p).top : 1;
  p.console().Locate(top + r - 1, c);
}

void ClearRegion(Program& p, int n) {
  const int remembered = p.screen.current;
  SelectRegion(p, n);
  p.console().ClearViewport();
  SelectRegion(p, remembered);
}

void ClearWorkAreaFrom(Program& p, int r) {
  Console& con = p.console();
  const ScreenRegion& work = p.screen.regions[kWorkArea];
  con.SetViewport(r, work.bottom);
  con.ClearViewport();
  SelectRegion(p, kWorkArea);
  con.Locate(r, 1);
  p.screen.lines_since_pause = 0;
}

void ClearCurrentRow(Program& p) {
  Console& con = p.console();
  con.Locate(con.CursorRow(), 1);
  con.ClearToEndOfLine(255);
}

void PrintText(Program& p, std::string_view text, int nl) {
  Console& con = p.console();
  const int avail = kScreenCols - con.CursorCol() + 1;
  if (static_cast<int>(text.size()) > avail) {
    for (int i = avail; i >= 1; --i) {
      if (IsBreakChar(text[static_cast<size_t>(i - 1)])) {
        PrintText(p, text.substr(0, static_cast<size_t>(i)), 1);
        PrintText(p, text.substr(static_cast<size_t>(i)), nl);
        return;
      }
    }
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

  con.Print(text);
  const bool echo = PrinterEcho(p);
  if (echo && !text.empty()) EchoToPrinter(p, text, false);

  if (!PrinterEcho(p) && nl > 0 && p.screen.lines_since_pause + nl >= p.screen.page_length) {
    ShowMessage(p, 114, "");
    if (p.keys.last_key != key::Enter) p.screen.lines_since_pause = 0;
    ClearRegion(p, kMessageLine);
  }
  p.screen.lines_since_pause += nl;
  for (int i = 0; i < nl; ++i) {
    con.NewLine();
    if (PrinterEcho(p)) EchoToPrinter(p, "", true);
  }
}

void PrintInverse(Program& p, std::string_view text, int nl) {
  const ScreenRegion r = Current(p);
  p.console().SetColours(r.bg, r.fg);
  PrintText(p, text, 0);
  p.console().SetColours(r.fg, r.bg);
  if (nl > 0) PrintText(p, "", nl);
}

void ShowInverse(Program& p, std::string_view text) {
  Console& con = p.console();
  const int fg = con.Foreground();
  const int bg = con.Background();
  con.SetColours(bg, fg);
  con.Print(text);
  con.SetColours(fg, bg);
}

void PrintHighlighted(Program& p, std::string_view text, int nl) {
  const int fg = Current(p).fg;
  p.console().SetForeground(7);
  PrintText(p, text, nl);
  p.console().SetForeground(fg);
}

void ShowTitleBar(Program& p, int mode) {
  const int remembered = p.screen.current;
  Console& con = p.console();
  SelectRegion(p, kTitleBar);
  SetColours(p, 0, 7);
  con.ClearViewport();
  const std::string title = MessageText(p, 111 + mode);
  if (!p.kb.kb_file.empty()) {
    con.Print(p.kb.kb_file.substr(0, 54));
    con.Locate(con.CursorRow(), 55);
    if (title.size() > 55) con.Print(title.substr(55));
  } else {
    con.Print(title);
  }
  if (p.keys.recording) {
    con.SetForeground(4);
    LocateInRegion(p, 1, 46);
    con.Print(MessageText(p, 154));
  }
  SelectRegion(p, remembered);
  if (p.shell.pending_error != 0) {
    QueueKeysFirst(p, GetKey(p));
  }
}

void WaitKeyPrompt(Program& p) {
  const int remembered = p.screen.current;
  SelectRegion(p, kInputLine);
  PrintText(p, MessageText(p, 114), 0);
  p.console().SetCursorVisible(false);
  GetKey(p);
  ClearRegion(p, kInputLine);
  SelectRegion(p, remembered);
}

std::string IntegerText(int n) {
  return (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -static_cast<long>(n) : n) + " ";
}

bool ValidFileName(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  bool seen_point = false;
  for (size_t i = 0; i < text.size(); ++i) {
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

int LastNonEmpty(const std::vector<std::string>& lines, int n) {
  n = std::min<int>(n, static_cast<int>(lines.size()) - 1);
  for (int i = n; i >= 1; --i)
    if (!lines[static_cast<size_t>(i)].empty()) return i;
  return 0;
}

void ReplaceChar(std::string& text, std::string_view from, std::string_view to) {
  if (text.empty() || from.empty() || to.empty()) return;
  std::replace(text.begin(), text.end(), from[0], to[0]);
}

}  // namespace sag
