// Picking one entry from a grid instead of typing it: the objects in name
// order or the files of the current directory, four 20-character columns to
// a row. The grid helpers also serve the choice list of questions.
#pragma once

#include <string>
#include <string_view>

namespace sag {

struct KbLayer;

inline constexpr int kGridColumnWidth = 20;
inline constexpr int kGridColumns = 80 / kGridColumnWidth;
// Entries the pick list holds (files, answer choices).
inline constexpr int kPickListEntries = 100;
inline constexpr int kPickEntryWidth = 32;

// Grid row (from 1) and screen column of entry n (from 1).
constexpr int GridRow(int n) {
  return (n - 1) / kGridColumns + 1;
}
constexpr int GridColumn(int n) {
  return ((n - 1) % kGridColumns) * kGridColumnWidth + 1;
}

// Fills the pick list with the names matching "*." + extension in the
// current directory, at most 100 of them; 0 on any error.
int FillFileList(KbLayer& p, std::string_view extension);

// The list picker under the name entry's field. kind "*" lists the objects,
// "#" nothing, any other text the files with that extension. The answer
// becomes the chosen entry (32 characters, blank padded), "" after Esc, or
// the entry that was current when a printable key closed the list; that key
// is the last key. False, with nothing changed, when there was nothing to
// list and so the picker never opened.
bool ListPicker(KbLayer& p, std::string& answer, int field_column, std::string_view kind);

}  // namespace sag
