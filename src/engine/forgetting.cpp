/*
 * Takes stored values back out of the value trail. The trail is a numbered array of records:
 * value_head gives an object's first record, link the next one, and object 0 marks a hole.
 * TruncateTrail cuts off the tail and ForgetObject clears one object's chain; the other forgetting
 * functions and the menu come down to these two. Records keep their numbers until CompactTrail
 * closes the holes and renumbers whatever refers to them. Forgetting raises memo_epoch, which
 * voids the kept run memos, and holds propagation_mark within the value count.
 */
#include "engine/forgetting.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/engine_layer.h"
#include "engine/inference.h"
#include "kb/name_entry.h"
#include "kb/objects.h"
#include "ui/menu.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace sag {
namespace {

// Names of forgotten objects on running lines: message 146, then the names
// separated by ", ", wrapped before a name that would reach the last column.
class NameList {
 public:
  explicit NameList(EngineLayer& p) : p_(p) {}
  void Add(const std::string& name) {
    PrintText(p_, any_ ? std::string(", ") : MessageText(p_, 146), 0);
    any_ = true;
    // The 2 leaves room for the separator that may follow: a name of 8 characters at column 60
    // needs 70, which must stay below kScreenCols.
    if (p_.console().CursorCol() + static_cast<int>(name.size()) + 2 >= kScreenCols) {
      PrintText(p_, "", 1);
    }
    PrintText(p_, name, 0);
  }
  void End() {
    if (any_) PrintText(p_, "", 1);
  }

 private:
  EngineLayer& p_;
  bool any_ = false;
};

constexpr int kHelpForget = 36;

// An object with a value named on the input line; 0 when none was given.
int AskForObject(EngineLayer& p, int prompt) {
  const std::string name = NameEntry(p, MessageText(p, prompt), "", kKindObject, kObjectWithValue);
  // For an entry of blanks alone, npos + 1 wraps to 0 and the name looked up is empty.
  const int o = FindObject(p.kb, name.substr(0, name.find_last_not_of(' ') + 1));
  return o > 0 && o <= p.kb.cap.objects ? o : 0;
}

bool Empty(const ValueRecord& r) {
  return r.object == 0;
}

int HighestInUse(const Kb& kb) {
  // Clamped because the result is used to index the trail; 0 when every record is a hole.
  int n = std::min(kb.value_count, kb.cap.values);
  while (n > 0 && Empty(kb.trail[static_cast<size_t>(n)])) --n;
  return n;
}

}  // namespace

void TruncateTrail(EngineLayer& p, int n) {
  Kb& kb = p.kb;
  ++p.engine.memo_epoch;
  n = std::min(n, kb.value_count);
  if (n < 1) {
    // Records past the count are empty already (and a store writes every
    // field of the record it takes).
    const size_t used = std::min(kb.trail.size(), static_cast<size_t>(std::max(kb.value_count, 0)) + 1);
    std::fill(kb.trail.begin(), kb.trail.begin() + static_cast<std::ptrdiff_t>(used), ValueRecord{});
    std::fill(kb.value_head.begin(), kb.value_head.end(), int16_t{0});
    std::fill(kb.value_type.begin(), kb.value_type.end(), int16_t{0});
    if (n < 0) PrintText(p, MessageText(p, 140), 2);
    n = 0;
  } else {
    for (size_t o = 1; o < kb.value_head.size(); ++o) {
      // A negative head marks an object being determined; that mark goes too, along with heads in
      // the part cut off.
      if (kb.value_head[o] > n || kb.value_head[o] < 0) {
        kb.value_head[o] = 0;
        kb.value_type[o] = 0;
      }
    }
    for (int r = 1; r <= n; ++r) {
      ValueRecord& rec = kb.trail[static_cast<size_t>(r)];
      // Links lead to later records, so cutting the first link past n keeps the start of the
      // chain. With records 2, 4 and 7 and n = 5, record 4 becomes the last.
      if (rec.link > n) rec.link = 0;
    }
    for (int r = n + 1; r <= kb.value_count; ++r) kb.trail[static_cast<size_t>(r)] = ValueRecord{};
  }
  kb.value_count = n;
  p.engine.propagation_mark = std::min(n, p.engine.propagation_mark);
}

void ForgetObject(EngineLayer& p, int object, int mode) {
  Kb& kb = p.kb;
  if (object <= 0 || object > kb.cap.objects) return;
  ++p.engine.memo_epoch;
  const int first = kb.value_head[static_cast<size_t>(object)];
  kb.value_head[static_cast<size_t>(object)] = 0;
  kb.value_type[static_cast<size_t>(object)] = 0;
  // Propagation resumes at the mark + 1. A mark that had reached the first forgotten record
  // returns to 0, so the remaining values are all chained from again: with first = 3, a mark of 5
  // becomes 0 and a mark of 2 stays.
  if (p.engine.propagation_mark >= first) p.engine.propagation_mark = 0;
  if (first <= 0) return;
  int at = first;
  // The counter ends the walk even if damaged links form a loop.
  for (int n = 0; at > 0 && at <= kb.cap.values && n < kb.cap.values; ++n) {
    ValueRecord& rec = kb.trail[static_cast<size_t>(at)];
    // The link is read before the record is wiped, or the rest of the chain would be lost.
    const int next = rec.link;
    rec = ValueRecord{};
    at = next;
  }
  if (mode == 2) {
    std::string text = MessageText(p, 145);
    if (const size_t star = text.find("**"); star != std::string::npos)
      text.replace(star, 2, ObjectName(kb, object));
    PrintText(p, text, 1);
  }
  // Only holes at the end shorten the trail. If the object held records 2 and 5 of 5, the count
  // becomes 4 and record 2 stays a hole.
  kb.value_count = HighestInUse(kb);
  // Holes below the forgotten values may shorten the trail past the mark;
  // a mark above the count would skip the next value stored.
  p.engine.propagation_mark = std::min(p.engine.propagation_mark, kb.value_count);
}

