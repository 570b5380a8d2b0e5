/*
 * Prints explanations on the screen: a definition line by line with the result each line gives
 * now, and lists of the objects that have values. How reads an object's name, says whether it has
 * a value and hands its definition to ShowRule, which determines or evaluates the lines afresh
 * instead of reading a stored record. ListValues walks the trail and needs no definition. ShowRule
 * and ListValues both hold setting 9 at " 0" through DisplayModeAs until they return.
 */
#include "engine/explanations.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/engine_layer.h"
#include "engine/inference.h"
#include "engine/value_display.h"
#include "expr/evaluator.h"
#include "expr/text_output.h"
#include "kb/items.h"
#include "kb/name_entry.h"
#include "kb/objects.h"
#include "kb/opcodes.h"
#include "ui/message_tables.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace sag {
namespace {

constexpr int kHelpHow = 39;

// Setting 9 held at another text while lists and rules are shown.
class DisplayModeAs {
 public:
  DisplayModeAs(EngineLayer& p, std::string_view mode)
      : p_(p), saved_(p.msg.settings[9].value.bytes()) {
    SetSettingValue(p.msg, 9, mode);
  }
  // Puts back all 32 bytes as they were, whichever way the scope is left.
  ~DisplayModeAs() { p_.msg.settings[9].value.Write() = saved_; }
  DisplayModeAs(const DisplayModeAs&) = delete;
  DisplayModeAs& operator=(const DisplayModeAs&) = delete;

 private:
  EngineLayer& p_;
  std::array<char, 32> saved_;
};

bool ValidObject(const EngineLayer& p, int object) {
  return object > 0 && object <= p.kb.object_count && object <= p.kb.cap.objects;
}

// Whether compiled code pushes only literals before its end: such a line
// has nothing worth showing.
bool OnlyConstants(std::string_view code) {
  size_t at = 0;
  while (at < code.size()) {
    const auto code_byte = static_cast<uint8_t>(code[at]);
    size_t operand = 0;
    switch (code_byte) {
      case op::kEnd:
        return true;
      case op::kString:
        // A length byte and that many characters: length 3 gives operand 4, so `at` moves on by 5.
        // If the length byte is missing, 1 carries `at` past the end and the loop stops.
        operand = at + 1 < code.size() ? 1 + static_cast<uint8_t>(code[at + 1]) : 1;
        break;
      case op::kInt16:
      case op::kSingle:
      case op::kDouble:
      case op::kUnknown:
      case op::kNegate:  // a negative literal compiles to its number and a negation
        operand = static_cast<size_t>(op::OperandBytes(code_byte));
        break;
      default:
        return false;
    }
    at += 1 + operand;
  }
  // Code that runs out without an end mark, empty code included, counts as constant.
  return true;
}

std::string Evaluated(EngineLayer& p, int slot) {
  if (slot <= 0) return "??";
  return Evaluate(p, slot, 0);
}

// Only what IsValue accepts is negated; other text passes through unchanged.
std::string Negated(std::string v) {
  return IsValue(v) ? Not(v) : v;
}

}  // namespace

