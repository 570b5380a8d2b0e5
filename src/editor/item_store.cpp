#include "editor/item_store.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "editor/editor_layer.h"
#include "expr/compiler.h"
#include "expr/statement_line.h"
#include "kb/items.h"
#include "kb/objects.h"
#include "kb/opcodes.h"
#include "kb/tables.h"
#include "platform/text.h"
#include "ui/menu.h"
#include "ui/message_tables.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace sag {
namespace {

constexpr int kMessageSyntax = 1;
constexpr int kMessageBlock = 15;
constexpr int kMessageOutOfPlace = 17;
constexpr int kMessageInsideBlock = 19;
constexpr int kMessageNotHere = 20;
constexpr int kMessageIncomplete = 23;
constexpr int kMessageDuplicate = 24;
constexpr int kMessageFull = 25;
constexpr int kMessageSettingName = 3;
constexpr int kMenuReplace = 223;  // 223 keep, 224 replace

// Highest usable index of a table: its capacity, never past what exists.
int Highest(int capacity, size_t size) {
  return std::min(capacity, static_cast<int>(size) - 1);
}
int CellLimit(const Kb& kb) {
  return Highest(kb.cap.cells, kb.cells.size());
}
int LineLimit(const Kb& kb) {
  return Highest(kb.cap.item_lines, kb.item_lines.size());
}

bool IsHeader(int code) {
  return code >= kFirstItemKind && code <= kLastItemKind;
}


std::string KeywordOf(const EditorLayer& p, int code) {
  return TrimField(p.msg.Keyword(code));
}

CodeCell& CellAt(Kb& kb, int c) {
  return kb.cells[static_cast<size_t>(c)];
}
ObjectRecord* ObjectAt(Kb& kb, int r) {
  if (r <= 0 || static_cast<size_t>(r) >= kb.objects.size()) return nullptr;
  return &kb.objects[static_cast<size_t>(r)];
}

// Notes what a store changes from here on, so that a store that fails
// part-way never leaves half an item, nor loses the item it was to replace.
// The cells from `first` through `last` are all it may write; everything
// else is noted by the operations that change it.
class StoreUndo {
 public:
  StoreUndo(Kb& kb, int first, int last) : kb_(kb) {
    StoreJournal& j = kb.journal;
    j.objects.clear();
    j.index_runs.clear();
    j.index_values.clear();
    j.slots.clear();
    j.first_cell = first;
    j.cells.assign(kb.cells.begin() + first, kb.cells.begin() + std::max(last + 1, first));
    j.object_count = kb.object_count;
    j.cell_count = kb.cell_count;
    j.top_text_slot = kb.top_text_slot;
    j.modified = kb.modified;
    j.recording = true;
  }
  StoreUndo(const StoreUndo&) = delete;
  StoreUndo& operator=(const StoreUndo&) = delete;
  ~StoreUndo() { kb_.journal.recording = false; }

  // Puts every noted record back, latest change first, so the oldest
  // contents win.
  void Restore() {
    StoreJournal& j = kb_.journal;
    j.recording = false;
    for (auto it = j.objects.rbegin(); it != j.objects.rend(); ++it)
      kb_.objects[static_cast<size_t>(it->first)] = it->second;
    size_t end = j.index_values.size();
    for (auto it = j.index_runs.rbegin(); it != j.index_runs.rend(); ++it) {
      const size_t begin = end - static_cast<size_t>(it->second);
      std::copy(j.index_values.begin() + static_cast<std::ptrdiff_t>(begin),
                j.index_values.begin() + static_cast<std::ptrdiff_t>(end),
                kb_.name_index.begin() + it->first);
      end = begin;
    }
    for (auto it = j.slots.rbegin(); it != j.slots.rend(); ++it) kb_.Slot(it->first) = it->second;
    std::copy(j.cells.begin(), j.cells.end(), kb_.cells.begin() + j.first_cell);
    kb_.object_count = j.object_count;
    kb_.first_free_record = 1;  // records put back may be free again
    kb_.cell_count = j.cell_count;
    kb_.top_text_slot = j.top_text_slot;
    kb_.modified = j.modified;
  }

