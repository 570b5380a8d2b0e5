// The full-screen item editor: the lines of the item line buffer edited one
// at a time, each line checked as it is left, the item checked and stored
// as a whole from its command menu.
#pragma once

namespace sag {

struct EditorLayer;

// Edits the item whose lines are in the item line buffer; `item` is its
// first cell, 0 for a new item. Returns when the user leaves the editor.
void ItemEditor(EditorLayer& p, int top_line, int current_line, int column, int item);

// Brings `current_line` into the window of the work area, scrolling by one
// line when it is just outside and centring it when it is far away, and
// redraws from the first line that may have changed. `top_line` follows.
void RedrawItemWindow(EditorLayer& p, int& top_line, int current_line);

}  // namespace sag
