// The knowledge-base editor menu: picks an item by object name and kind, or
// walks the items in storage order, and starts the listings.
#pragma once

#include <string>

namespace sag {

struct EditorLayer;

// What the editor remembers between its uses.
struct EditorState {
  int last_entry = 1;     // the menu reopens on it
  std::string last_name;  // default of the next object-name prompt, for the whole run
};

// Runs until the user leaves the menu with Esc.
void EditorMenu(EditorLayer& p);

}  // namespace sag
