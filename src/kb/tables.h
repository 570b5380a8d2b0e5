// The knowledge-base tables: fixed-capacity arrays of fixed-size records,
// laid out as the compiled file stores them. Index 0 of every table is "none".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sag {

struct Capacities {
  int objects = 100;    // N1
  int values = 200;     // N2
  int cells = 150;      // N3
  int texts = 150;      // N4
  int item_lines = 50;  // N5
  int goals = 20;       // N6
  int eval_stack = 50;  // N7
};

Capacities CapacitiesForModel(int memory_model);

inline constexpr int kNameWidth = 32;
inline constexpr int kTextWidth = 80;
inline constexpr int kMacroSlots = 5;

// 44 bytes: name, four item links, reference count, description link.
struct ObjectRecord {
  std::array<char, kNameWidth> name{};
  int16_t definition = 0;
  int16_t question = 0;
  int16_t value_text = 0;
  int16_t explanation = 0;
  int16_t references = 0;
  int16_t description = 0;
};
static_assert(sizeof(ObjectRecord) == 44);

// The link that an item of `kind` (1..6) hangs on; kinds 1..3 share the
// definition link. Other kinds read 0 and set nothing.
int16_t ItemLink(const ObjectRecord& o, int kind);
void SetItemLink(ObjectRecord& o, int kind, int cell);

// 6 bytes: one line of an item.
struct CodeCell {
  int16_t indent = 0;
  int16_t code = 0;
  int16_t operand = 0;
};
static_assert(sizeof(CodeCell) == 6);

// 82 bytes in memory: text and length (0 = free).
struct TextSlot {
  std::array<char, kTextWidth> text{};
  int16_t length = 0;
};
static_assert(sizeof(TextSlot) == 82);

// 36 bytes: one value in the trail.
struct ValueRecord {
  int16_t object = 0;
  std::array<char, kNameWidth> value{};
  int16_t link = 0;
};
static_assert(sizeof(ValueRecord) == 36);

enum WorkMode : int { kIdle = 0, kReadingSource = 1, kConsulting = 3 };

// The keyword codes of item lines. The texts come from the message file; the
// codes are stored in cells and compiled files, so they never change.
enum KeywordCode : int {
  AND_OBJECT = 0,  // no keyword: the line is an object name
  LOGICAL = 1,     // headers 1..6 double as the item kinds
  VALUE_DEFINITION = 2,
  SELECTION = 3,
  QUESTION = 4,
  VALUE_TEXT = 5,
  EXPLANATION = 6,
  OR_NOT_EXPRESSION = 7,
  OR_EXPRESSION = 8,
  AND_NOT_EXPRESSION = 9,
  AND_EXPRESSION = 10,
  AND_NOT_OBJECT = 11,
  OR_NOT_OBJECT = 12,
  OR_OBJECT = 13,
  ASK = 14,
  EXPLAIN = 15,
  SHOW = 16,
  EVALUATE = 17,
  SELECT_ALL = 18,
  SELECT_FIRST = 19,
  SELECT_FIRST_KNOWN = 20,
  SELECT_MINIMUM = 21,
  SELECT_MAXIMUM = 22,
  IF = 23,
  ELSE_IF = 24,
  VALIDATE = 25,
  WEIGHT = 26,
  PRINT = 27,
  FILTER = 28,
  DEFAULT = 29,
  VALUE = 30,
  TITLE = 31,
  TEXT = 32,
  PAUSE = 33,
  STOP = 34,
  DESCRIPTION = 35,
  RUN = 36,
  KEYWORD_37 = 37,
  ASK_MANY = 38,
  ASK_ONE = 39,
  CHOICES = 40,
  FORGET_ALL = 41,
  SHOW_CONCLUSIONS = 42,
  FORGET_SINCE_MARK = 43,
  FORGET_FROM = 44,
  FORGET = 45,
  MARK = 46,
  ASSIGN = 47,
  EXIT = 48,
  ELSE = 49,
  END_IF = 50,
  KEYWORD_51 = 51,
  HELP = 52,
  KEYS = 53,
  KEYWORD_54 = 54,
  KEYWORD_55 = 55,
  END = 56,  // closes every item; never typed
};
inline constexpr int kBlankLine = -1;  // blank or comment line: no cell

// What a cell's operand holds, by keyword code.
enum class OperandClass {
  kNotStored,   // blank or comment line
  kHeader,      // object record; the keyword code is the item kind
  kObject,      // object record
  kExpression,  // text slot k: source; k + 1: compiled code
  kAssignment,  // as kExpression; the source is "name=expression"
  kFreeText,    // text slot, 0 for an empty text
  kNone,        // always 0
  kEnd,         // end cell, operand 0
};

