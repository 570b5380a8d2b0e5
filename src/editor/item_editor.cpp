#include "editor/item_editor.h"

#include <algorithm>
#include <string>
#include <vector>

#include "editor/editor_layer.h"
#include "editor/item_store.h"
#include "expr/statement_line.h"
#include "kb/items.h"
#include "kb/objects.h"
#include "platform/keys.h"
#include "ui/error_handler.h"
#include "ui/line_editor.h"
#include "ui/menu.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace sag {
namespace {

constexpr int kLineWidth = 80;
constexpr int kLongestLine = 79;  // the room of a field starting in column 1

int WindowHeight(const EditorLayer& p) {
  const ScreenRegion& r = p.screen.regions[kWorkArea];
  return r.bottom - r.top + 1;
}

// The result is exactly 80 characters, so printing a short line also wipes what a longer one left
// in the row.
std::string Padded(const std::string& text) {
  std::string s = text.substr(0, kLineWidth);
  s.resize(kLineWidth, ' ');
  return s;
}

// Line `line` in its row of the window.
void ShowLine(EditorLayer& p, int top_line, int line) {
  const int remembered = p.screen.current;
  SelectRegion(p, kQuietWorkArea);
  LocateInRegion(p, line - top_line + 1, 1);
  p.console().Print(Padded(p.kb.item_lines[static_cast<size_t>(line)]));
  SelectRegion(p, remembered);
}

// Lines from `from` on move up by one; the last one becomes empty.
void DeleteLine(std::vector<std::string>& lines, int from, int capacity) {
  for (int i = from; i < capacity; ++i)
    lines[static_cast<size_t>(i)] = lines[static_cast<size_t>(i + 1)];
  lines[static_cast<size_t>(capacity)].clear();
}

enum Command : int {
  kDeleteItem = 1,
  kAbandon = 2,
  kPrintItem = 3,
  kStoreNext = 4,
  kStoreBack = 5,
  kStoreLeave = 6,
  kRestore = 7,
};

class Editor {
 public:
  Editor(EditorLayer& p, int top_line, int current_line, int column, int item)
      : p_(p),
        lines_(p.kb.item_lines),
        capacity_(p.kb.cap.item_lines),
        height_(WindowHeight(p)),
        top_(top_line),
        current_(current_line),
        column_(column),
        item_(item) {}

  void Run() {
    ShowTitleBar(p_, 1);
    ShowMessage(p_, 163, "");
    SelectRegion(p_, kTitleBar);
    SetColours(p_, 4, 7);
    changed_ = false;
    StartView();
    while (Step()) {
    }
    ClearRegion(p_, kWorkArea);
  }

 private:
  std::string& Line(int i) { return lines_[static_cast<size_t>(i)]; }

  void StartView() {
    SelectRegion(p_, kWorkArea);
    RedrawItemWindow(p_, top_, current_);
    text_ = Line(current_);
    Line(0) = Line(1);
  }

  // The line as the user leaves it: checked as the source reader checks it,
  // and on success taken into the buffer in its stored letter case. On
  // failure the cursor goes to the fault.
  bool CheckText(const std::string& text) {
    int error_position = 1;
    if (!CheckItemLine(p_, text, current_, HeaderAbove(p_, current_), error_position)) {
      column_ = std::max(error_position, 1);
      return false;
    }
    // Must be compared before AcceptText overwrites the buffer line; changed_ decides whether
    // StoreAndMove stores at all.
    if (text != Line(current_)) changed_ = true;
    return true;
  }

  bool AcceptText() {
    if (!CheckText(text_)) return false;
    Line(current_) = NormaliseLineCase(p_, text_);
    ShowLine(p_, top_, current_);
    return true;
  }

