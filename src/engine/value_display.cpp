/*
 * Shows an object's value or explanation. ShowValue switches asking off, determines the value
 * unless an explanation is wanted, and then either runs the object's item through RunItem or fills
 * a standard template. RunItem walks the cells after the header, lets conditionals move the cell
 * index and hands the other lines to RunStatement, which can call ShowValue again for another
 * object.
 */
#include "engine/value_display.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/definitions.h"
#include "engine/engine_layer.h"
#include "engine/goal_stack.h"
#include "engine/inference.h"
#include "engine/statements.h"
#include "expr/evaluator.h"
#include "expr/text_output.h"
#include "kb/objects.h"
#include "platform/text.h"
#include "ui/messages.h"
#include "ui/numbers.h"
#include "ui/screen.h"

namespace sag {
namespace {

// Bytes from 128 up count as part of a name, so a longer name that goes on with such a byte is not
// taken for a match.
bool NameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || u >= 128;
}

// Whether an IF line of a value text item tests the object for a value
// itself ("KNOWN(name"), so that the item handles an object without one.
// Written in any case; "KNOWN(pumps" does not test pump.
bool TestsForValue(const EngineLayer& p, int cell, int object) {
  const auto& field = p.msg.operators[31].name;
  std::string probe = UpperText(TrimField(std::string_view(field.data(), field.size())));
  // An empty operator name would leave a probe of "(" and the object name, which could match
  // inside an unrelated call.
  if (probe.empty()) return false;
  probe += "(" + ObjectName(p.kb, object);
  const int slot = p.kb.cells[static_cast<size_t>(cell)].operand;
  const std::string source = UpperText(FetchText(p.kb, slot));
  for (size_t at = source.find(probe); at != std::string::npos; at = source.find(probe, at + 1)) {
    const size_t end = at + probe.size();
    if (end == source.size() || !NameChar(source[end])) return true;
  }
  return false;
}

void RunItem(EngineLayer& p, int object, int header, bool known) {
  // A refused push leaves here without PopGoal, so the pop below pairs with a push that succeeded.
  if (PushGoal(p, header)) return;
  int depth = 0;
  for (int cell = header + 1; cell > 0 && cell <= p.kb.cell_count && p.shell.pending_error == 0;
       ++cell) {
    const int code = p.kb.cells[static_cast<size_t>(cell)].code;
    if (code == IF || code == ELSE_IF || code == ELSE) {
      if (code != ELSE && TestsForValue(p, cell, object)) known = true;
      // The skip can move cell to another branch, which is why the cell is read again below.
      if (SkipConditional(p, cell, depth)) break;
      // The ELSE IF whose branch is taken was tested inside the skip.
      const CodeCell& taken = p.kb.cells[static_cast<size_t>(cell)];
      if (taken.code == ELSE_IF && TestsForValue(p, cell, object)) known = true;
    } else if (code == EXIT || code == END) {
      break;
    } else if (code == TEXT && !known) {
      // The first text line reached without a value, and without a test for one, is replaced by
      // message 102 and ends the item.
      ShowObjectText(p, object, MessageText(p, 102));
      break;
    } else {
      RunStatement(p, cell, object);
    }
  }
  if (p.console().CursorCol() != 1) PrintText(p, "", 1);
  PopGoal(p);
}

}  // namespace

void ShowValue(EngineLayer& p, int object, int style) {
  if (p.shell.pending_error != 0) return;
  if (object <= 0 || object > p.kb.cap.objects) return;
  EngineState& e = p.engine;
  // The flag is saved after the early returns and restored at the end, so nested calls each put
  // back what they found.
  const int asking = e.asking;
  e.asking = 0;
  const ObjectRecord& o = p.kb.objects[static_cast<size_t>(object)];
  int cell = 0;
  bool known = true;
  std::string v;
  if (style == kExplanationText) {
    cell = o.explanation;
  } else {
    cell = style == kValueText ? o.value_text : 0;
    v = DetermineValue(p, object);
    known = IsValue(v) != 0;
  }
  if (cell != 0) {
    RunItem(p, object, cell, known);
  } else {
    const int type = std::abs(p.kb.value_type[static_cast<size_t>(object)]);
    const bool number = IsNumberSyntax(v);
    // Type 2 with a number gives 103. For other types " 5" gives 104, while " 1", " 0" and texts
    // give 102.
    const int message = type == 2 && number ? 103 : number && v != " 0" && v != " 1" ? 104 : 102;
    ShowObjectText(p, object, MessageText(p, message));
  }
  e.asking = asking;
}

}  // namespace sag
