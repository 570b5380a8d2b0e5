/*
 * Runs consultations on a goal object and offers the menu around them. The menu loop hands each
 * choice to a routine and comes back until the user leaves; a goal picked from the list or typed
 * by name ends up in the same run loop. That loop determines the goal, then cuts the value trail
 * back to the last save point left and determines it again, until no save point remains or a stop
 * is requested. Values given by hand bypass the loop: they reset the goal stack and marks, ask one
 * question and then determine the current goal again. The trail, the save points and the pending
 * error are shared by all of this.
 */
#include "engine/consultation.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/engine_layer.h"
#include "engine/explanations.h"
#include "engine/forgetting.h"
#include "engine/goal_stack.h"
#include "engine/inference.h"
#include "engine/question_asker.h"
#include "engine/value_display.h"
#include "kb/name_entry.h"
#include "kb/objects.h"
#include "kb/values_file.h"
#include "kb/visitor_values.h"
#include "platform/keys.h"
#include "platform/text.h"
#include "ui/keyboard.h"
#include "ui/menu.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace sag {
namespace {

// Messages, menus and help contexts.
constexpr int kNoConclusion = 132;
constexpr int kBackAtLastSavePoint = 134;
constexpr int kBackSavePointsLeft = 135;
constexpr int kSavePointsHeader = 136;
constexpr int kNoDefinition = 35;
constexpr int kGiveValuePrompt = 139;
constexpr int kConsultPrompt = 141;
constexpr int kNoGoals = 147;
constexpr int kNote = 152;
constexpr int kNotConcluded = 125;
constexpr int kConcluded = 126;
constexpr int kMenuFirst = 201;
constexpr int kMenuEntries = 10;
constexpr int kMenuHelp = 10;
constexpr int kConsultHelp = 38;
constexpr int kGiveValueHelp = 40;
constexpr int kGoalListHelp = 42;

constexpr int kFirstShownEntry = 4;  // answers
// As a pending error this value ends the whole consultation; another error ends just the run it
// arose in, and the next save point is still tried.
constexpr int kStopRequest = -1;

// The goal list: "   A - " before each title.
constexpr int kTitleColumn = 8;

// Replaces the first "**" alone; a text without the marker comes back unchanged. "** left" with
// "2" gives "2 left".
std::string ReplaceMarker(std::string text, std::string_view by) {
  if (const size_t at = text.find("**"); at != std::string::npos) text.replace(at, 2, by);
  return text;
}

// Object 0 means none. The table's actual size is tested besides its stated capacity, since
// callers index with the number directly.
bool ValidObject(const EngineLayer& p, int o) {
  return o > 0 && o <= p.kb.cap.objects && static_cast<size_t>(o) < p.kb.objects.size();
}

// Gives nullptr for a cell outside the table, so callers can probe header + 1 without testing it
// first.
const CodeCell* CellAt(const EngineLayer& p, int cell) {
  if (cell <= 0 || cell > p.kb.cell_count || static_cast<size_t>(cell) >= p.kb.cells.size())
    return nullptr;
  return &p.kb.cells[static_cast<size_t>(cell)];
}

// Whether the item from `header` has a line with `code` before the first
// line with one of the `stops` (its end cell always stops).
bool ItemHasLine(const EngineLayer& p, int header, int code, std::initializer_list<int> stops) {
  // Running off the table counts as the end, so an item without its end cell gives false instead
  // of looping on.
  for (int cell = header + 1;; ++cell) {
    const CodeCell* c = CellAt(p, cell);
    if (c == nullptr || c->code == END) return false;
    if (c->code == code) return true;
    if (std::find(stops.begin(), stops.end(), c->code) != stops.end()) return false;
  }
}

// An object that may hold several values: a SELECT_ALL definition, or,
// without a definition, a question that asks for many answers.
bool CanHaveSeveralValues(const EngineLayer& p, int o) {
  const ObjectRecord& r = p.kb.objects[static_cast<size_t>(o)];
  // A definition takes precedence: the question is looked at only when there is none. There an
  // ASK_MANY line counts only if it stands before the first ASK_ONE.
  if (r.definition != 0) return ItemHasLine(p, r.definition, SELECT_ALL, {});
  return r.question != 0 && ItemHasLine(p, r.question, ASK_MANY, {ASK_ONE});
}

// Every goal's definition header cell, in object record order.
std::vector<int> GoalHeaders(const EngineLayer& p) {
  std::vector<int> goals;
  const int last = std::min(p.kb.object_count, p.kb.cap.objects);
  for (int o = 1; o <= last && static_cast<int>(goals.size()) < kMaxGoals; ++o) {
    if (!ValidObject(p, o)) break;
    const int header = p.kb.objects[static_cast<size_t>(o)].definition;
    const CodeCell* first = CellAt(p, header + 1);
    // An object without a definition has header 0, and header + 1 is then cell 1, which may well
    // be a TITLE line of another item. Testing the header cell too keeps such objects out.
    if (CellAt(p, header) != nullptr && first != nullptr && first->code == TITLE)
      goals.push_back(header);
  }
  return goals;
}

// The title as the list shows it: on the goal's own row.
std::string GoalTitle(const EngineLayer& p, int header) {
  // Relies on GoalHeaders having found a TITLE line at header + 1. The "   A - " prefix takes 7
  // columns, so on an 80-column screen 73 characters fill columns 8 to 80.
  const std::string title = FetchText(p.kb, p.kb.cells[static_cast<size_t>(header + 1)].operand);
  return title.substr(0, kScreenCols - kTitleColumn + 1);
}

void ConsultFromMenu(EngineLayer& p) {
  p.keys.help_context = kConsultHelp;
  const std::string name =
      NameEntry(p, MessageText(p, kConsultPrompt), ObjectName(p.kb, p.kb.goal_object), kKindObject,
                kObjectWithDefinition);
  if (!name.empty()) RunConsultation(p, name, false);
}

}  // namespace