 private:
  Kb& kb_;
};

// The assignment's target: the text before the first "=".
std::string AssignedName(std::string_view text) {
  return std::string(text.substr(0, text.find('=')));
}

// Releases every object the compiled code references. The walk follows
// whole instructions, so literal bytes that look like a reference are
// stepped over.
void ReleaseCodeReferences(Kb& kb, const std::string& code) {
  size_t at = 0;
  while (at < code.size()) {
    const auto opcode = static_cast<uint8_t>(code[at++]);
    if (opcode == op::kEnd) return;
    size_t operand = 0;
    if (opcode == op::kString) {
      if (at >= code.size()) return;
      operand = 1 + static_cast<uint8_t>(code[at]);
    } else {
      operand = static_cast<size_t>(op::OperandBytes(opcode));
    }
    if (code.size() - at < operand) return;
    if (opcode == op::kObject) {
      const int r = static_cast<int16_t>(static_cast<uint8_t>(code[at]) |
                                         static_cast<uint8_t>(code[at + 1]) << 8);
      ReleaseObject(kb, r);
    }
    at += operand;
  }
}

// Cells from `first` through the item's end cell; the rest of the table
// when the end cell is missing.
int ItemSize(const Kb& kb, int first) {
  const int last = std::min(kb.cell_count, CellLimit(kb));
  for (int c = first; c <= last; ++c) {
    if (kb.cells[static_cast<size_t>(c)].code == END) return c - first + 1;
  }
  return std::max(last - first + 1, 0);
}

// Closes the gap (d < 0) or opens room (d > 0) behind the old item's m
// cells at f, and moves every link behind f along.
void ShiftTail(Kb& kb, int f, int m, int d) {
  const int count = kb.cell_count;
  if (d < 0) {
    for (int c = f + m; c <= count; ++c) CellAt(kb, c + d) = CellAt(kb, c);
    for (int c = count + d + 1; c <= count; ++c) CellAt(kb, c) = kb.cells[0];
  } else if (d > 0) {
    for (int c = count; c >= f + m; --c) CellAt(kb, c + d) = CellAt(kb, c);
    for (int c = f + m; c <= f + m + d - 1; ++c) CellAt(kb, c) = kb.cells[0];
  }
  if (d != 0) {
    const int objects = std::min(kb.object_count, static_cast<int>(kb.objects.size()) - 1);
    for (int r = 1; r <= objects; ++r) {
      ObjectRecord& o = kb.objects[static_cast<size_t>(r)];
      if (o.definition > f || o.question > f || o.explanation > f || o.value_text > f ||
          o.description > f) {
        kb.NoteObject(r);
      }
      for (int16_t* link :
           {&o.definition, &o.question, &o.explanation, &o.value_text, &o.description}) {
        if (*link > f) *link = static_cast<int16_t>(*link + d);
      }
    }
  }
  kb.cell_count = count + d;
}

// Writes the buffer's lines into cells f.. and the end cell after them.
// False after the message of the reference, text slot or compilation that
// failed; the caller puts the tables back.
bool WriteCells(EditorLayer& p, int kind, int f, int n, int object) {
  Kb& kb = p.kb;
  const int last = LastNonEmpty(kb.item_lines, LineLimit(kb));
  const int end_cell = f + n - 1;
  int c = f;
  int current = object;
  for (int i = 1; i <= last; ++i) {
    const SplitResult s = SplitLine(p, kb.item_lines[static_cast<size_t>(i)]);
    if (s.code == kBlankLine) continue;
    if (c >= end_cell) return false;  // more lines than cells were asked for
    CodeCell& cell = CellAt(kb, c);
    cell.indent = static_cast<int16_t>(s.indent);
    cell.code = static_cast<int16_t>(s.code);
    cell.operand = 0;
    const std::string& t = s.operand;
    switch (OperandClassOf(s.code)) {
      case OperandClass::kHeader:
      case OperandClass::kObject: {
        // Blanks around a name are no part of it ("NOT  pump" names pump).
        const int r = ReferenceObject(p, Trim(t));
        if (r == 0) return false;
        cell.operand = static_cast<int16_t>(r);
        if (IsHeader(s.code)) {
          ObjectRecord* o = ObjectAt(kb, r);
          if (o == nullptr) return false;
          // A definition's header carries the kind its body decided.
          if (s.code <= SELECTION && kind >= LOGICAL && kind <= SELECTION)
            cell.code = static_cast<int16_t>(kind);
          kb.NoteObject(r);
          SetItemLink(*o, cell.code, c);
          current = r;
        }
        break;
      }
      case OperandClass::kExpression:
      case OperandClass::kAssignment: {
        std::string_view expression = t;
        if (s.code == ASSIGN) {
          const std::string left = AssignedName(t);
          if (SettingNumber(p, left) == 0 && ReferenceObject(p, left) == 0) return false;
          const size_t eq = t.find('=');
          expression = eq == std::string::npos ? std::string_view() : expression.substr(eq + 1);
        }
        int error_position = 0;
        const std::string code =
            CompileExpression(p, expression, true, error_position, KeywordOf(p, s.code));
        // A line without code would be stored as if it could run.
        if (code.empty()) return false;
        const int slot = AllocateText(p, t, code);
        if (slot == 0) return false;
        cell.operand = static_cast<int16_t>(slot);
        break;
      }
      case OperandClass::kFreeText: {
        const int slot = AllocateText(p, t, "");
        if (slot == 0 && !t.empty()) return false;
        cell.operand = static_cast<int16_t>(slot);
        if (s.code == DESCRIPTION) {
          if (ObjectRecord* o = ObjectAt(kb, current)) {
            kb.NoteObject(current);
            o->description = static_cast<int16_t>(c);
          }
        }
        break;
      }
      default:
        break;
    }
    ++c;
  }
  if (c != end_cell) return false;
  CellAt(kb, c) = CodeCell{0, END, 0};
  return true;
}

bool Store(EditorLayer& p, int kind, std::string_view name, int n, bool may_ask) {
  Kb& kb = p.kb;
  if (n < 0) return false;
  const int a = FindObject(kb, name);
  const ObjectRecord* ao = ObjectAt(kb, a);
  int f = ao != nullptr ? ItemLink(*ao, kind) : 0;
  std::vector<std::string>& lines = kb.item_lines;

  DefinitionsChanged(kb);
  std::optional<StoreUndo> undo;
  if (f != 0) {
    if (kb.work_mode == kReadingSource) {
      ShowMessage(p, kMessageDuplicate, "");
      return false;
    }
    if (may_ask && lines.size() > 1 && UpperText(lines[0]) != UpperText(lines[1]) &&
        ChooseMenu(p, kMenuReplace, 2, p.keys.help_context) != 2) {
      return false;
    }
    const int m = ItemSize(kb, f);
    const int d = n - m;
    if (kb.cell_count + d > CellLimit(kb)) {
      ShowMessage(p, kMessageFull, "");
      return false;
    }
    // The tail moves: every cell from the old item on may change.
    if (n > 0) undo.emplace(kb, f, std::max(kb.cell_count, kb.cell_count + d));
    RemoveItemCells(p, f);
    ShiftTail(kb, f, m, d);
  } else {
    if (kb.cell_count + n > CellLimit(kb)) {
      ShowMessage(p, kMessageFull, "");
      return false;
    }
    f = kb.cell_count + 1;
    if (n > 0) undo.emplace(kb, f, f + n - 1);
    kb.cell_count += n;
  }

  kb.modified = -1;
  if (n == 0) return true;
  if (!WriteCells(p, kind, f, n, a)) {
    undo->Restore();
    return false;
  }
  return true;
}

// What the line begins with as the user wrote it: the keyword, or for a
// line without one (an object name) its first word, so that a misspelt
// keyword is named as written.
std::string WrittenKeyword(const EditorLayer& p, const SplitResult& s) {
  if (s.code != AND_OBJECT) return KeywordOf(p, s.code);
  const std::string text = Trim(s.operand);
  return text.substr(0, text.find(' '));
}

}  // namespace

