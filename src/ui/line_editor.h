// The one-line editor behind every place the user types text: the command
// prompt, the lines of the item editor, answers and names with a default.
#pragma once

#include <string>

namespace sag {

struct UiLayer;

// Modes of EditLine.
inline constexpr int kEditCommand = 0;   // command prompt and answers
inline constexpr int kEditItemLine = 1;  // a line of the item editor
inline constexpr int kEditDefault = 2;   // a value or name with a proposed default

// Edits `text` on the cursor's row, starting at the cursor's column, with the
// cursor at the 1-based `cursor_position`. Returns with the ending key in
// p.keys.last_key, the text without trailing blanks and the cursor position
// at exit; the caller decides what the ending key means.
void EditLine(UiLayer& p, std::string& text, int& cursor_position, int mode);

// True for the characters that separate words for word-wise movement.
bool IsWordDelimiter(char c);

}  // namespace sag
