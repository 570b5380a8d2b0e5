#include "engine/forgetting.h"

#include <algorithm>
#include <string>

#include "engine/inference.h"
#include "kb/objects.h"
#include "shell/messages.h"
#include "shell/program.h"
#include "ui/screen.h"

namespace sag {
namespace {

// Names of forgotten objects on running lines: message 146, then the names
// separated by ", ", wrapped before a name that would reach the last column.
class NameList {
 public:
  explicit NameList(Program& p) : p_(p) {}
  void Add(const std::string& name) {
    PrintText(p_, any_ ? std::string(", ") : MessageText(p_, 146), 0);
    any_ = true;
    if (p_.console().CursorCol() + static_cast<int>(name.size()) + 2 >= kScreenCols) {
      PrintText(p_, "", 1);
    }
    PrintText(p_, name, 0);
  }
  void End() {
    if (any_) PrintText(p_, "", 1);
  }

 private:
  Program& p_;
  bool any_ = false;
};

bool Empty(const ValueRecord& r) {
  return r.object == 0;
}

int HighestInUse(const Kb& kb) {
  int n = std::min(kb.value_count, kb.cap.values);
  while (n > 0 && Empty(kb.trail[static_cast<size_t>(n)])) --n;
  return n;
}

}  // namespace

void TruncateTrail(Program& p, int n) {
  Kb& kb = p.kb;
  n = std::min(n, kb.value_count);
  if (n < 1) {
    std::fill(kb.trail.begin(), kb.trail.end(), ValueRecord{});
    std::fill(kb.value_head.begin(), kb.value_head.end(), int16_t{0});
    std::fill(kb.value_type.begin(), kb.value_type.end(), int16_t{0});
    if (n < 0) PrintText(p, MessageText(p, 140), 2);
    n = 0;
  } else {
    for (size_t o = 1; o < kb.value_head.size(); ++o) {
      if (kb.value_head[o] > n || kb.value_head[o] < 0) {
        kb.value_head[o] = 0;
        kb.value_type[o] = 0;
      }
    }
    for (int r = 1; r <= n; ++r) {
      ValueRecord& rec = kb.trail[static_cast<size_t>(r)];
      if (rec.link > n) rec.link = 0;
    }
    for (int r = n + 1; r <= kb.value_count; ++r) kb.trail[static_cast<size_t>(r)] = ValueRecord{};
  }
  kb.value_count = n;
  p.engine.propagation_mark = std::min(n, p.engine.propagation_mark);
}

void ForgetObject(Program& p, int object, int mode) {
  Kb& kb = p.kb;
  if (object <= 0 || object > kb.cap.objects) return;
  const int first = kb.value_head[static_cast<size_t>(object)];
  kb.value_head[static_cast<size_t>(object)] = 0;
  kb.value_type[static_cast<size_t>(object)] = 0;
  if (p.engine.propagation_mark >= first) p.engine.propagation_mark = 0;
  if (first <= 0) return;
  int at = first;
  for (int n = 0; at > 0 && at <= kb.cap.values && n < kb.cap.values; ++n) {
    ValueRecord& rec = kb.trail[static_cast<size_t>(at)];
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
  kb.value_count = HighestInUse(kb);
}

void ForgetFrom(Program& p, int first, bool list, int mode) {
  Kb& kb = p.kb;
  if (first > 0 && first == kb.value_count) {
    ForgetObject(p, kb.trail[static_cast<size_t>(first)].object, mode);
  } else if (first > 0 && first <= kb.value_count) {
    if (list) {
      NameList names(p);
      for (int r = first; r <= kb.value_count; ++r) {
        const ValueRecord& rec = kb.trail[static_cast<size_t>(r)];
        if (!Empty(rec)) names.Add(ObjectName(kb, rec.object));
      }
      names.End();
    }
    TruncateTrail(p, first - 1);
  }
}

void ForgetConclusions(Program& p, bool list) {
  Kb& kb = p.kb;
  NameList names(p);
  for (int o = 1; o <= kb.object_count && o <= kb.cap.objects; ++o) {
    const auto i = static_cast<size_t>(o);
    if (kb.value_type[i] < 0 || kb.objects[i].definition == 0 || kb.value_head[i] <= 0) continue;
    if (list) names.Add(ObjectName(kb, o));
    ForgetObject(p, o, 0);
  }
  names.End();
}

int CompactTrail(Program& p) {
  Kb& kb = p.kb;
  EngineState& e = p.engine;
  const int count = std::min(kb.value_count, kb.cap.values);
  if (count <= 0) return 0;
  int i = 0;
  for (int j = 1; j <= count; ++j) {
    if (Empty(kb.trail[static_cast<size_t>(j)])) continue;
    ++i;
    if (i == j) continue;
    ValueRecord& moved = kb.trail[static_cast<size_t>(i)];
    moved = kb.trail[static_cast<size_t>(j)];
    kb.trail[static_cast<size_t>(j)] = ValueRecord{};
    const int owner = moved.object;
    if (owner > 0 && owner <= kb.cap.objects) {
      int16_t& head = kb.value_head[static_cast<size_t>(owner)];
      if (head == j) {
        head = static_cast<int16_t>(i);
      } else {
        // Earlier records of the chain sit below j and have moved already.
        int at = head;
        for (int n = 0; at > 0 && at <= kb.cap.values && n < kb.cap.values; ++n) {
          ValueRecord& rec = kb.trail[static_cast<size_t>(at)];
          if (rec.link == j) {
            rec.link = static_cast<int16_t>(i);
            break;
          }
          at = rec.link;
        }
      }
    }
    for (int* mark : {&e.user_mark, &e.rule_mark, &e.propagation_mark}) {
      if (*mark == j) *mark = i;
    }
    for (int s = 1; s <= kMaxSavePoints; ++s) {
      if (e.save_points[static_cast<size_t>(s)] == j) e.save_points[static_cast<size_t>(s)] = i;
    }
  }
  kb.value_count = i;
  return i;
}

}  // namespace sag