constexpr OperandClass OperandClassOf(int code) {
  if (code == kBlankLine) return OperandClass::kNotStored;
  if (code == AND_OBJECT) return OperandClass::kObject;
  if (code >= LOGICAL && code <= EXPLANATION) return OperandClass::kHeader;
  if (code >= OR_NOT_EXPRESSION && code <= AND_EXPRESSION) return OperandClass::kExpression;
  if (code >= AND_NOT_OBJECT && code <= SELECT_MAXIMUM) return OperandClass::kObject;
  if (code >= IF && code <= VALUE) return OperandClass::kExpression;
  if (code >= TITLE && code <= CHOICES) return OperandClass::kFreeText;
  if (code == FORGET_FROM || code == FORGET) return OperandClass::kObject;
  if (code == ASSIGN) return OperandClass::kAssignment;
  if (code >= KEYWORD_51 && code <= KEYS) return OperandClass::kFreeText;
  if (code == END) return OperandClass::kEnd;
  return OperandClass::kNone;  // 41..43, 46, 48..50, 54, 55 and anything unknown
}

// Whether the operand names an object record (headers included).
constexpr bool OperandIsObject(int code) {
  const OperandClass c = OperandClassOf(code);
  return c == OperandClass::kObject || c == OperandClass::kHeader;
}
// Whether the operand is a text slot followed by a slot of compiled code.
constexpr bool OperandIsExpression(int code) {
  const OperandClass c = OperandClassOf(code);
  return c == OperandClass::kExpression || c == OperandClass::kAssignment;
}

inline constexpr int kFirstItemKind = LOGICAL;
inline constexpr int kLastItemKind = EXPLANATION;

// For each object, the objects whose definition items name it: what
// forward chaining visits after a store. It is derived from the cells and
// names alone, so it is built again from them on the first use after a
// change made it stale (DefinitionsChanged, kb/items.h).
struct DependantIndex {
  bool stale = true;
  uint32_t changes = 0;  // counts every change of the definitions
  std::vector<int> start;        // object p's entries: users[start[p] .. start[p + 1])
  std::vector<int16_t> users;    // ascending for each object
  std::vector<int16_t> scratch;  // building space, kept between builds
  // Where the last walk stood (object, position in users): the next step
  // of the same walk needs no search.
  int walk_object = 0;
  int walk_at = 0;
};

// What an item store changes, noted while it runs, so that a store that
// fails part-way can put back exactly these records and no others.
struct StoreJournal {
  bool recording = false;
  std::vector<std::pair<int, ObjectRecord>> objects;  // record, as it was
  std::vector<std::pair<int, int>> index_runs;        // first name index position, length
  std::vector<int16_t> index_values;                  // the runs' positions, as they were
  std::vector<std::pair<int, TextSlot>> slots;        // text slot, as it was
  int first_cell = 0;
  std::vector<CodeCell> cells;  // cells from first_cell on, as they were
  int object_count = 0;
  int cell_count = 0;
  int top_text_slot = 0;
  int modified = 0;
};

struct Kb {
  Capacities cap;

  std::vector<ObjectRecord> objects;  // 0..N1
  std::vector<int16_t> name_index;    // 0..N1
  std::vector<CodeCell> cells;        // 0..N3
  std::vector<TextSlot> text_pool;    // -5..N4, stored from index 0
  std::vector<ValueRecord> trail;     // 0..N2
  // Per-object run-time words, 0..N1.
  std::vector<int16_t> value_head;
  std::vector<int16_t> value_type;
  std::vector<int16_t> default_link;
  std::vector<int16_t> undetermined;
  std::vector<std::string> item_lines;  // 0..N5
  std::array<std::string, 101> pick_list;

  int object_count = 0;
  int cell_count = 0;
  int top_text_slot = 0;
  int value_count = 0;
  int modified = 0;  // -1 after a change not yet saved
  std::string kb_file;
  std::string source_file;
  std::string values_file;
  int work_mode = kIdle;
  int goal_object = 0;
  // Every record below this one has references: where the search for a
  // free record starts. Whatever frees a record lowers it.
  int first_free_record = 1;
  DependantIndex dependants;
  StoreJournal journal;

  // Sizes every table for `c`, all empty.
  void Allocate(const Capacities& c);

  // Called before a record, index positions or a text slot change: while
  // an item store runs, its old contents are noted for the undo.
  void NoteObject(int record) {
    if (journal.recording) journal.objects.emplace_back(record, objects[static_cast<size_t>(record)]);
  }
  void NoteIndexRun(int first, int last) {
    if (!journal.recording || last < first) return;
    journal.index_runs.emplace_back(first, last - first + 1);
    journal.index_values.insert(journal.index_values.end(), name_index.begin() + first,
                                name_index.begin() + last + 1);
  }
  void NoteSlot(int slot) {
    if (journal.recording) journal.slots.emplace_back(slot, Slot(slot));
  }

  TextSlot& Slot(int slot) { return text_pool[static_cast<size_t>(slot + kMacroSlots)]; }
  const TextSlot& Slot(int slot) const {
    return text_pool[static_cast<size_t>(slot + kMacroSlots)];
  }
};

// Text pool access; texts are cut to 80 characters. A slot outside the pool
// stores nothing and reads as "".
void StoreText(Kb& kb, int slot, std::string_view text);
std::string FetchText(const Kb& kb, int slot);
// Empties the slot, which makes it free.
void FreeText(Kb& kb, int slot);
// Inline: every value line a decision meets asks it.
inline bool ValidSlot(const Kb& kb, int slot) {
  return slot >= -kMacroSlots && slot + kMacroSlots < static_cast<int>(kb.text_pool.size());
}

}  // namespace sag
