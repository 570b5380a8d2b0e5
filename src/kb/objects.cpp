#include "kb/objects.h"

#include <algorithm>
#include <cstring>

#include "kb/tables.h"
#include "shell/message_tables.h"
#include "shell/program.h"

namespace sag {
namespace {

std::array<char, kNameWidth> NameKey(std::string_view name) {
  std::array<char, kNameWidth> key;
  key.fill(' ');
  for (size_t i = 0; i < name.size() && i < key.size(); ++i) {
    char c = name[i];
    key[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

int CompareNames(const std::array<char, kNameWidth>& a, const std::array<char, kNameWidth>& b) {
  return std::memcmp(a.data(), b.data(), kNameWidth);
}

}  // namespace

std::string NormaliseName(Program& p, std::string_view text) {
  p.shell.pending_error = 0;
  std::string s;
  for (char c : text) {
    if (c == ' ') continue;
    s += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return s;
}

int FindObjectPosition(const Kb& kb, std::string_view name) {
  const auto key = NameKey(name);
  int low = 1;
  int high = kb.object_count;
  while (low <= high) {
    const int mid = (low + high) / 2;
    const int cmp = CompareNames(key, kb.objects[static_cast<size_t>(kb.name_index[static_cast<size_t>(mid)])].name);
    if (cmp > 0) {
      low = mid + 1;
    } else if (cmp < 0) {
      high = mid - 1;
    } else {
      return mid;
    }
  }
  return 0;
}

int FindObject(const Kb& kb, std::string_view name) {
  const int pos = FindObjectPosition(kb, name);
  return pos == 0 ? 0 : kb.name_index[static_cast<size_t>(pos)];
}

void ClearKnowledgeBase(Kb& kb, MessageTables& msg) {
  std::fill(kb.objects.begin(), kb.objects.end(), ObjectRecord{});
  std::fill(kb.name_index.begin(), kb.name_index.end(), 0);
  std::fill(kb.cells.begin(), kb.cells.end(), CodeCell{});
  std::fill(kb.text_pool.begin(), kb.text_pool.end(), TextSlot{});
  std::fill(kb.trail.begin(), kb.trail.end(), ValueRecord{});
  kb.object_count = kb.cell_count = kb.top_text_slot = kb.value_count = 0;
  static constexpr const char* kDefaults[10] = {"",   " 0", " 1", " 7", " 0",
                                                " 1", " 0", " 0", " 0", " 1"};
  for (int s = 1; s <= 9; ++s) SetSettingValue(msg, s, kDefaults[s]);
}

}  // namespace sag
