// The knowledge-base tables: fixed-capacity arrays of fixed-size records,
// laid out as the compiled file stores them. Index 0 of every table is "none".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sag {

struct Capacities {
  int objects = 100;     // N1
  int values = 200;      // N2
  int cells = 150;       // N3
  int texts = 150;       // N4
  int item_lines = 50;   // N5
  int goals = 20;        // N6
  int eval_stack = 50;   // N7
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

  // Sizes every table for `c`, all empty.
  void Allocate(const Capacities& c);

  TextSlot& Slot(int slot) { return text_pool[static_cast<size_t>(slot + kMacroSlots)]; }
  const TextSlot& Slot(int slot) const {
    return text_pool[static_cast<size_t>(slot + kMacroSlots)];
  }
};

// Text pool access; texts are cut to 80 characters.
void StoreText(Kb& kb, int slot, std::string_view text);
std::string FetchText(const Kb& kb, int slot);

}  // namespace sag