bool CheckItemLine(EditorLayer& p, std::string_view line, int line_number, bool after_header,
                   int& error_position) {
  const std::vector<std::string>& buffer = p.kb.item_lines;
  if (line_number >= 0 && static_cast<size_t>(line_number) < buffer.size() &&
      buffer[static_cast<size_t>(line_number)] == line)
    return true;
  const SplitResult s = SplitLine(p, line);
  if (s.code == kBlankLine) return true;
  if (!after_header && !IsHeader(s.code)) {
    error_position = s.indent + 1;
    ShowMessage(p, kMessageOutOfPlace, WrittenKeyword(p, s));
    return false;
  }
  if (!CheckLine(p, line, -1, error_position)) return false;
  // Blanks around a name are no part of it, so "NOT  goal" names a setting
  // too.
  if (OperandIsObject(s.code)) {
    const std::string name = Trim(s.operand);
    if (SettingNumber(p, name) > 0) {
      error_position = static_cast<int>(line.find_last_not_of(' ') + 1 - name.size()) + 1;
      ShowMessage(p, kMessageSettingName, name);
      return false;
    }
  }
  return true;
}

bool HeaderAbove(const EditorLayer& p, int line) {
  const std::vector<std::string>& buffer = p.kb.item_lines;
  const int last = std::min(line - 1, static_cast<int>(buffer.size()) - 1);
  for (int i = 1; i <= last; ++i) {
    if (IsHeader(SplitLine(p, buffer[static_cast<size_t>(i)]).code)) return true;
  }
  return false;
}

