/*
 * Lets the user choose an object or a file from a scrolling grid and hands the choice back as
 * text. ListPicker counts the entries, saves the screen, and runs a Picker that loops over
 * drawing, reading a key and moving until a key ends it; then the saved screen comes back. Object
 * entries are read straight from the name index on each use, while file names must first be copied
 * into the shared pick list by FillFileList. Entries count from 1 in both, and the loop relies on
 * at least one being there.
 */
#include "kb/pick_list.h"

#include <algorithm>
#include <vector>

#include "kb/items.h"
#include "kb/kb_layer.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "platform/text.h"
#include "ui/keyboard.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace sag {
namespace {

constexpr int kMessagePickerHint = 67;

std::string Padded(std::string_view s, size_t width) {
  std::string out(s.substr(0, std::min(s.size(), width)));
  out.resize(width, ' ');
  return out;
}


// The cast keeps bytes from 128 up from turning negative where char is signed, so they count as
// printable too.
bool Printable(const std::string& k) {
  return !k.empty() && static_cast<unsigned char>(k[0]) >= 32;
}

class Picker {
 public:
  Picker(KbLayer& p, bool objects, int count, int field_column)
      : p_(p), objects_(objects), count_(count), field_column_(field_column) {
    const ScreenRegion& work = p.screen.regions[kWorkArea];
    height_ = std::max(work.bottom - work.top + 1, 1);
    // The first row of the last full view, never below 1. With 100 entries and 22 rows: 99 / 4 -
    // 22 + 2 = 4, so rows 4 to 25 show the end of the list.
    last_first_row_ = std::max(1, (count_ - 1) / kGridColumns - height_ + 2);
  }

  // Runs until Enter, Esc or a printable key; the answer as it then is.
  std::string Run() {
    Console& con = p_.console();
    // Grid rows count from 1, so 0 forces the first drawing; later the grid is redrawn only after
    // scrolling.
    int drawn_row = 0;
    std::string answer;
    for (;;) {
      if (first_row_ != drawn_row) {
        DrawGrid();
        drawn_row = first_row_;
      }
      answer = Entry(current_);
      if (objects_) ShowDescription();
      ShowInField(answer);

      // The field and the description selected other regions, so the work area must be selected
      // again before the cell is drawn.
      SelectRegion(p_, kQuietWorkArea);
      const ScreenRegion& r = p_.screen.regions[kQuietWorkArea];
      con.SetColours(r.bg, r.fg);
      ShowCell(current_, Highlight(current_));
      const std::string k = GetKey(p_);
      // The highlight is taken off before the key is acted on, because Move changes current_ and
      // the old cell could no longer be found.
      con.SetColours(r.fg, r.bg);
      ShowCell(current_, Highlight(current_));

      if (k == key::Enter) return answer;
      if (k == key::Esc) return {};
      if (Printable(k)) return answer;
      Move(k);
    }
  }

 private:
  // Entry n as the pick list holds it: 32 characters, blank padded.
  std::string Entry(int n) const {
    if (!objects_) return Padded(p_.kb.pick_list[static_cast<size_t>(n)], kPickEntryWidth);
    const int record = Record(n);
    if (record == 0) return std::string(kPickEntryWidth, ' ');
    const auto& name = p_.kb.objects[static_cast<size_t>(record)].name;
    return std::string(name.data(), name.size());
  }

  // The record at index position n; 0 for a damaged index entry.
  int Record(int n) const {
    const int record = p_.kb.name_index[static_cast<size_t>(n)];
    return record > 0 && static_cast<size_t>(record) < p_.kb.objects.size() ? record : 0;
  }

  // Cells past the last entry are blanks, which wipe what an earlier view left there. Object names
  // are cut to 19 characters plus a blank, so a long name does not run into the next column.
  std::string GridText(int n) const {
    if (n > count_) return std::string(kGridColumnWidth, ' ');
    if (objects_) return Entry(n).substr(0, kGridColumnWidth - 1) + " ";
    return Entry(n).substr(0, kGridColumnWidth);
  }

  // The same cut as in the grid but without trailing blanks, so the swapped colours cover just the
  // name.
  std::string Highlight(int n) const {
    return TrimRight(Entry(n).substr(0, objects_ ? kGridColumnWidth - 1 : kGridColumnWidth));
  }

  int ScreenRow(int n) const { return GridRow(n) - first_row_ + 1; }

  void ShowCell(int n, std::string_view text) {
    const int top = p_.screen.regions[kQuietWorkArea].top;
    p_.console().Locate(top + ScreenRow(n) - 1, GridColumn(n));
    p_.console().Print(text);
  }

  void DrawGrid() {
    SelectRegion(p_, kQuietWorkArea);
    for (int row = 1; row <= height_; ++row) {
      for (int col = 1; col <= kGridColumns; ++col) {
        // With first_row_ 4, the top left cell is (4 - 1 + 1 - 1) * 4 + 1 = entry 13.
        const int n = (first_row_ - 1 + row - 1) * kGridColumns + col;
        ShowCell(n, GridText(n));
      }
    }
  }