  // One round of the edit loop; false when the user leaves the editor.
  bool Step() {
    SelectRegion(p_, kTitleBar);
    LocateInRegion(p_, 1, 66);
    p_.console().Print("     " + IntegerText(current_));
    SelectRegion(p_, kWorkArea);
    LocateInRegion(p_, current_ - top_ + 1, 1);
    p_.keys.help_context = 45;
    EditLine(p_, text_, column_, kEditItemLine);
    p_.console().SetCursorVisible(false);
    // An all-blank line becomes empty, as npos + 1 is 0. column_ may now lie beyond the text.
    text_.erase(text_.find_last_not_of(' ') + 1);
    // A copy, because MoveVertically still tests the key after AcceptText has run.
    const std::string k = p_.keys.last_key;

    if (k == key::Esc) return false;
    if (k == key::Backspace) {
      JoinWithLineAbove();
    } else if (k == key::CtrlY) {
      DeleteLine(lines_, current_, capacity_);
      text_ = Line(current_);
      RedrawItemWindow(p_, top_, current_);
      changed_ = true;
    } else if (k == key::Enter) {
      SplitLineAtColumn();
    } else if (k == key::Up || k == key::CtrlE || k == key::Down || k == key::CtrlX ||
               k == key::PgUp || k == key::CtrlR || k == key::PgDn || k == key::CtrlC) {
      MoveVertically(k);
    } else if (k == key::F3) {
      return CommandMenu();
    }
    return true;
  }

  void JoinWithLineAbove() {
    if (current_ <= 1) return;
    const std::string joined = Line(current_ - 1) + text_;
    // Cutting the joined line would lose the end of it.
    if (static_cast<int>(joined.size()) > kLongestLine) {
      ShowMessage(p_, 4, "");
      return;
    }
    // The cursor lands on the seam: "abc" above gives column 4. The buffer keeps the shorter upper
    // line; text_ holds the joined one until it is accepted.
    column_ = static_cast<int>(Line(current_ - 1).size()) + 1;
    text_ = joined;
    DeleteLine(lines_, current_, capacity_);
    --current_;
    RedrawItemWindow(p_, top_, current_);
  }

  void SplitLineAtColumn() {
    // A cursor past the end splits at the end: text "abc" with column 10 gives 3, and the new line
    // starts empty.
    const size_t at =
        static_cast<size_t>(std::clamp(column_ - 1, 0, static_cast<int>(text_.size())));
    const std::string left = text_.substr(0, at);
    if (!CheckText(left)) return;
    // A line pushed past the last one would be lost.
    if (current_ >= capacity_ || !Line(capacity_).empty()) {
      ShowMessage(p_, 60, "");
      return;
    }
    // Works from the bottom up, so that no line is overwritten before it has moved.
    for (int i = capacity_ - 1; i > current_; --i) Line(i + 1) = Line(i);
    Line(current_) = NormaliseLineCase(p_, left);
    // The right half stays in text_. Against this empty line a non-empty half counts as changed
    // and is checked when the user moves off it.
    Line(current_ + 1).clear();
    RedrawItemWindow(p_, top_, current_);
    ++current_;
    text_ = text_.substr(at);
    column_ = 1;
    if (current_ >= top_ + height_) RedrawItemWindow(p_, top_, current_);
  }

  void MoveVertically(const std::string& k) {
    if (!AcceptText()) return;
    const bool down = k == key::Down || k == key::CtrlX;
    const bool page_down = k == key::PgDn || k == key::CtrlC;
    if (down || page_down) {
      if (current_ >= capacity_) {
        ShowMessage(p_, 60, "");
      } else {
        current_ = std::min(current_ + (down ? 1 : height_), capacity_);
      }
    } else {
      const bool up = k == key::Up || k == key::CtrlE;
      current_ = std::max(current_ - (up ? 1 : height_), 1);
    }
    if (current_ < top_ || current_ >= top_ + height_) RedrawItemWindow(p_, top_, current_);
    text_ = Line(current_);
  }

  // The buffer's lines with the edit text in place of the current line.
  void PrintItem() {
    for (int i = 1; i <= capacity_; ++i) {
      const std::string& line = i == current_ ? text_ : Line(i);
      if (line.empty()) continue;
      int err = p_.platform.printer.Send(line);
      if (err == 0) err = p_.platform.printer.EndLine();
      if (err != 0) {
        RaiseError(p_, err);
        return;
      }
    }
  }