void ConsultationMenu(EngineLayer& p) {
  p.kb.work_mode = kConsulting;
  // Starting at entry 4 queues three blanks, which move the menu from its first entry to the
  // fourth.
  int last = kFirstShownEntry;
  std::string given;  // the name typed last for entry 6
  for (;;) {
    // The menu's Space key moves on one entry: it opens on the last choice.
    // The blanks go before keys still waiting, which a macro recorded with
    // the menu already there.
    QueueKeysFirst(p, std::string(static_cast<size_t>(last - 1), ' '));
    NormalColours(p);
    p.screen.lines_since_pause = 0;
    p.engine.asking = 0;
    const int choice = ChooseMenu(p, kMenuFirst, kMenuEntries, kMenuHelp);
    if (choice == 0) return;
    last = choice;
    switch (choice) {
      case 1:
        ForgetMenu(p);
        break;
      case 2:
        PropagatePendingValues(p, 1);
        break;
      case 3:
        ConsultFromMenu(p);
        break;
      case 4:
        ListValues(p, ValueList::kAnswers);
        break;
      case 5:
        SelectRegion(p, kWorkArea);
        How(p, p.kb.goal_object, p.console().CursorRow());
        break;
      case 6:
        GiveValue(p, given);
        break;
      case 7:
        if (p.visitor.on) {
          UploadValuesFile(p);
        } else {
          AskAndLoadValuesFile(p);
        }
        break;
      case 8:
        p.keys.help_context = kGoalListHelp;
        // ChooseGoal gives an object number while RunConsultation looks its object up by name,
        // hence the way through StoredName. A goal from the list restarts; one typed under entry 3
        // forgets the values only if it has a value already.
        if (const int g = ChooseGoal(p); g != 0) RunConsultation(p, StoredName(p.kb, g), true);
        break;
      case 9:
        ListValues(p, ValueList::kConclusions);
        break;
      case 10:
        if (p.visitor.on) {
          DownloadValuesFile(p);
        } else {
          SaveValuesFile(p);
        }
        break;
      default:
        break;
    }
    // After a values file was to be loaded or saved, an error waits for a key before the menu is
    // opened again.
    if ((choice == 7 || choice == 10) && p.shell.pending_error != 0) WaitKeyPrompt(p);
  }
}

