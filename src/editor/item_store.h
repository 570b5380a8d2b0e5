// Every change to the items of a knowledge base: the lines of one item in
// the item line buffer are checked as a whole, then stored as code cells,
// replacing the object's earlier item of the same kind; items are removed
// with everything their cells hold.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kb/kb_layer.h"

namespace sag {

struct EditorLayer;

// Deepest nesting of IF blocks an item may have.
inline constexpr int kMaxBlockDepth = 20;


// The check each item line gets wherever it comes from: as the item editor
// leaves it and in the item check below, so that the source reader and the
// editor refuse the same lines with the same messages. A line before the
// item's header must be a header (message 17 naming the line's first word);
// then the line's own operand check. A line equal to item line
// `line_number` passes unchecked (-1: none does).
bool CheckItemLine(EditorLayer& p, std::string_view line, int line_number, bool after_header,
                   int& error_position);

// Whether a header line stands among item lines 1 .. line - 1.
bool HeaderAbove(const EditorLayer& p, int line);

// Checks item lines 1 up to the last non-empty one. On failure a message
// has been shown and `check.error_line` says where the cursor belongs.
// With `source_lines` (the file line of each buffer line), each message is
// listed with the number of the line it is about.
bool CheckItem(EditorLayer& p, ItemCheck& check, const std::vector<int>* source_lines = nullptr);

// Checks and stores the item in the buffer. `error_line` is the failing
// line, the line after the last for an incomplete item, the last line when
// storing failed. A failure leaves the tables exactly as they were.
bool CheckAndStoreItem(EditorLayer& p, int& error_line,
                       const std::vector<int>* source_lines = nullptr);

// Stores the buffer's lines as the item of `kind` for the object `name`,
// needing `cells_needed` cells (its lines and the end cell); 0 deletes the
// object's item of that kind. A failure leaves the tables as they were.
bool StoreItem(EditorLayer& p, int kind, std::string_view name, int cells_needed);

// Blanks the item's cells through its end cell, releasing the objects and
// text slots they hold and unlinking the item. Leaves the gap.
void RemoveItemCells(EditorLayer& p, int first_cell);

// Deletes the item whose header cell is `first_cell`; nothing is asked.
bool DeleteItem(EditorLayer& p, int first_cell);

}  // namespace sag