void ForgetFrom(EngineLayer& p, int first, bool list, int mode) {
  Kb& kb = p.kb;
  // Here the owner's whole chain goes, including values stored earlier than `first`, and `list` is
  // not used. A `first` of 0 or less, or past the count, does nothing.
  if (first > 0 && first == kb.value_count) {
    ForgetObject(p, kb.trail[static_cast<size_t>(first)].object, mode);
  } else if (first > 0 && first <= kb.value_count) {
    if (list) {
      NameList names(p);
      // Names are listed before the cut, which wipes the owners. An object with several records in
      // the range is named once for each.
      for (int r = first; r <= kb.value_count; ++r) {
        const ValueRecord& rec = kb.trail[static_cast<size_t>(r)];
        if (!Empty(rec)) names.Add(ObjectName(kb, rec.object));
      }
      names.End();
    }
    TruncateTrail(p, first - 1);
  }
}

void ForgetConclusions(EngineLayer& p, bool list) {
  Kb& kb = p.kb;
  NameList names(p);
  for (int o = 1; o <= kb.object_count && o <= kb.cap.objects; ++o) {
    const auto i = static_cast<size_t>(o);
    // Kept are objects with a negative value type, without a definition, or without a stored
    // value. Forgetting moves no records, so the heads still to be visited stay right.
    if (kb.value_type[i] < 0 || kb.objects[i].definition == 0 || kb.value_head[i] <= 0) continue;
    if (list) names.Add(ObjectName(kb, o));
    ForgetObject(p, o, 0);
  }
  names.End();
}

// StoreText calls this when the trail is full. Example: with records 2 and 4 of 5 empty, `where`
// for 1 to 5 is 1, 1, 2, 2, 3; record 5 becomes 3, and a mark on 4 becomes 2.
int CompactTrail(EngineLayer& p) {
  Kb& kb = p.kb;
  EngineState& e = p.engine;
  const int count = std::min(kb.value_count, kb.cap.values);
  if (count <= 0) return 0;
  ++e.memo_epoch;
  // where[j]: the records in use up to and including j, which is record j's
  // new number when it is in use. A mark on a hole keeps the values below it.
  std::vector<int16_t> where(static_cast<size_t>(count) + 1, 0);
  int i = 0;
  for (int j = 1; j <= count; ++j) {
    if (!Empty(kb.trail[static_cast<size_t>(j)])) ++i;
    where[static_cast<size_t>(j)] = static_cast<int16_t>(i);
  }
  auto in_use = [&](int r) {
    return r > 0 && r <= count && !Empty(kb.trail[static_cast<size_t>(r)]);
  };
  // Heads and links are renumbered while the records are still in their old places, because in_use
  // looks there. A reference to a hole becomes 0.
  auto moved = [&](int r) -> int16_t { return in_use(r) ? where[static_cast<size_t>(r)] : 0; };
  for (int o = 1; o <= kb.cap.objects && o < static_cast<int>(kb.value_head.size()); ++o) {
    int16_t& head = kb.value_head[static_cast<size_t>(o)];
    if (head > 0) head = moved(head);
  }
  for (int j = 1; j <= count; ++j) {
    ValueRecord& rec = kb.trail[static_cast<size_t>(j)];
    if (!Empty(rec)) rec.link = moved(rec.link);
  }
  // Going upwards, a record never moves to a higher number, so its target is a hole or a place
  // already vacated.
  for (int j = 1; j <= count; ++j) {
    ValueRecord& rec = kb.trail[static_cast<size_t>(j)];
    const int to = where[static_cast<size_t>(j)];
    if (Empty(rec) || to == j) continue;
    kb.trail[static_cast<size_t>(to)] = rec;
    rec = ValueRecord{};
  }
  auto renumber = [&](int& mark) {
    // A mark past the old count ends on the new count; 0 and negative marks stay as they are.
    if (mark > count) {
      mark = i;
    } else if (mark > 0) {
      mark = where[static_cast<size_t>(mark)];
    }
  };
  renumber(e.user_mark);
  renumber(e.rule_mark);
  renumber(e.propagation_mark);
  for (int s = 1; s <= kMaxSavePoints; ++s) renumber(e.save_points[static_cast<size_t>(s)]);
  kb.value_count = i;
  return i;
}

void ForgetMenu(EngineLayer& p) {
  Kb& kb = p.kb;
  if (kb.value_count == 0) return;
  NormalColours(p);
  switch (ChooseMenu(p, 211, 5, kHelpForget)) {
    case 1:
      if (const int o = AskForObject(p, 143); o != 0) ForgetObject(p, o, 2);
      break;
    case 2:
      if (const int o = AskForObject(p, 144); o != 0) {
        // The object's first record is the starting point, so values other objects got after it go
        // as well.
        ForgetFrom(p, kb.value_head[static_cast<size_t>(o)], true, 2);
      }
      break;
    case 3:
      if (p.engine.user_mark + 1 <= kb.value_count) {
        ForgetFrom(p, p.engine.user_mark + 1, true, 2);
      }
      break;
    case 4:
      ForgetConclusions(p, true);
      break;
    case 5:
      ClearRegion(p, kWorkArea);
      // -1 rather than 0 makes TruncateTrail print message 140, so the work area is cleared
      // beforehand.
      TruncateTrail(p, -1);
      break;
    default:
      break;
  }
}

}  // namespace sag
