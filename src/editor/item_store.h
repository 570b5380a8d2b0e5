// Every change to the items of a knowledge base: the lines of one item in
// the item line buffer are checked as a whole, then stored as code cells,
// replacing the object's earlier item of the same kind; items are removed
// with everything their cells hold.
#pragma once

#include <string>
#include <string_view>

namespace sag {

class Program;

// Deepest nesting of IF blocks an item may have.
inline constexpr int kMaxBlockDepth = 20;

struct ItemCheck {
  int kind = 0;        // item kind 1..6 of a valid item
  std::string name;    // the header line's operand
  int lines = 0;       // counted (non-blank, non-comment) lines
  int error_line = 0;  // buffer line of the fault (blank lines counted)
};

// Checks item lines 1 up to the last non-empty one. On failure a message
// has been shown and `check.error_line` says where the cursor belongs.
bool CheckItem(Program& p, ItemCheck& check);

// Checks and stores the item in the buffer. `error_line` is the failing
// line, the line after the last for an incomplete item, the last line when
// storing failed. A failure leaves the tables exactly as they were.
bool CheckAndStoreItem(Program& p, int& error_line);

// Stores the buffer's lines as the item of `kind` for the object `name`,
// needing `cells_needed` cells (its lines and the end cell); 0 deletes the
// object's item of that kind. A failure leaves the tables as they were.
bool StoreItem(Program& p, int kind, std::string_view name, int cells_needed);

// Blanks the item's cells through its end cell, releasing the objects and
// text slots they hold and unlinking the item. Leaves the gap.
void RemoveItemCells(Program& p, int first_cell);

// Deletes the item whose header cell is `first_cell`; nothing is asked.
bool DeleteItem(Program& p, int first_cell);

}  // namespace sag
