#include "kb/objects.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "kb/items.h"
#include "kb/kb_layer.h"
#include "kb/tables.h"
#include "ui/message_tables.h"
#include "ui/messages.h"

namespace sag {
namespace {

using NameField = std::array<char, kNameWidth>;

// Only A-Z are folded: stored names keep every other byte as typed.
NameField NameKey(std::string_view name) {
  NameField key;
  key.fill(' ');
  for (size_t i = 0; i < name.size() && i < key.size(); ++i) {
    const char c = name[i];
    key[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

int CompareNames(const NameField& a, const NameField& b) {
  return std::memcmp(a.data(), b.data(), kNameWidth);
}

bool ValidRecord(const Kb& kb, int record) {
  return record > 0 && static_cast<size_t>(record) < kb.objects.size();
}

// The name filed at index position `pos`; a damaged entry reads as record 0.
const NameField& NameAt(const Kb& kb, int pos) {
  const int record = kb.name_index[static_cast<size_t>(pos)];
  return kb.objects[static_cast<size_t>(ValidRecord(kb, record) ? record : 0)].name;
}

int FindKeyPosition(const Kb& kb, const NameField& key) {
  int low = 1;
  int high = std::min<int>(kb.object_count, static_cast<int>(kb.name_index.size()) - 1);
  while (low <= high) {
    const int mid = (low + high) / 2;
    const int cmp = CompareNames(key, NameAt(kb, mid));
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

// Where record r sits in the index. The binary search lands on some record
// of that name; a second record of the same name must not be moved instead.
int PositionOfRecord(const Kb& kb, int r) {
  const int pos = FindKeyPosition(kb, kb.objects[static_cast<size_t>(r)].name);
  if (pos != 0 && kb.name_index[static_cast<size_t>(pos)] == r) return pos;
  for (int i = 1; i <= kb.object_count; ++i) {
    if (kb.name_index[static_cast<size_t>(i)] == r) return i;
  }
  return 0;
}

// Moves the entry at `from` to `to`, the entries between one step
// towards `from`: what a run of adjacent exchanges does.
void MoveEntry(Kb& kb, int from, int to) {
  auto at = [&kb](int pos) { return kb.name_index.begin() + pos; };
  kb.NoteIndexRun(std::min(from, to), std::max(from, to));
  if (to < from) {
    std::rotate(at(to), at(from), at(from + 1));
  } else {
    std::rotate(at(from), at(from + 1), at(to + 1));
  }
}

std::string TrimName(const NameField& name) {
  size_t n = name.size();
  while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\0')) --n;
  return std::string(name.data(), n);
}

bool SlotFree(const Kb& kb, int slot) {
  return kb.Slot(slot).length <= 0;
}

}  // namespace

std::string NormaliseName(KbLayer& p, std::string_view text) {
  p.shell.pending_error = 0;
  std::string s;
  for (char c : text) {
    if (c == ' ') continue;
    s += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return s;
}

int FindObjectPosition(const Kb& kb, std::string_view name) {
  return FindKeyPosition(kb, NameKey(name));
}

int FindObject(const Kb& kb, std::string_view name) {
  const int pos = FindObjectPosition(kb, name);
  return pos == 0 ? 0 : kb.name_index[static_cast<size_t>(pos)];
}

int CreateObject(KbLayer& p, std::string_view name) {
  Kb& kb = p.kb;
  const int last = std::min<int>(kb.cap.objects, static_cast<int>(kb.objects.size()) - 1);
  int r = std::max(kb.first_free_record, 1);
  while (r <= last && kb.objects[static_cast<size_t>(r)].references != 0) ++r;
  kb.first_free_record = r;
  if (r > last) {
    ShowMessage(p, 25, "");
    return 0;
  }
  int pos = 0;
  if (r > kb.object_count) {
    kb.object_count = r;
    kb.NoteIndexRun(r, r);
    kb.name_index[static_cast<size_t>(r)] = static_cast<int16_t>(r);
    pos = r;
  } else {
    pos = PositionOfRecord(kb, r);
  }
  kb.NoteObject(r);
  kb.objects[static_cast<size_t>(r)] = kb.objects[0];
  kb.objects[static_cast<size_t>(r)].name = NameKey(name);
  // Expressions find the objects they name by name as well.
  DefinitionsChanged(kb);
  if (pos == 0) return r;  // a damaged index: leave it as it is

  // The index is in order but for position pos: the new name moves past
  // every name on one side that it sorts before (or after), found by
  // binary search instead of one exchange at a time.
  const NameField& key = kb.objects[static_cast<size_t>(r)].name;
  if (pos >= 2 && CompareNames(key, NameAt(kb, pos - 1)) < 0) {
    int low = 1, high = pos - 1;  // the first position whose name is greater
    while (low < high) {
      const int mid = (low + high) / 2;
      if (CompareNames(NameAt(kb, mid), key) > 0) {
        high = mid;
      } else {
        low = mid + 1;
      }
    }
    MoveEntry(kb, pos, low);
  } else if (pos < kb.object_count && CompareNames(key, NameAt(kb, pos + 1)) > 0) {
    int low = pos + 1, high = kb.object_count;  // the last position whose name is smaller
    while (low < high) {
      const int mid = (low + high + 1) / 2;
      if (CompareNames(NameAt(kb, mid), key) < 0) {
        low = mid;
      } else {
        high = mid - 1;
      }
    }
    MoveEntry(kb, pos, low);
  }
  return r;
}

int ReferenceObject(KbLayer& p, std::string_view name) {
  int r = FindObject(p.kb, name);
  if (r == 0) r = CreateObject(p, name);
  if (ValidRecord(p.kb, r)) {
    p.kb.NoteObject(r);
    ++p.kb.objects[static_cast<size_t>(r)].references;
  }
  return r;
}

void ReleaseObject(Kb& kb, int record) {
  if (!ValidRecord(kb, record)) return;
  // Never below 0: a negative count would keep the record from being reused.
  int16_t& count = kb.objects[static_cast<size_t>(record)].references;
  if (count > 0) {
    kb.NoteObject(record);
    --count;
    if (count == 0) kb.first_free_record = std::min(kb.first_free_record, record);
  }
}

std::string StoredName(const Kb& kb, int record) {
  if (!ValidRecord(kb, record)) return {};
  return TrimName(kb.objects[static_cast<size_t>(record)].name);
}

std::string ObjectName(const Kb& kb, int record) {
  std::string s = StoredName(kb, record);
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

int AllocateText(KbLayer& p, std::string_view source, std::string_view code) {
  if (source.empty()) return 0;
  Kb& kb = p.kb;
  const int last =
      std::min<int>(kb.cap.texts, static_cast<int>(kb.text_pool.size()) - 1 - kMacroSlots);
  int k = 0;
  if (!code.empty()) {
    for (int s = 1; s <= last - 1; ++s) {
      if (SlotFree(kb, s) && SlotFree(kb, s + 1)) {
        k = s;
        break;
      }
    }
  } else {
    for (int s = 1; s <= last; ++s) {
      if (SlotFree(kb, s)) {
        k = s;
        break;
      }
    }
  }
  if (k == 0) {
    ShowMessage(p, 25, "");
    return 0;
  }
  StoreText(kb, k, source);
  int top = k;
  if (!code.empty()) {
    StoreText(kb, k + 1, code);
    top = k + 1;
  }
  kb.top_text_slot = std::max(kb.top_text_slot, top);
  return k;
}

void ClearKnowledgeBase(Kb& kb, MessageTables& msg) {
  std::fill(kb.objects.begin(), kb.objects.end(), ObjectRecord{});
  std::fill(kb.name_index.begin(), kb.name_index.end(), 0);
  std::fill(kb.cells.begin(), kb.cells.end(), CodeCell{});
  std::fill(kb.text_pool.begin(), kb.text_pool.end(), TextSlot{});
  std::fill(kb.trail.begin(), kb.trail.end(), ValueRecord{});
  kb.object_count = kb.cell_count = kb.top_text_slot = kb.value_count = 0;
  kb.first_free_record = 1;
  DefinitionsChanged(kb);
  static constexpr const char* kDefaults[10] = {"",   " 0", " 1", " 7", " 0",
                                                " 1", " 0", " 0", " 0", " 1"};
  for (int s = 1; s <= 9; ++s) SetSettingValue(msg, s, kDefaults[s]);
}

void ClearKnowledgeBase(KbLayer& p) {
  ClearKnowledgeBase(p.kb, p.msg);
}

}  // namespace sag