  // The message line shows what the current object is about; an object
  // without a description leaves it empty rather than showing another's.
  void ShowDescription() {
    SelectRegion(p_, kMessageLine);
    SetColours(p_, 7, 0);
    Console& con = p_.console();
    con.ClearViewport();
    const int record = Record(current_);
    const int link = record ? p_.kb.objects[static_cast<size_t>(record)].description : 0;
    if (link > 0 && link <= p_.kb.cell_count) {
      const std::string line = RenderCell(p_, link);
      con.Print(line.substr(0, std::min<size_t>(line.size(), kScreenCols)));
    }
  }

  void ShowInField(const std::string& answer) {
    SelectRegion(p_, kInputLine);
    Console& con = p_.console();
    con.Locate(con.ViewportTop(), field_column_);
    // The blank padding of the entry overwrites a longer one shown before; the cut stops the text
    // at the last screen column.
    con.Print(answer.substr(0, static_cast<size_t>(kScreenCols - field_column_ + 1)));
  }

  bool InTopRow(int n) const { return ScreenRow(n) == 1; }
  bool InBottomRow(int n) const { return ScreenRow(n) == height_; }
  bool InFirstColumn(int n) const { return (n - 1) % kGridColumns == 0; }
  bool InLastColumn(int n) const { return (n - 1) % kGridColumns == kGridColumns - 1; }

  // The view only scrolls when the current entry actually moved off it.
  void Move(const std::string& k) {
    const int n = current_;
    if (k == key::Left || k == key::CtrlS) {
      if (n > 1) {
        current_ = n - 1;
        // Only a step left from the first column changes rows: with first_row_ 4, entry 13 goes to
        // 12 in row 3, and the view follows.
        if (InTopRow(n) && InFirstColumn(n)) --first_row_;
      }
    } else if (k == key::Right || k == key::CtrlD) {
      if (n < count_) {
        current_ = n + 1;
        if (InBottomRow(n) && InLastColumn(n)) ++first_row_;
      }
    } else if (k == key::Up || k == key::CtrlE) {
      if (n > kGridColumns) {
        current_ = n - kGridColumns;
        if (InTopRow(n)) --first_row_;
      }
    } else if (k == key::Down || k == key::CtrlX) {
      // Without an entry directly below, the key does nothing: of 10 entries, 6 moves to 10 but 7
      // stays.
      if (n + kGridColumns <= count_) {
        current_ = n + kGridColumns;
        if (InBottomRow(n)) ++first_row_;
      }
    } else if (k == key::Home) {
      current_ = 1;
      first_row_ = 1;
    } else if (k == key::End) {
      current_ = count_;
      first_row_ = last_first_row_;
    } else if (k == key::PgUp || k == key::CtrlR) {
      // Entry and view move by the same number of rows and are limited separately, which still
      // leaves the entry inside the view.
      current_ = std::max(1, n - kGridColumns * height_);
      first_row_ = std::max(1, first_row_ - height_);
    } else if (k == key::PgDn || k == key::CtrlC) {
      current_ = std::min(count_, n + kGridColumns * height_);
      first_row_ = std::min(last_first_row_, first_row_ + height_);
    }
  }

  KbLayer& p_;
  bool objects_;
  int count_;
  int field_column_;
  int height_ = 22;
  int last_first_row_ = 1;
  int current_ = 1;
  // Move must change this together with current_, so that the current entry stays within the
  // height_ rows from here.
  int first_row_ = 1;
};

}  // namespace

int FillFileList(KbLayer& p, std::string_view extension) {
  FileSystem& files = p.platform.files;
  const std::string pattern = "*." + std::string(extension);
  int count = files.CountFiles(pattern);
  if (files.ErrorFlag() || count <= 0) return 0;
  const std::vector<std::string> names = files.ListFiles(pattern);
  if (files.ErrorFlag()) return 0;
  // The files are counted and listed in two calls that may disagree, so the size of the list
  // limits the loop as well.
  count = std::min({count, kPickListEntries, static_cast<int>(names.size())});
  for (int i = 1; i <= count; ++i)
    p.kb.pick_list[static_cast<size_t>(i)] =
        Padded(names[static_cast<size_t>(i - 1)], kPickEntryWidth);
  return count;
}

bool ListPicker(KbLayer& p, std::string& answer, int field_column, std::string_view kind) {
  const bool objects = kind == "*";
  int count = 0;
  if (objects) {
    // Position 0 of the name index is not an entry, hence the size less one as the limit.
    count = std::min<int>(p.kb.object_count, static_cast<int>(p.kb.name_index.size()) - 1);
  } else if (kind != "#" && !kind.empty()) {  // free text lists nothing either
    count = FillFileList(p, kind);
  }
  if (count <= 0) return false;
  field_column = std::clamp(field_column, 1, kScreenCols);

  Console& con = p.console();
  // Saved before the hint is shown, so that restoring removes the hint and descriptions along with
  // the grid.
  const std::vector<Cell> saved = con.SaveScreenRect(1, 1, kScreenRows, kScreenCols);
  SelectRegion(p, kInputLine);
  PlainColours(p);
  ShowMessage(p, kMessagePickerHint, "");

  answer = Picker(p, objects, count, field_column).Run();

  con.RestoreScreenRect(1, 1, kScreenRows, kScreenCols, saved);
  SelectRegion(p, kInputLine);
  con.Locate(con.ViewportTop(), field_column);
  con.ClearToEndOfLine(255);
  return true;
}

}  // namespace sag
