// Screen regions and running text: the five bands of the screen, each with
// its own viewport, saved cursor and colours, and the one routine that
// prints running text with word wrap, page pauses and printer echo.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace sag {

struct UiLayer;

enum Region : int {
  kTitleBar = 1,
  kWorkArea = 2,
  kQuietWorkArea = 3,
  kInputLine = 4,
  kMessageLine = 5
};

struct ScreenRegion {
  int top = 0;
  int bottom = 0;
  int cursor_row = 0;
  int cursor_col = 0;
  int fg = 0;
  int bg = 0;
  int cursor_visible = 0;
};

struct ScreenState {
  std::array<ScreenRegion, 6> regions{};
  int current = 0;
  int lines_since_pause = 0;
  int page_length = 22;
  int rows = kScreenRows;
  int cols = kScreenCols;
  int title_mode = 0;  // of the title bar drawn last
  // The line the printer is on: the screen row it mirrors and what has
  // been sent of it, trailing blanks held back.
  int printer_row = 0;
  std::string printer_line;
  // Text shown again that the paper already has (a prompt redrawn with its
  // answer below a choice list) is kept off the printer.
  bool printer_held = false;
};

// Text mode, page length and the region table (start-up).
void SetUpScreen(UiLayer& p);

void SelectRegion(UiLayer& p, int n);
void SetColours(UiLayer& p, int fg, int bg);
void SetForeground(UiLayer& p, int fg);
void NormalColours(UiLayer& p);
void PlainColours(UiLayer& p);
void LocateInRegion(UiLayer& p, int r, int c);
void ClearRegion(UiLayer& p, int n);
void ClearWorkAreaFrom(UiLayer& p, int r);
// Cursor to column 1 of its row, the row blanked keeping its colours.
void ClearCurrentRow(UiLayer& p);

void PrintText(UiLayer& p, std::string_view text, int nl);
void PrintInverse(UiLayer& p, std::string_view text, int nl);
void ShowInverse(UiLayer& p, std::string_view text);
void PrintHighlighted(UiLayer& p, std::string_view text, int nl);
void ShowTitleBar(UiLayer& p, int mode);
// Columns first..last of the title bar as the last ShowTitleBar drew them.
void RestoreTitleColumns(UiLayer& p, int first, int last);
void WaitKeyPrompt(UiLayer& p);
// Ctrl-C stops nothing: the message line tells how to leave the program.
// Returns the message line as it was, for RestoreMessageLine once the
// next key has been read.
std::vector<Cell> ShowQuitHint(UiLayer& p);
void RestoreMessageLine(UiLayer& p, const std::vector<Cell>& saved);

bool PrinterEcho(const UiLayer& p);

// An integer in the print form: a blank or "-", the digits, one blank.
std::string IntegerText(int n);

// Pure helpers of the screen services.
bool ValidFileName(std::string_view text);
int LastNonEmpty(const std::vector<std::string>& lines, int n);
void ReplaceChar(std::string& text, std::string_view from, std::string_view to);

}  // namespace sag
