#include "editor/editor_menu.h"

#include <algorithm>
#include <string>

#include "editor/editor_layer.h"
#include "editor/item_editor.h"
#include "kb/items.h"
#include "kb/listings.h"
#include "kb/name_entry.h"
#include "kb/objects.h"
#include "kb/tables.h"
#include "platform/keys.h"
#include "platform/text.h"
#include "ui/keyboard.h"
#include "ui/menu.h"
#include "ui/message_tables.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace sag {
namespace {

enum Entry : int {
  kDefinition = 1,
  kExplanation = 2,
  kQuestion = 3,
  kValueText = 4,
  kFirstItem = 5,
  kLastItem = 6,
  kListScreen = 7,
  kListPrinter = 8,
};


// The item an object has for the menu entry (1..4).
int ItemOf(const ObjectRecord& o, int entry) {
  switch (entry) {
    case kDefinition:
      return o.definition;
    case kExplanation:
      return o.explanation;
    case kQuestion:
      return o.question;
    default:
      return o.value_text;
  }
}

// First cell of the last stored item; 0 in an empty knowledge base.
int LastItem(const Kb& kb) {
  if (kb.cell_count == 0) return 0;
  for (int c = kb.cell_count - 1; c >= 1; --c)
    if (kb.cells[static_cast<size_t>(c)].code == END) return c + 1;
  return 1;
}

void RunListings(EditorLayer& p, int entry) {
  const std::string old = SettingValue(p.msg, 4);
  SetSettingValue(p.msg, 4, entry == kListScreen ? " 0" : " 1");
  p.screen.lines_since_pause = 0;
  ListingsMenu(p, entry + 18);
  SetSettingValue(p.msg, 4, old);
}

}  // namespace

void EditorMenu(EditorLayer& p) {
  std::fill(p.kb.item_lines.begin(), p.kb.item_lines.end(), std::string());
  EditorState& e = p.editor;
  e.last_entry = 1;
  // The kind word and name of the last item asked for by name since the
  // menu opened: a new item's header line when there is nothing to walk.
  std::string word;
  std::string name;
  for (;;) {
    ShowTitleBar(p, 0);
    // Opens on the last entry; the blanks go before keys still waiting, which
    // a macro recorded with the menu already there.
    QueueKeysFirst(p, std::string(static_cast<size_t>(std::max(e.last_entry - 1, 0)), ' '));
    const int entry = ChooseMenu(p, 185, 8, 8);
    if (entry == 0) return;
    e.last_entry = entry;
    int item = 0;
    if (entry <= kValueText) {
      const std::string menu_text = MessageText(p, 184 + entry);
      const std::string w = UpperText(menu_text.substr(0, menu_text.find(',')));
      p.keys.help_context = entry + 20;
      std::string answer = NameEntry(p, MessageText(p, 92) + w, e.last_name, kKindObject, kAnyName);
      answer.erase(answer.find_last_not_of(' ') + 1);
      if (answer.empty()) continue;
      e.last_name = answer;
      word = w;
      name = answer;
      const int o = FindObject(p.kb, answer);
      if (o != 0) item = ItemOf(p.kb.objects[static_cast<size_t>(o)], entry);
    } else if (entry == kFirstItem) {
      item = p.kb.cell_count != 0 ? 1 : 0;
    } else if (entry == kLastItem) {
      item = LastItem(p.kb);
    } else {
      RunListings(p, entry);
      continue;
    }
    LoadItemLines(p, item);
    if (item == 0) p.kb.item_lines[1] = word + " " + name;
    // Line 1 is checked first, before whatever keys are still waiting.
    QueueKeysFirst(p, key::Down);
    ClearRegion(p, kWorkArea);
    ItemEditor(p, 1, 1, 1, item);
  }
}

}  // namespace sag
