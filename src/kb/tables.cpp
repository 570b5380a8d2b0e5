/*
 * Sizes and empties the knowledge-base tables, maps item kinds to the links of an object record,
 * and reads and writes the text pool. Allocate must run first, since the text functions check
 * slots against the pool size it sets. Every text change goes through StoreText, which notes the
 * old slot for the undo.
 */
#include "kb/tables.h"

#include <algorithm>

namespace sag {

Capacities CapacitiesForModel(int memory_model) {
  switch (memory_model) {
    case 2:
      return {200, 400, 500, 500, 50, 20, 50};
    case 3:
      return {500, 1000, 1000, 1000, 200, 50, 50};
    default:
      return {100, 200, 150, 150, 50, 20, 50};
  }
}

// File names, modified flag, goal and work mode keep their values.
void Kb::Allocate(const Capacities& c) {
  cap = c;
  const auto n1 = static_cast<size_t>(c.objects + 1);
  objects.assign(n1, ObjectRecord{});
  name_index.assign(n1, 0);
  cells.assign(static_cast<size_t>(c.cells + 1), CodeCell{});
  // Slots start at -5, so 150 texts need 156 entries and slot 0 sits at index 5.
  text_pool.assign(static_cast<size_t>(c.texts + 1 + kMacroSlots), TextSlot{});
  trail.assign(static_cast<size_t>(c.values + 1), ValueRecord{});
  value_head.assign(n1, 0);
  value_type.assign(n1, 0);
  default_link.assign(n1, 0);
  undetermined.assign(n1, 0);
  item_lines.assign(static_cast<size_t>(c.item_lines + 1), std::string{});
  object_count = cell_count = top_text_slot = value_count = 0;
  dependants.stale = true;
  // Counts on instead of restarting, so an earlier count is not met again.
  ++dependants.changes;
  first_free_record = 1;
  journal = StoreJournal{};
}

int16_t ItemLink(const ObjectRecord& o, int kind) {
  switch (kind) {
    case 1:
    case 2:
    case 3:
      return o.definition;
    case 4:
      return o.question;
    case 5:
      return o.value_text;
    case 6:
      return o.explanation;
    default:
      return 0;
  }
}

void SetItemLink(ObjectRecord& o, int kind, int cell) {
  const auto link = static_cast<int16_t>(cell);
  switch (kind) {
    case 1:
    case 2:
    case 3:
      o.definition = link;
      break;
    case 4:
      o.question = link;
      break;
    case 5:
      o.value_text = link;
      break;
    case 6:
      o.explanation = link;
      break;
    default:
      break;
  }
}

void StoreText(Kb& kb, int slot, std::string_view text) {
  if (!ValidSlot(kb, slot)) return;
  // Must precede the fill, or the undo would restore the new text.
  kb.NoteSlot(slot);
  TextSlot& s = kb.Slot(slot);
  const size_t n = std::min<size_t>(text.size(), kTextWidth);
  s.text.fill(' ');
  std::copy_n(text.begin(), n, s.text.begin());
  s.length = static_cast<int16_t>(n);
}

std::string FetchText(const Kb& kb, int slot) {
  if (!ValidSlot(kb, slot)) return {};
  const TextSlot& s = kb.Slot(slot);
  // The clamp keeps the read inside the record: a length of 200 gives 80 characters, a negative
  // one none.
  return std::string(s.text.data(), static_cast<size_t>(std::clamp<int>(s.length, 0, kTextWidth)));
}

void FreeText(Kb& kb, int slot) {
  StoreText(kb, slot, "");
}

}  // namespace sag