void RunConsultation(EngineLayer& p, std::string_view name, bool restart) {
  Kb& kb = p.kb;
  EngineState& e = p.engine;
  const int o = FindObject(kb, name);
  // Nothing has been changed yet when this refuses, so the earlier goal and its values stand.
  if (!ValidObject(p, o) || kb.objects[static_cast<size_t>(o)].definition == 0) {
    ShowMessage(p, kNoDefinition, UpperText(name));
    return;
  }
  if (restart || kb.value_head[static_cast<size_t>(o)] > 0) {
    SelectRegion(p, kWorkArea);
    NormalColours(p);
    ClearRegion(p, kWorkArea);
    TruncateTrail(p, -1);
  }
  // Pays for the first run, which takes one off the count below. Without it the first run would
  // use up a save point made by nobody.
  e.save_point_count = 1;
  kb.work_mode = kConsulting;
  kb.goal_object = o;
  for (;;) {
    StartRun(p);
    // Each run consumes the save point it starts from.
    e.save_point_count = std::max(e.save_point_count - 1, 0);
    SelectRegion(p, kWorkArea);
    NormalColours(p);

    const std::string v = DetermineValue(p, kb.goal_object);
    // An undetermined goal without an error shows its own value text if it has one, else the
    // general message. After an error neither is shown.
    if (v == "??" && p.shell.pending_error == 0) {
      if (kb.objects[static_cast<size_t>(kb.goal_object)].value_text != 0) {
        ShowValue(p, kb.goal_object, kValueText);
      } else {
        PrintText(p, MessageText(p, kNoConclusion), 1);
      }
    }
    if (e.save_point_count <= 0 || p.shell.pending_error == kStopRequest) break;

    PrintText(p, "", 1);
    // Cleared so that the error of the finished run does not stop the next one.
    p.shell.pending_error = 0;
    // Save points are counted from 1, so n is the latest. With 3 left, the message says 2, points
    // 1 and 2 are listed, and the trail is cut back to point 3; the next run takes it off the
    // count.
    const int n = std::min(e.save_point_count, kMaxSavePoints);
    if (n == 1) {
      PrintText(p, MessageText(p, kBackAtLastSavePoint), 1);
    } else {
      PrintText(p, ReplaceMarker(MessageText(p, kBackSavePointsLeft), std::to_string(n - 1)), 1);
      ListSavePoints(p, n - 1);
    }
    TruncateTrail(p, e.save_points[static_cast<size_t>(n)]);
  }
  p.shell.pending_error = 0;
  e.last_asked = 0;
}

void ListSavePoints(EngineLayer& p, int n) {
  Kb& kb = p.kb;
  const EngineState& e = p.engine;
  std::string header = MessageText(p, kSavePointsHeader);
  n = std::min(n, kMaxSavePoints);
  for (int k = 1; k <= n; ++k) {
    int answered = 0;
    const int last = std::min(kb.value_count, kb.cap.values);
    // A save point holds the last trail record that is kept, so the search begins one after it:
    // from record 6 for a save point at 5. The lower bound of 1 is the first record in use.
    for (int r = std::max(e.save_points[static_cast<size_t>(k)] + 1, 1); r <= last; ++r) {
      const int o = kb.trail[static_cast<size_t>(r)].object;
      // A negative value type marks an answer from the user; concluded values are passed over.
      if (ValidObject(p, o) && kb.value_type[static_cast<size_t>(o)] < 0) {
        answered = o;
        break;
      }
    }
    PrintText(p, header, 0);
    if (answered != 0) {
      ShowValue(p, answered, kPlainValue);
    } else {
      PrintText(p, "", 1);  // no answer after it: the header alone
    }
    // Blanks of the same width keep the later answers lined up under the first one.
    header.assign(header.size(), ' ');
  }
}

int ChooseGoal(EngineLayer& p) {
  const std::vector<int> goals = GoalHeaders(p);
  const int count = static_cast<int>(goals.size());
  if (count == 0) {
    PrintText(p, MessageText(p, kNoGoals), 1);
    PrintText(p, "", 1);
    return 0;
  }
  Console& con = p.console();
  SelectRegion(p, kWorkArea);
  ClearRegion(p, kWorkArea);
  p.screen.lines_since_pause = 0;
  PrintText(p, "", 1);
  // A short list stands in the middle of the work area.
  if (count < 9) con.Locate(std::max(p.screen.page_length / 2 - count, con.CursorRow()), 1);
  // The row each title was printed on, so that the selection can be repainted there without
  // printing the list again.
  std::vector<int> rows;
  for (int k = 1; k <= count; ++k) {
    rows.push_back(con.CursorRow());
    const std::string letter(1, static_cast<char>('A' + k - 1));
    PrintText(p, "   " + letter + " - " + GoalTitle(p, goals[static_cast<size_t>(k - 1)]),
              count < 10 ? 2 : 1);
  }

  const int saved_fg = con.Foreground();
  const int saved_bg = con.Background();
  // Repaints the title only; the letter before it keeps its colours.
  auto show = [&](int k, int fg, int bg) {
    con.SetColours(fg, bg);
    con.Locate(rows[static_cast<size_t>(k - 1)], kTitleColumn);
    con.Print(GoalTitle(p, goals[static_cast<size_t>(k - 1)]));
  };
  con.SetCursorVisible(false);
  int selected = 1;
  int chosen = 0;
  while (chosen == 0) {
    show(selected, 0, 2);
    const std::string k = GetKey(p);
    // The highlight is taken off right after the key, before it is acted on, so every branch below
    // finds the list plain and the former colours in force.
    show(selected, 2, 0);
    con.SetColours(saved_fg, saved_bg);
    if (k == key::Esc) {
      ClearRegion(p, kWorkArea);
      con.SetCursorVisible(true);
      return 0;
    }
    if (k == key::Enter) {
      chosen = selected;
    } else if (k == key::Right || k == key::Down || k == " ") {
      selected = selected == count ? 1 : selected + 1;
    } else if (k == key::Left || k == key::Up) {
      selected = selected == 1 ? count : selected - 1;
    } else if (k == key::Home) {
      selected = 1;
    } else if (k == key::End) {
      selected = count;
    } else if (k.size() == 1) {
      const char c = AsciiUpper(k[0]);
      // Only letters in the list count and they choose at once, without Enter: with 3 goals "c"
      // gives 3, while "d" is ignored.
      if (c >= 'A' && c < 'A' + count) chosen = c - 'A' + 1;
    }
  }
  ClearRegion(p, kWorkArea);
  con.SetCursorVisible(true);
  // The header cell's operand is the object that the definition belongs to.
  return p.kb.cells[static_cast<size_t>(goals[static_cast<size_t>(chosen - 1)])].operand;
}