  // Where the stored item now starts: the store may have put it elsewhere
  // (a new item goes to the end, and a replacement of another object's item
  // moves the cells behind it).
  int StoredItemCell() {
    // Checking the buffer again yields the name and kind, as it still holds the lines just stored.
    ItemCheck check;
    if (!CheckItem(p_, check)) return 0;
    const int o = FindObject(p_.kb, check.name);
    return o == 0 ? 0 : ItemLink(p_.kb.objects[static_cast<size_t>(o)], check.kind);
  }

  // Leaves changed_ alone: StoreAndMove gets here only with it false.
  void OpenItem(int item) {
    item_ = item;
    LoadItemLines(p_, item_);
    top_ = current_ = column_ = 1;
    StartView();
  }

  // False when the user leaves the editor.
  bool CommandMenu() {
    const int entry = ChooseMenu(p_, 216, 7, 46);
    switch (entry) {
      case kDeleteItem:
        if (item_ == 0) return false;
        if (ChooseMenu(p_, 225, 2, 47) != 2) return true;
        Line(1) = Line(0);
        // Works from the cells at item_, so a header edited in the buffer does not change which
        // item goes.
        DeleteItem(p_, item_);
        return false;
      case kAbandon:
        return false;
      case kPrintItem:
        PrintItem();
        return true;
      case kStoreNext:
      case kStoreBack:
      case kStoreLeave:
        return StoreAndMove(entry);
      case kRestore: {
        // A new item's header is in no cell yet, so it has to be carried across the reload.
        const std::string header = Line(0);
        LoadItemLines(p_, item_);
        Line(1) = header;
        top_ = current_ = column_ = 1;
        changed_ = false;
        StartView();
        return true;
      }
      default:
        return true;
    }
  }

  bool StoreAndMove(int entry) {
    if (!AcceptText()) return true;
    p_.keys.help_context = 48;
    if (changed_) {
      int error_line = current_;
      if (!CheckAndStoreItem(p_, error_line)) {
        // The fault may be on another line, so the cursor goes there and the editor stays open
        // with changed_ still set.
        current_ = std::clamp(error_line, 1, capacity_);
        RedrawItemWindow(p_, top_, current_);
        text_ = Line(current_);
        column_ = 1;
        return true;
      }
      changed_ = false;
      item_ = StoredItemCell();
    }
    if (entry == kStoreLeave) return false;
    if (entry == kStoreNext) {
      OpenItem(NextItem(p_.kb, item_));
      return true;
    }
    const int previous = PreviousItem(p_.kb, item_);
    // With no item before this one, going back leaves the editor; going forward opens whatever
    // NextItem returns.
    if (previous == 0) return false;
    OpenItem(previous);
    return true;
  }

  EditorLayer& p_;
  std::vector<std::string>& lines_;
  const int capacity_;
  const int height_;
  int top_;
  int current_;
  int column_;
  int item_;
  std::string text_;
  bool changed_ = false;
};

}  // namespace

void ItemEditor(EditorLayer& p, int top_line, int current_line, int column, int item) {
  Editor(p, top_line, current_line, column, item).Run();
}

void RedrawItemWindow(EditorLayer& p, int& top_line, int current_line) {
  const int remembered = p.screen.current;
  SelectRegion(p, kQuietWorkArea);
  const int h = WindowHeight(p);
  const int c = current_line;
  int& t = top_line;
  int s = c;
  if (t == c + 1) {
    t = t - 1;
    s = t;
  } else if (t + h == c) {
    t = t + 1;
    s = t;
  } else if (c < t || c >= t + h) {
    t = std::max(c - h / 2, 1);
    s = t;
  }
  const int capacity = p.kb.cap.item_lines;
  for (int i = s; i <= t + h - 1; ++i) {
    LocateInRegion(p, i - t + 1, 1);
    // Rows below the last buffer line are blanked, since there is no line to index there.
    p.console().Print(i <= capacity ? Padded(p.kb.item_lines[static_cast<size_t>(i)])
                                    : std::string(kLineWidth, ' '));
  }
  SelectRegion(p, remembered);
}

}  // namespace sag
