#include "kb/listings.h"

#include <array>

#include "kb/items.h"
#include "kb/kb_layer.h"
#include "kb/tables.h"
#include "platform/keys.h"
#include "ui/menu.h"
#include "ui/screen.h"

namespace sag {
namespace {

enum Listing : int {
  kDefinitions = 1,
  kQuestions = 2,
  kValueTexts = 3,
  kExplanations = 4,
  kStorageOrder = 5,
  kByObject = 6,
};

// Source lines of the item, then an empty line. False once the user gave
// Esc at a page pause: the listing stops there.
bool ListItem(KbLayer& p, int first_cell) {
  const Kb& kb = p.kb;
  for (int c = first_cell; c <= kb.cell_count && kb.cells[static_cast<size_t>(c)].code != END; ++c)
    PrintText(p, RenderCell(p, c), 1);
  PrintText(p, "", 1);
  return p.keys.last_key != key::Esc;
}

// The items of the given kinds of every object, in name order.
template <size_t N>
void ListByName(KbLayer& p, const std::array<int, N>& kinds) {
  for (int i = 1; i <= p.kb.object_count; ++i) {
    const ObjectRecord& o =
        p.kb.objects[static_cast<size_t>(p.kb.name_index[static_cast<size_t>(i)])];
    for (int kind : kinds) {
      const int first = ItemLink(o, kind);
      if (first != 0 && !ListItem(p, first)) return;
    }
  }
}

}  // namespace

void ListingsMenu(KbLayer& p, int help_context) {
  if (p.kb.cell_count == 0) return;
  const int entry = ChooseMenu(p, 262, 6, help_context);
  if (entry == 0) return;
  NormalColours(p);
  p.keys.last_key.clear();
  switch (entry) {
    case kDefinitions:
      ListByName(p, std::array{int{LOGICAL}});
      break;
    case kQuestions:
      ListByName(p, std::array{int{QUESTION}});
      break;
    case kValueTexts:
      ListByName(p, std::array{int{VALUE_TEXT}});
      break;
    case kExplanations:
      ListByName(p, std::array{int{EXPLANATION}});
      break;
    case kStorageOrder:
      for (int c = 1; c != 0 && ListItem(p, c);) c = NextItem(p.kb, c);
      break;
    case kByObject:
      ListByName(p, std::array{int{LOGICAL}, int{QUESTION}, int{VALUE_TEXT}, int{EXPLANATION}});
      break;
    default:
      break;
  }
}

}  // namespace sag