void GiveValue(EngineLayer& p, std::string& last_name) {
  Kb& kb = p.kb;
  EngineState& e = p.engine;
  p.keys.help_context = kGiveValueHelp;
  const std::string name =
      NameEntry(p, MessageText(p, kGiveValuePrompt), last_name, kKindObject, kExistingObject);
  if (name.empty()) return;
  const int o = FindObject(kb, name);
  last_name = name;
  if (!ValidObject(p, o)) return;
  const auto at = static_cast<size_t>(o);
  e.last_asked = 0;
  // The question sits at level 0: "why" has nothing above it to show.
  e.goal_level = -1;
  std::fill(e.on_stack.begin(), e.on_stack.end(), int16_t{0});
  // The walks are given up before the marks are wiped, because giving them up turns their marks
  // into plain ones; done afterwards, it would bring marks back. ChainMarksCleared then makes the
  // walks' generation follow.
  SettleChainWalks(p);
  std::fill(kb.undetermined.begin(), kb.undetermined.end(), int16_t{0});
  ChainMarksCleared(p);

  const int definition = kb.objects[at].definition;
  if (definition != 0) {
    PrintText(p, "", 1);
    PrintText(p, MessageText(p, kNote) + DisplayName(p, o), 0);
    // A type below zero is an answer given earlier, so it is not announced as concluded.
    const bool concluded = kb.value_head[at] > 0 && kb.value_type[at] >= 0;
    PrintText(p, MessageText(p, concluded ? kConcluded : kNotConcluded), 1);
    ShowRule(p, definition);
  }

  std::string answer;
  if (kb.value_head[at] <= 0 || CanHaveSeveralValues(p, o)) {
    e.asking = -1;
    answer = AskValue(p, o, true);
    e.asking = 0;
  } else {
    // The one value is replaced where it stands, so the trail keeps its
    // order and everything concluded from it stays.
    const int16_t head = kb.value_head[at];
    const int16_t type = kb.value_type[at];
    // With its head at 0 the object looks as if it had no value while the question is asked. The
    // head is put back whatever the answer, or the record would be cut off from its object.
    kb.value_head[at] = 0;
    e.asking = -1;
    answer = AskValue(p, o, false);
    e.asking = 0;
    kb.value_head[at] = head;
    // "" is a stop from the options menu or an error: the value stays.
    if (answer != "??" && !answer.empty()) {
      const std::string text = NormaliseValue(answer).substr(0, kNameWidth);
      // The record's text is overwritten at full width, with blanks after a shorter value so that
      // nothing of the old one remains.
      auto& field = kb.trail[static_cast<size_t>(head)].value;
      field.fill(' ');
      std::copy(text.begin(), text.end(), field.begin());
      // The head is the same as before, so a run memo could not tell that the text changed; a new
      // epoch makes every memo kept so far invalid.
      ++e.memo_epoch;
    } else {
      // Asking may have changed the type, which must go on describing the value that stays.
      kb.value_type[at] = type;
    }
  }
  if (answer != "??" && !answer.empty() && ValidObject(p, kb.goal_object))
    DetermineValue(p, kb.goal_object);
}

}  // namespace sag