bool CheckItem(EditorLayer& p, ItemCheck& check, const std::vector<int>* source_lines) {
  check = ItemCheck{};
  const Kb& kb = p.kb;
  const int line_limit = LineLimit(kb);
  const int last = LastNonEmpty(kb.item_lines, line_limit);

  int state = 0;  // before the header; -1 a definition of undecided kind
  bool name_line = false;
  bool question_style = false;
  bool select_line = false;
  int depth = 0;
  std::array<bool, kMaxBlockDepth + 1> had_else{};
  int error_line = 0;
  // The line that ended the item: an incomplete item is reported there.
  const int ending_line = p.shell.source_line;

  auto fail = [&](int message, std::string_view argument) {
    check.error_line = error_line;
    ShowMessage(p, message, argument);
    return false;
  };

  auto at_line = [&](int i) {
    error_line = i;
    if (source_lines != nullptr && static_cast<size_t>(i) < source_lines->size())
      p.shell.source_line = (*source_lines)[static_cast<size_t>(i)];
  };

  // Every line on its own first, as the editor checks each line when the
  // user leaves it and the item only when it is stored: both then name the
  // same fault. Names are checked here too: an object without a name could
  // never be told from "no object", and a malformed one (a note written
  // beside a name) would silently become an object of its own.
  bool header_seen = false;
  for (int i = 1; i <= last; ++i) {
    const std::string& line = kb.item_lines[static_cast<size_t>(i)];
    const int code = SplitLine(p, line).code;
    if (code == kBlankLine) continue;
    at_line(i);
    int position = 0;
    if (!CheckItemLine(p, line, -1, header_seen, position)) {
      check.error_line = error_line;
      return false;
    }
    header_seen = header_seen || IsHeader(code);
  }

  for (int i = 1; i <= last; ++i) {
    const SplitResult s = SplitLine(p, kb.item_lines[static_cast<size_t>(i)]);
    const int code = s.code;
    if (code == kBlankLine) continue;
    ++check.lines;
    at_line(i);
    const std::string k = WrittenKeyword(p, s);

    switch (code) {
      case LOGICAL:
      case VALUE_DEFINITION:
      case SELECTION:
      case QUESTION:
      case VALUE_TEXT:
      case EXPLANATION:
        if (state != 0) return fail(kMessageOutOfPlace, k);
        state = code == LOGICAL ? -1 : code;
        check.name = Trim(s.operand);
        check.header_line = i;
        break;
      case AND_OBJECT:
      case AND_NOT_EXPRESSION:
      case AND_EXPRESSION:
      case AND_NOT_OBJECT:
        if (state == -1 || state == LOGICAL) {
          if (depth > 0) return fail(kMessageInsideBlock, k);
          state = LOGICAL;
          name_line = true;
        } else if (state == SELECTION) {
          if (code != AND_OBJECT) return fail(kMessageNotHere, k);
          if (depth > 0) return fail(kMessageInsideBlock, k);
        } else {
          return fail(kMessageNotHere, k);
        }
        break;
      case OR_NOT_EXPRESSION:
      case OR_EXPRESSION:
      case OR_NOT_OBJECT:
      case OR_OBJECT:
        if (!name_line) return fail(kMessageNotHere, k);
        if (depth > 0) return fail(kMessageInsideBlock, k);
        break;
      case SELECT_ALL:
      case SELECT_FIRST:
      case SELECT_FIRST_KNOWN:
      case SELECT_MINIMUM:
      case SELECT_MAXIMUM:
        // A FILTER line before the selection line has decided the kind
        // already; the selection still needs its mode and first candidate.
        if (select_line) return fail(kMessageOutOfPlace, k);
        if (state != -1 && state != SELECTION) return fail(kMessageNotHere, k);
        if (depth > 0) return fail(kMessageInsideBlock, k);
        state = SELECTION;
        select_line = true;
        break;
      case VALUE:
        if (state != -1 && state != VALUE_DEFINITION) return fail(kMessageNotHere, k);
        state = VALUE_DEFINITION;
        break;
      case WEIGHT:
        if (state == LOGICAL) return fail(kMessageOutOfPlace, k);
        if (state != -1) return fail(kMessageNotHere, k);
        state = LOGICAL;
        break;
      case FILTER:
        if (state == SELECTION) return fail(kMessageOutOfPlace, k);
        if (state != -1) return fail(kMessageNotHere, k);
        state = SELECTION;
        break;
      case TITLE:
        if (state != -1 && (state < LOGICAL || state > SELECTION)) return fail(kMessageNotHere, k);
        if (check.lines != 2) return fail(kMessageOutOfPlace, k);
        break;
      case DESCRIPTION:
        if (state == EXPLANATION) return fail(kMessageNotHere, k);
        break;
      case ASK_MANY:
      case ASK_ONE:
        if (state != QUESTION) return fail(kMessageNotHere, k);
        if (question_style) return fail(kMessageOutOfPlace, k);
        if (depth > 0) return fail(kMessageInsideBlock, k);
        question_style = true;
        break;
      case VALIDATE:
        if (state != QUESTION) return fail(kMessageNotHere, k);
        if (!question_style) return fail(kMessageOutOfPlace, k);
        if (depth > 0) return fail(kMessageInsideBlock, k);
        break;
      case CHOICES:
        if (state != QUESTION) return fail(kMessageNotHere, k);
        if (question_style) return fail(kMessageOutOfPlace, k);
        break;
      case IF:
        // The block stack has room for this many open blocks.
        if (depth >= kMaxBlockDepth) return fail(kMessageInsideBlock, k);
        ++depth;
        had_else[static_cast<size_t>(depth)] = false;
        break;
      case ELSE_IF:
      case ELSE:
        if (depth == 0 || had_else[static_cast<size_t>(depth)]) return fail(kMessageBlock, k);
        if (code == ELSE) had_else[static_cast<size_t>(depth)] = true;
        break;
      case END_IF:
        if (depth == 0) return fail(kMessageBlock, k);
        --depth;
        break;
      case ASSIGN:
        // Storing references the name before "=" and compiles what follows.
        if (state == VALUE_TEXT || state == EXPLANATION) return fail(kMessageNotHere, k);
        if (s.operand.find('=') == std::string::npos || AssignedName(s.operand).empty())
          return fail(kMessageSyntax, "");
        break;
      case ASK:
      case DEFAULT:
      case FORGET_ALL:
      case SHOW_CONCLUSIONS:
      case FORGET_SINCE_MARK:
      case FORGET_FROM:
      case FORGET:
      case MARK:
        if (state == VALUE_TEXT || state == EXPLANATION) return fail(kMessageNotHere, k);
        break;
      case EXIT:
      case HELP:
        if (state != VALUE_TEXT && state != EXPLANATION) return fail(kMessageNotHere, k);
        break;
      default:
        break;
    }
  }

  if (state == 0 || state == -1 || (state == QUESTION && !question_style) || depth > 0) {
    error_line = std::min(error_line + 1, line_limit);
    p.shell.source_line = ending_line;
    return fail(kMessageIncomplete, "");
  }
  check.kind = state;
  check.error_line = error_line;
  return true;
}

