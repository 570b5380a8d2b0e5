#include "kb/items.h"

#include <algorithm>
#include <string_view>

#include "kb/kb_layer.h"
#include "kb/objects.h"
#include "kb/opcodes.h"
#include "kb/tables.h"
#include "platform/text.h"
#include "ui/message_tables.h"

namespace sag {
namespace {

// Walks the instructions, so that literal bytes that happen to look like a
// reference do not count.
bool CodeNamesObject(std::string_view code, int record) {
  size_t at = 0;
  while (at < code.size()) {
    const auto opcode = static_cast<unsigned char>(code[at]);
    if (opcode == op::kEnd) return false;
    if (opcode == op::kObject && at + 2 < code.size()) {
      const int r = static_cast<int16_t>(static_cast<unsigned char>(code[at + 1]) |
                                         static_cast<unsigned char>(code[at + 2]) << 8);
      if (r == record) return true;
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
  const int header = kb.objects[static_cast<size_t>(q)].definition;
  if (!ValidCell(kb, header)) return 0;
  // Forward chaining asks this for every object on every store: read the
  // tables in place, and decode code only when the source has the name.
  const auto& field = kb.objects[static_cast<size_t>(p)].name;
  std::string_view name(field.data(), field.size());
  name = name.substr(0, name.find_last_not_of(' ') + 1);
  for (int c = header + 1; c <= kb.cell_count && ValidCell(kb, c); ++c) {
    const CodeCell& cell = kb.cells[static_cast<size_t>(c)];
    switch (cell.code) {
      case END:
        return 0;
      case AND_OBJECT:
      case AND_NOT_OBJECT:
      case OR_NOT_OBJECT:
      case OR_OBJECT:
      case SELECT_ALL:
      case SELECT_FIRST:
      case SELECT_FIRST_KNOWN:
      case SELECT_MINIMUM:
      case SELECT_MAXIMUM:
        if (cell.operand == p) return q;
        break;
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
        if (cell.operand > 0 && ContainsName(SlotView(kb, cell.operand), name) &&
            CodeNamesObject(SlotView(kb, cell.operand + 1), p)) {
          return q;
        }
        break;
      default:
        break;
    }
  }
  return 0;
}

}  // namespace sag
