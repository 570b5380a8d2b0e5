#include "ui/line_editor.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/keys.h"
#include "ui/keyboard.h"
#include "ui/messages.h"
#include "ui/screen.h"
#include "ui/ui_layer.h"

namespace sag {
namespace {

// Code page 437: 0x9C is the pound sign, 0xF8 the degree sign.
constexpr std::string_view kWordDelimiters = " \\|\x9C$%&/()='?^[]+*#-_.:,;<>\xF8@\"";

// The field being edited and what one call remembers about it.
struct Field {
  int mode = 0;
  int row = 1;
  int start_col = 1;
  int region = 0;
  int room = 0;  // the longest text the row leaves room for
  std::string undo_text;
  int undo_cursor = 1;
  bool overwrite = false;
  bool first_key_done = false;
  std::vector<Cell> before_hint;  // the message line under a Ctrl-C hint
};

int Length(const std::string& text) {
  return static_cast<int>(text.size());
}
char At(const std::string& text, int position) {
  return text[static_cast<size_t>(position - 1)];
}

// Prints at a column of the field's row, cut at the right edge so that a
// long text never wraps into the row below.
void ShowAt(UiLayer& p, const Field& f, int col, std::string_view s) {
  if (col > kScreenCols) return;
  Console& con = p.console();
  con.Locate(f.row, col);
  con.Print(s.substr(0, std::min<size_t>(s.size(), static_cast<size_t>(kScreenCols - col + 1))));
}

// The whole text from the start column, then `blanks` blanks to wipe what a
// longer text left behind.
void Reprint(UiLayer& p, const Field& f, const std::string& text, int blanks) {
  ShowAt(p, f, f.start_col, text + std::string(static_cast<size_t>(std::max(blanks, 0)), ' '));
}

// Keys the editor types for the user go before anything already waiting
// (the rest of a macro above all), so they land where the user is now.
void TypeNext(UiLayer& p, std::string_view keys) {
  QueueKeysFirst(p, keys);
}

bool IsVerticalKey(const std::string& k) {
  return k == key::Up || k == key::Down || k == key::PgUp || k == key::PgDn || k == key::CtrlE ||
         k == key::CtrlX || k == key::CtrlR || k == key::CtrlC;
}

int WordLeft(const std::string& text, int cursor) {
  int s = cursor > 1 ? cursor - 1 : 1;
  for (int i = s; i >= 2; --i) {
    if (!IsWordDelimiter(At(text, i))) {
      s = i;
      break;
    }
  }
  for (int i = s; i >= 2; --i)
    if (IsWordDelimiter(At(text, i - 1))) return i;
  return 1;
}

int WordRight(const std::string& text, int cursor) {
  const int len = Length(text);
  int s = cursor;
  for (int i = s; i <= len; ++i) {
    if (IsWordDelimiter(At(text, i))) {
      s = i;
      break;
    }
  }
  for (int i = s; i <= len; ++i)
    if (!IsWordDelimiter(At(text, i))) return i;
  return len + 1;
}

// Removes the rest of the word at the cursor and the delimiters after it.
void DeleteWord(UiLayer& p, const Field& f, std::string& text, int cursor) {
  const int len = Length(text);
  int s = cursor;
  for (int i = cursor; i <= len; ++i) {
    if (IsWordDelimiter(At(text, i))) {
      s = i;
      break;
    }
  }
  for (int i = s; i <= len; ++i) {
    if (!IsWordDelimiter(At(text, i))) {
      s = i;
      break;
    }
  }
  if (s == cursor) s = len + 1;
  text.erase(static_cast<size_t>(cursor - 1), static_cast<size_t>(s - cursor));
  Reprint(p, f, text, s - cursor);
}

// F2: the last blank-separated piece of the line is replaced by its value.
void EvaluateAtEnd(UiLayer& p, Field& f, std::string& text, int& cursor) {
  if (text.empty()) return;
  const size_t blank = text.rfind(' ');
  const size_t start = blank == std::string::npos ? 0 : blank + 1;
  Calculation c = p.ui_services->Calculate(std::string_view(text).substr(start));
  const int len = Length(text);
  if (!c.compiled) {
    cursor = std::clamp(static_cast<int>(start) + c.error_position, 1, len + 1);
    return;
  }
  if (c.value.empty()) return;
  if (c.value == "??") c.value = "?";
  const size_t first = c.value.find_first_not_of(' ');
  const std::string value = first == std::string::npos
                                ? ""
                                : c.value.substr(first, c.value.find_last_not_of(' ') - first + 1);
  f.undo_text = text;
  f.undo_cursor = cursor;
  text = (text.substr(0, start) + value).substr(0, static_cast<size_t>(f.room));
  cursor = Length(text) + 1;
  Reprint(p, f, text, len - Length(text));
}

// The colours the field is edited in.
void FieldColours(UiLayer& p, int mode) {
  if (mode == kEditItemLine) {
    NormalColours(p);
  } else {
    PlainColours(p);
  }
}

// F4 in modes 0 and 1: an object chosen from the list is typed at the cursor,
// in the field's own colours.
void PickObjectName(UiLayer& p, const Field& f) {
  const std::optional<std::string> name = p.ui_services->PickObjectName();
  if (!name) return;
  TypeNext(p, *name);
  SelectRegion(p, f.region);
  FieldColours(p, f.mode);
}

// Shift-F1 in mode 1: help on the keyword the line starts with.
void KeywordHelp(UiLayer& p, const std::string& text) {
  const int code = p.ui_services->KeywordCode(text);
  if (code >= 0) p.ui_services->OpenHelp("", std::to_string(p.msg.KeywordHelp(code)));
  p.keys.last_key.clear();
}

// A printable key: refused on a full line, else typed at the cursor.
void TypeCharacter(UiLayer& p, const Field& f, std::string& text, int& cursor, char c) {
  const int len = Length(text);
  // A text handed in longer than the row must not grow further either.
  if (len >= f.room) {
    ShowMessage(p, 4, "");
    return;
  }
  if (cursor > len) {
    text += c;
    ShowAt(p, f, f.start_col + cursor - 1, std::string_view(&c, 1));
  } else if (f.overwrite) {
    text[static_cast<size_t>(cursor - 1)] = c;
    ShowAt(p, f, f.start_col + cursor - 1, std::string_view(&c, 1));
  } else {
    text.insert(static_cast<size_t>(cursor - 1), 1, c);
    Reprint(p, f, text, 0);
  }
  ++cursor;
}

// The cursor column on the title bar, for the item editor.
void ShowColumn(UiLayer& p, const Field& f, int cursor) {
  SelectRegion(p, kTitleBar);
  p.console().Locate(1, 75);
  p.console().Print(IntegerText(cursor + f.start_col - 1) + "  ");
  SelectRegion(p, f.region);
}

// Acts on one key; true when it ends editing.
bool HandleKey(UiLayer& p, Field& f, std::string& text, int& cursor, const std::string& k) {
  Console& con = p.console();
  const int len = Length(text);
  if (k == key::Left || k == key::CtrlS) {
    cursor = std::max(cursor - 1, 1);
  } else if (k == key::Right || k == key::CtrlD) {
    cursor = std::min(cursor + 1, len + 1);
  } else if (k == key::Home) {
    cursor = 1;
  } else if (k == key::End) {
    cursor = len + 1;
  } else if (k == key::Tab) {
    TypeNext(p, std::string(static_cast<size_t>(4 - (cursor - 1) % 4), ' '));
  } else if (k == key::CtrlLeft || k == key::CtrlA) {
    cursor = WordLeft(text, cursor);
  } else if (k == key::CtrlRight || k == key::CtrlF) {
    cursor = WordRight(text, cursor);
  } else if (k == key::CtrlT) {
    DeleteWord(p, f, text, cursor);
  } else if (k == key::CtrlHome) {
    text.erase(0, static_cast<size_t>(cursor - 1));
    Reprint(p, f, text, cursor - 1);
    cursor = 1;
  } else if (k == key::CtrlEnd) {
    text.erase(static_cast<size_t>(cursor - 1));
    ShowAt(p, f, f.start_col + cursor - 1, std::string(static_cast<size_t>(len - cursor + 1), ' '));
  } else if (k == key::Backspace) {
    if (cursor > 1) {
      text.erase(static_cast<size_t>(cursor - 2), 1);
      --cursor;
      Reprint(p, f, text, 1);
    } else if (f.mode == kEditItemLine) {
      return true;
    }
  } else if (k == key::Del || k == key::CtrlG) {
    if (cursor <= len) {
      text.erase(static_cast<size_t>(cursor - 1), 1);
      Reprint(p, f, text, 1);
    }
  } else if (k == key::Ins || k == key::CtrlV) {
    f.overwrite = !f.overwrite;
    con.SetCursorShape(f.overwrite ? CursorShape::Block : CursorShape::Underline);
  } else if (k == key::CtrlU) {
    text = f.undo_text;
    cursor = std::clamp(f.undo_cursor, 1, Length(text) + 1);
    Reprint(p, f, text, len - Length(text));
  } else if (IsVerticalKey(k)) {
    if (f.mode == kEditCommand) {
      if (k == key::CtrlC) f.before_hint = ShowQuitHint(p);
      return false;
    }
    // Moving through the item editor's lines keeps the column it came in at.
    if (f.mode == kEditItemLine && !f.first_key_done) cursor = f.undo_cursor;
    return true;
  } else if (k == key::Enter || k == key::Esc) {
    if (f.mode == kEditDefault) {
      cursor = len + 1;
      con.Locate(f.row, f.start_col + len);
    }
    return true;
  } else if (k == key::F3) {
    if (f.mode == kEditDefault) return false;
    cursor = len + 1;
    con.Locate(f.row, f.start_col + len);
    return true;
  } else if (k == key::CtrlY) {
    text.clear();
    cursor = 1;
    ShowAt(p, f, f.start_col, std::string(static_cast<size_t>(len), ' '));
    return true;
  } else if (k == key::CtrlZ) {
    return f.mode == kEditCommand;
  } else if (k == key::F2) {
    EvaluateAtEnd(p, f, text, cursor);
  } else if (k == key::F4) {
    if (f.mode == kEditDefault) return true;
    PickObjectName(p, f);
  } else if (k == key::ShiftF1) {
    if (f.mode == kEditItemLine) KeywordHelp(p, text);
  } else if (k.size() == 1 && static_cast<unsigned char>(k[0]) >= 32) {
    TypeCharacter(p, f, text, cursor, k[0]);
  }
  // Every other control or extended key is ignored.
  return false;
}

}  // namespace

bool IsWordDelimiter(char c) {
  return kWordDelimiters.find(c) != std::string_view::npos;
}

void EditLine(UiLayer& p, std::string& text, int& cursor_position, int mode) {
  Console& con = p.console();
  Field f;
  f.mode = mode;
  f.row = con.CursorRow();
  // Column 81 is a wrap still pending after column 80.
  f.start_col = std::min(con.CursorCol(), kScreenCols);
  f.region = p.screen.current;
  f.room = kScreenCols - f.start_col;
  f.undo_text = text;
  f.undo_cursor = cursor_position;

  FieldColours(p, mode);
  con.SetCursorShape(CursorShape::Underline);
  Reprint(p, f, text, 0);
  // A text that fills the row leaves the wrap pending: the first key is
  // awaited on the row.
  if (con.CursorCol() > kScreenCols) con.Locate(f.row, kScreenCols);

  if (mode == kEditDefault) {
    const std::string first = GetKey(p);
    TypeNext(p, first);
    if (first.size() == 1 && static_cast<unsigned char>(first[0]) >= 32) {
      ShowAt(p, f, f.start_col, std::string(text.size(), ' '));
      text.clear();
    }
  }
  // A position before the text would index outside it.
  cursor_position = std::clamp(cursor_position, 1, Length(text) + 1);

  for (;;) {
    // A text handed in longer than the row keeps the cursor on the row.
    cursor_position = std::min(cursor_position, f.room + 1);
    if (mode == kEditItemLine) ShowColumn(p, f, cursor_position);
    con.Locate(f.row, f.start_col + cursor_position - 1);
    con.SetCursorVisible(true);
    const std::string k = GetKey(p);
    if (!f.before_hint.empty()) {
      RestoreMessageLine(p, f.before_hint);
      f.before_hint.clear();
    }
    const bool done = HandleKey(p, f, text, cursor_position, k);
    f.first_key_done = true;
    if (done) break;
  }

  text.erase(text.find_last_not_of(' ') + 1);
  p.screen.lines_since_pause = 0;
  // The overwrite mode ends with the call, and so does its cursor.
  con.SetCursorShape(CursorShape::Underline);
}

}  // namespace sag