void ShowRule(EngineLayer& p, int first_cell) {
  Kb& kb = p.kb;
  NormalColours(p);
  // Keeps Tracing false, so the determinations below print no goal stack trace between the lines.
  DisplayModeAs quiet(p, " 0");
  // Showing never asks, also when it explains a question being asked.
  const int asking = p.engine.asking;
  p.engine.asking = 0;
  for (int cell = first_cell; cell > 0 && cell <= kb.cell_count; ++cell) {
    const CodeCell c = kb.cells[static_cast<size_t>(cell)];
    if (c.code == END) break;
    std::string v = "??";
    bool truth = true;
    switch (c.code) {
      case LOGICAL:
      case VALUE_DEFINITION:
      case SELECTION:
      case AND_OBJECT:
      case OR_OBJECT:
      case SELECT_ALL:
      case SELECT_FIRST:
      case SELECT_FIRST_KNOWN:
      case SELECT_MINIMUM:
      case SELECT_MAXIMUM:
        v = DetermineValue(p, c.operand);
        break;
      case AND_NOT_OBJECT:
      case OR_NOT_OBJECT:
        v = Negated(DetermineValue(p, c.operand));
        break;
      case OR_EXPRESSION:
      case AND_EXPRESSION:
      case IF:
      case ELSE_IF:
        v = Evaluated(p, c.operand);
        break;
      case OR_NOT_EXPRESSION:
      case AND_NOT_EXPRESSION:
        v = Negated(Evaluated(p, c.operand));
        break;
      case WEIGHT:
      case DEFAULT:
      case VALUE:
      case ASSIGN:
        if (c.operand > 0 && !OnlyConstants(FetchText(kb, c.operand + 1))) {
          v = Evaluated(p, c.operand);
          truth = false;
        }
        break;
      case TITLE:
      case DESCRIPTION:
      case HELP:
      case KEYS:
        // These lines are left out altogether, while the default case still prints its line,
        // without a result.
        continue;
      default:
        break;
    }
    PrintText(p, RenderCell(p, cell), 0);
    if (v == "??") {
      PrintText(p, "", 1);
      continue;
    }
    const std::string bracket = "[" + ValueDisplayText(p, v, truth) + "]";
    const int col = p.console().CursorCol();
    // Results line up at column 40: from column 30, ten blanks are added. From 38 on the bracket
    // follows at once, unless it would reach column 70: at 60, a bracket of 12 goes to the next
    // line behind 40 blanks.
    if (col < 38) {
      PrintText(p, std::string(static_cast<size_t>(40 - col), ' '), 0);
    } else if (col + static_cast<int>(bracket.size()) >= 70) {
      PrintText(p, "", 1);
      PrintText(p, std::string(40, ' '), 0);
    }
    PrintHighlighted(p, bracket, 1);
  }
  PrintText(p, "", 1);
  p.engine.asking = asking;
}

bool How(EngineLayer& p, int default_object, int row) {
  p.keys.help_context = kHelpHow;
  std::string name = NameEntry(p, MessageText(p, 124), ObjectName(p.kb, default_object),
                               kKindObject, kExistingObject);
  // For a name of blanks only, the search gives npos, and npos + 1 is 0, so everything is erased
  // and How returns false.
  name.erase(name.find_last_not_of(' ') + 1);
  if (name.empty()) return false;
  ClearWorkAreaFrom(p, row);
  const int o = FindObject(p.kb, name);
  if (!ValidObject(p, o)) return true;
  PrintText(p, DisplayName(p, o), 0);
  // A positive head is a trail entry; a negative one marks an object still open on the goal stack,
  // which has no value yet.
  const bool valued = p.kb.value_head[static_cast<size_t>(o)] > 0;
  const int definition = p.kb.objects[static_cast<size_t>(o)].definition;
  if (definition != 0) {
    PrintText(p, MessageText(p, valued ? 126 : 125), 1);
    ShowRule(p, definition);
    PrintText(p, "", 1);
  } else {
    PrintText(p, MessageText(p, valued ? 128 : 127), 2);
  }
  return true;
}

void ListValues(EngineLayer& p, ValueList which) {
  Kb& kb = p.kb;
  const bool answers = which == ValueList::kAnswers;
  DisplayModeAs quiet(p, " 0");
  bool listed = false;
  for (int e = 1; e <= kb.value_count && e <= kb.cap.values; ++e) {
    const int o = kb.trail[static_cast<size_t>(e)].object;
    // Only the entry that heads its object's values counts, so an object with several values is
    // listed once.
    if (!ValidObject(p, o) || kb.value_head[static_cast<size_t>(o)] != e) continue;
    const int type = kb.value_type[static_cast<size_t>(o)];
    if (answers ? type > 0 : type <= 0) continue;
    // The heading waits for the first match; with none, the message below stands in its place.
    if (!listed) PrintText(p, MessageText(p, answers ? 117 : 119), 1);
    listed = true;
    ShowValue(p, o, kValueText);
  }
  if (listed) {
    PrintText(p, "", 1);
  } else {
    PrintText(p, MessageText(p, answers ? 118 : 120), 2);
  }
}

}  // namespace sag
