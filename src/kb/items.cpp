#include "kb/items.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "kb/kb_layer.h"
#include "kb/objects.h"
#include "kb/opcodes.h"
#include "kb/tables.h"
#include "platform/text.h"
#include "ui/message_tables.h"

namespace sag {
namespace {

// Calls `found` with each object record the compiled code references,
// until it answers true. Walks the instructions, so that literal bytes that
// happen to look like a reference do not count.
template <typename Found>
bool ForEachCodeReference(std::string_view code, Found found) {
  size_t at = 0;
  while (at < code.size()) {
    const auto opcode = static_cast<unsigned char>(code[at]);
    if (opcode == op::kEnd) return false;
    if (opcode == op::kObject && at + 2 < code.size()) {
      const int r = static_cast<int16_t>(static_cast<unsigned char>(code[at + 1]) |
                                         static_cast<unsigned char>(code[at + 2]) << 8);
      if (found(r)) return true;
    }
    // A string literal's size comes from its length byte.
    const size_t operand =
        opcode != op::kString ? static_cast<size_t>(op::OperandBytes(opcode))
        : at + 1 < code.size() ? 1 + static_cast<size_t>(static_cast<unsigned char>(code[at + 1]))
                               : 1;
    at += 1 + operand;
  }
  return false;
}

// Whether `text` contains the lower-case `name`, the text's letters folded:
// source texts keep the case they were typed in.
bool ContainsName(std::string_view text, std::string_view name) {
  if (name.empty() || name.size() > text.size()) return false;
  const size_t last = text.size() - name.size();
  for (size_t i = 0; i <= last; ++i) {
    size_t k = 0;
    while (k < name.size() && AsciiLower(text[i + k]) == name[k]) ++k;
    if (k == name.size()) return true;
  }
  return false;
}

std::string_view SlotView(const Kb& kb, int slot) {
  if (!ValidSlot(kb, slot)) return {};
  const TextSlot& s = kb.Slot(slot);
  return {s.text.data(), static_cast<size_t>(std::clamp<int>(s.length, 0, kTextWidth))};
}

bool ValidCell(const Kb& kb, int cell) {
  return cell > 0 && static_cast<size_t>(cell) < kb.cells.size();
}

// The stored name without trailing blanks, as the source texts are searched
// for it.
std::string_view SearchName(const Kb& kb, int record) {
  const auto& field = kb.objects[static_cast<size_t>(record)].name;
  std::string_view name(field.data(), field.size());
  return name.substr(0, name.find_last_not_of(' ') + 1);
}

// Keyword codes whose operand is an object a definition needs.
bool NamesObjectLine(int code) {
  switch (code) {
    case AND_OBJECT:
    case AND_NOT_OBJECT:
    case OR_NOT_OBJECT:
    case OR_OBJECT:
    case SELECT_ALL:
    case SELECT_FIRST:
    case SELECT_FIRST_KNOWN:
    case SELECT_MINIMUM:
    case SELECT_MAXIMUM:
      return true;
    default:
      return false;
  }
}

// Keyword codes whose expression a definition evaluates.
bool NamesObjectInCode(int code) {
  switch (code) {
    case OR_NOT_EXPRESSION:
    case OR_EXPRESSION:
    case AND_NOT_EXPRESSION:
    case AND_EXPRESSION:
    case IF:
    case ELSE_IF:
    case WEIGHT:
    case FILTER:
    case DEFAULT:
    case VALUE:
    case ASSIGN:
      return true;
    default:
      return false;
  }
}

// Calls `named` for every object q's definition item names, in the order
// of its lines, as ItemRefersToObject decides it, leaving out those that
// `wanted` (a cheap test) refuses; stops when `named` answers true.
template <typename Wanted, typename Named>
bool ForEachNamedObject(const Kb& kb, int q, Wanted wanted, Named named) {
  const int header = kb.objects[static_cast<size_t>(q)].definition;
  if (!ValidCell(kb, header)) return false;
  const int count = std::min(kb.object_count, static_cast<int>(kb.objects.size()) - 1);
  for (int c = header + 1; c <= kb.cell_count && ValidCell(kb, c); ++c) {
    const CodeCell& cell = kb.cells[static_cast<size_t>(c)];
    if (cell.code == END) return false;
    if (NamesObjectLine(cell.code)) {
      const int r = cell.operand;
      if (r > 0 && r <= count && wanted(r) && named(r)) return true;
    } else if (NamesObjectInCode(cell.code) && cell.operand > 0) {
      // A reference counts only where the source text has the name too.
      const std::string_view source = SlotView(kb, cell.operand);
      const bool stop = ForEachCodeReference(SlotView(kb, cell.operand + 1), [&](int r) {
        return r > 0 && r <= count && wanted(r) && ContainsName(source, SearchName(kb, r)) &&
               named(r);
      });
      if (stop) return true;
    }
  }
  return false;
}

void BuildDependants(Kb& kb) {
  DependantIndex& index = kb.dependants;
  const int count = std::clamp(kb.object_count, 0, static_cast<int>(kb.objects.size()) - 1);
  // Pairs (named object, definition's object), collected definition by
  // definition, so that each object's entries come out ascending.
  std::vector<int16_t>& pairs = index.scratch;
  pairs.clear();
  index.start.assign(static_cast<size_t>(count) + 2, 0);
  std::vector<int>& last = index.start;  // the last definition counted for p, before the sums
  for (int q = 1; q <= count; ++q) {
    ForEachNamedObject(
        kb, q, [&](int r) { return last[static_cast<size_t>(r)] != q; },
        [&](int named) {
          last[static_cast<size_t>(named)] = q;
          pairs.push_back(static_cast<int16_t>(named));
          pairs.push_back(static_cast<int16_t>(q));
          return false;
        });
  }
  std::fill(index.start.begin(), index.start.end(), 0);
  for (size_t i = 0; i < pairs.size(); i += 2) ++index.start[static_cast<size_t>(pairs[i]) + 1];
  for (size_t p = 1; p < index.start.size(); ++p) index.start[p] += index.start[p - 1];
  index.users.assign(pairs.size() / 2, 0);
  std::vector<int> fill(index.start.begin(), index.start.end() - 1);
  for (size_t i = 0; i < pairs.size(); i += 2) {
    index.users[static_cast<size_t>(fill[static_cast<size_t>(pairs[i])]++)] = pairs[i + 1];
  }
  index.walk_object = 0;
  index.stale = false;
}

}  // namespace

std::string RenderCell(const KbLayer& p, int cell) {
  if (!ValidCell(p.kb, cell)) return {};
  const CodeCell& c = p.kb.cells[static_cast<size_t>(cell)];
  std::string text;
  if (c.code == AND_OBJECT) {
    text = StoredName(p.kb, c.operand);
  } else {
    const std::string kw =
        c.code >= kBlankLine && c.code <= END ? TrimField(p.msg.Keyword(c.code)) : std::string();
    // Operand 0 is no text: the scratch slot may hold code being run.
    const std::string operand = OperandIsObject(c.code) ? StoredName(p.kb, c.operand)
                                : c.operand == 0        ? std::string()
                                                        : FetchText(p.kb, c.operand);
    text = kw + " " + operand;
  }
  const size_t end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return std::string(static_cast<size_t>(std::clamp<int>(c.indent, 0, kTextWidth)), ' ') + text;
}

bool LoadItemLines(KbLayer& p, int first_cell) {
  Kb& kb = p.kb;
  std::fill(kb.item_lines.begin(), kb.item_lines.end(), std::string());
  if (first_cell == 0) return true;
  if (!ValidCell(kb, first_cell)) return false;
  const int last_line = static_cast<int>(kb.item_lines.size()) - 1;
  for (int c = first_cell; c <= kb.cell_count && ValidCell(kb, c); ++c) {
    if (kb.cells[static_cast<size_t>(c)].code == END) return true;
    const int line = c - first_cell + 1;
    if (line > last_line) return false;
    kb.item_lines[static_cast<size_t>(line)] = RenderCell(p, c);
  }
  return false;
}

int NextItem(const Kb& kb, int first_cell) {
  if (first_cell <= 0) return 0;
  for (int c = first_cell; c <= kb.cell_count - 1 && ValidCell(kb, c); ++c) {
    if (kb.cells[static_cast<size_t>(c)].code == END) return c + 1;
  }
  return 0;
}

int PreviousItem(const Kb& kb, int first_cell) {
  if (first_cell < 2) return 0;
  const int start = std::min<int>(first_cell - 2, static_cast<int>(kb.cells.size()) - 1);
  for (int c = start; c >= 1; --c) {
    if (kb.cells[static_cast<size_t>(c)].code == END) return c + 1;
  }
  return 1;
}

int ItemRefersToObject(const Kb& kb, int p, int q) {
  if (q <= 0 || q > kb.object_count || p <= 0 || p > kb.object_count) return 0;
  if (static_cast<size_t>(q) >= kb.objects.size() || static_cast<size_t>(p) >= kb.objects.size())
    return 0;
  auto is_p = [p](int r) { return r == p; };
  return ForEachNamedObject(kb, q, is_p, is_p) ? q : 0;
}

void RaiseReferenceCounts(Kb& kb) {
  std::vector<int> named(kb.objects.size(), 0);
  auto count = [&](int r) {
    if (r > 0 && r <= kb.object_count && static_cast<size_t>(r) < named.size())
      ++named[static_cast<size_t>(r)];
    return false;
  };
  const int last = std::min<int>(kb.cell_count, static_cast<int>(kb.cells.size()) - 1);
  for (int c = 1; c <= last; ++c) {
    const CodeCell& cell = kb.cells[static_cast<size_t>(c)];
    switch (OperandClassOf(cell.code)) {
      case OperandClass::kHeader:
      case OperandClass::kObject:
        count(cell.operand);
        break;
      case OperandClass::kExpression:
      case OperandClass::kAssignment:
        // An assignment's own object is named by its text, and counted only
        // when it is no setting: the count may be higher, never lower.
        if (cell.operand > 0) ForEachCodeReference(SlotView(kb, cell.operand + 1), count);
        break;
      default:
        break;
    }
  }
  for (size_t r = 1; r < named.size(); ++r) {
    int16_t& references = kb.objects[r].references;
    if (references < named[r]) references = static_cast<int16_t>(std::min(named[r], 32767));
  }
}

void DefinitionsChanged(Kb& kb) {
  kb.dependants.stale = true;
  ++kb.dependants.changes;
}

int NextDependant(Kb& kb, int p, int after) {
  if (kb.dependants.stale) BuildDependants(kb);
  DependantIndex& index = kb.dependants;
  if (p <= 0 || static_cast<size_t>(p) + 1 >= index.start.size()) return 0;
  const int first = index.start[static_cast<size_t>(p)];
  const int last = index.start[static_cast<size_t>(p) + 1];
  if (first == last) return 0;  // most objects name none
  int at = 0;
  if (index.walk_object == p && index.walk_at >= first && index.walk_at < last &&
      index.users[static_cast<size_t>(index.walk_at)] == after) {
    at = index.walk_at + 1;  // each object comes once, in ascending order
  } else {
    const auto begin = index.users.begin();
    at = static_cast<int>(std::upper_bound(begin + first, begin + last, after) - begin);
  }
  // An empty walk leaves the place of the walk it may be nested in.
  if (at >= last) return 0;
  index.walk_object = p;
  index.walk_at = at;
  return index.users[static_cast<size_t>(at)];
}

}  // namespace sag