bool CheckAndStoreItem(EditorLayer& p, int& error_line, const std::vector<int>* source_lines) {
  ItemCheck check;
  const int ending_line = p.shell.source_line;
  const bool checked = CheckItem(p, check, source_lines);
  error_line = check.error_line;
  if (!checked) return false;
  if (source_lines != nullptr) {
    // A second item of a kind is its header's fault; a table that fills up
    // is no one line's, so that is reported where the item ended.
    p.shell.source_line = ending_line;
    const int a = FindObject(p.kb, check.name);
    const auto h = static_cast<size_t>(check.header_line);
    if (a > 0 && ItemLink(p.kb.objects[static_cast<size_t>(a)], check.kind) != 0 &&
        h < source_lines->size())
      p.shell.source_line = (*source_lines)[h];
  }
  if (Store(p, check.kind, check.name, check.lines + 1, true)) return true;
  error_line = std::max(LastNonEmpty(p.kb.item_lines, LineLimit(p.kb)), 1);
  return false;
}

bool StoreItem(EditorLayer& p, int kind, std::string_view name, int cells_needed) {
  return Store(p, kind, name, cells_needed, true);
}

void RemoveItemCells(EditorLayer& p, int first_cell) {
  Kb& kb = p.kb;
  const int last = std::min(kb.cell_count, CellLimit(kb));
  if (first_cell < 1 || first_cell > last) return;
  const int h = kb.cells[static_cast<size_t>(first_cell)].operand;
  DefinitionsChanged(kb);
  for (int c = first_cell; c <= last; ++c) {
    const CodeCell cell = CellAt(kb, c);
    CellAt(kb, c) = kb.cells[0];
    const int code = cell.code;
    const int operand = cell.operand;
    switch (OperandClassOf(code)) {
      case OperandClass::kHeader:
        ReleaseObject(kb, operand);
        if (ObjectRecord* o = ObjectAt(kb, operand)) {
          kb.NoteObject(operand);
          SetItemLink(*o, code, 0);
        }
        break;
      case OperandClass::kObject:
        ReleaseObject(kb, operand);
        break;
      case OperandClass::kFreeText:
        if (code == DESCRIPTION) {
          if (ObjectRecord* o = ObjectAt(kb, h)) {
            kb.NoteObject(h);
            o->description = 0;
          }
        }
        FreeText(kb, operand);
        break;
      case OperandClass::kNone:
        // Their operand is 0: this empties the scratch slot, like the texts.
        if (code >= FORGET_ALL && code <= MARK) FreeText(kb, operand);
        break;
      case OperandClass::kExpression:
      case OperandClass::kAssignment:
        if (operand <= 0) break;
        if (code == ASSIGN) {
          // Storing took a reference only for a name that is no setting.
          const std::string left = AssignedName(FetchText(kb, operand));
          if (SettingNumber(p, left) == 0) ReleaseObject(kb, FindObject(kb, left));
        }
        ReleaseCodeReferences(kb, FetchText(kb, operand + 1));
        FreeText(kb, operand);
        FreeText(kb, operand + 1);
        break;
      case OperandClass::kEnd:
        return;
      case OperandClass::kNotStored:
        break;
    }
  }
}

bool DeleteItem(EditorLayer& p, int first_cell) {
  Kb& kb = p.kb;
  if (first_cell < 1 || first_cell > std::min(kb.cell_count, CellLimit(kb))) return false;
  const CodeCell& header = kb.cells[static_cast<size_t>(first_cell)];
  if (!IsHeader(header.code)) return false;
  // The item to go is the one at first_cell, so there is nothing to confirm.
  return Store(p, header.code, StoredName(kb, header.operand), 0, false);
}

}  // namespace sag
