/*
 * Carries out one line of a knowledge base item. RunStatement copies the code cell, switches on
 * its code and passes the operand, which is a text slot, an expression or an object number
 * depending on the code, to the display, inference, forgetting or key routines. Nothing is
 * returned: the effects land on the screen, the recorded values, the key queue and the pending
 * error, so a caller that loops over cells has to check the pending error itself.
 */
#include "engine/statements.h"

#include <cctype>

#include "engine/definitions.h"
#include "engine/engine_layer.h"
#include "engine/external_command.h"
#include "engine/forgetting.h"
#include "engine/inference.h"
#include "engine/value_display.h"
#include "expr/evaluator.h"
#include "expr/text_output.h"
#include "platform/text.h"
#include "ui/keyboard.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace sag {
namespace {

// Code 42 forgets the concluded values when it runs as a statement.
constexpr int FORGET_CONCLUSIONS = SHOW_CONCLUSIONS;

std::string_view Trimmed(std::string_view s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}


void Pause(EngineLayer& p, const std::string& text) {
  SelectRegion(p, kMessageLine);
  SetColours(p, 0, 2);
  p.console().ClearViewport();
  PrintText(p, text.empty() ? MessageText(p, 114) : text, 0);
  p.keys.last_key = UpperText(GetKey(p));
  ClearRegion(p, kMessageLine);
  SelectRegion(p, kWorkArea);
  p.screen.lines_since_pause = 0;
}

void ShowHelp(EngineLayer& p, const std::string& text) {
  // Without a comma, npos makes substr take the whole text as the file. "pumps, 3" gives file
  // "pumps.HYP" and topic " 3": the file part is trimmed, the topic is not.
  const size_t comma = text.find(',');
  std::string file(Trimmed(std::string_view(text).substr(0, comma)));
  const std::string topic = comma == std::string::npos ? std::string("1") : text.substr(comma + 1);
  if (!file.empty() && file.find('.') == std::string::npos) file += ".HYP";
  p.ui_services->OpenHelp(file, topic);
  if (p.shell.pending_error != 0) WaitKeyPrompt(p);
}

}  // namespace

std::string TranslateKeys(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '|') {
      out += text[i++];
      continue;
    }
    ++i;
    if (i < text.size() && text[i] == '|') {
      out += '\0';
      ++i;
    }
    // Reading stops after three digits, so "|0657" gives character 65 followed by a plain "7".
    int digits = 0;
    int code = 0;
    while (digits < 3 && i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      code = code * 10 + (text[i] - '0');
      ++digits;
      ++i;
    }
    // "|999" gives 999 % 256 = 231. "||" with no digits gives character 0 and then "|".
    out += digits > 0 ? static_cast<char>(code % 256) : '|';
  }
  return out;
}

void RunStatement(EngineLayer& p, int cell, int object) {
  Kb& kb = p.kb;
  if (cell <= 0 || cell > kb.cell_count) return;
  const CodeCell c = kb.cells[static_cast<size_t>(cell)];
  const bool listing = DisplayModeSetting(p) == 2;
  switch (c.code) {
    case TEXT:
      ShowObjectText(p, object, FetchText(kb, c.operand));
      break;
    case PRINT:
      // Trimmed returns a view into the temporary string from Evaluate, which lives until this
      // statement ends; keeping the view in a variable of its own would leave it dangling.
      PrintText(p, Trimmed(Evaluate(p, c.operand, 0)), 0);
      break;
    case EVALUATE:
      DetermineValue(p, c.operand);
      break;
    case SHOW:
      ShowValue(p, c.operand, kValueText);
      break;
    case EXPLAIN:
      // Without the test for an explanation, ShowValue would fall through to a standard template
      // for an object that has none.
      if (c.operand > 0 && c.operand <= kb.cap.objects &&
          kb.objects[static_cast<size_t>(c.operand)].explanation != 0) {
        ShowValue(p, c.operand, kExplanationText);
      }
      break;
    case PAUSE:
      Pause(p, FetchText(kb, c.operand));
      break;
    case STOP:
      PrintInverse(p, MessageText(p, 109) + ": " + FetchText(kb, c.operand), 1);
      // A non-zero pending error is what ends the loop in RunItem and makes later ShowValue calls
      // return at once.
      p.shell.pending_error = -1;
      break;
    case RUN: {
      const std::string command = FetchText(kb, c.operand);
      RunExternal(p, command.empty() ? std::string("COMMAND.COM") : command);
      break;
    }
    case MARK:
      // Records up to this count survive a later FORGET_SINCE_MARK: with 12 values now, that line
      // passes 13 as the first to forget.
      p.engine.rule_mark = kb.value_count;
      break;
    case FORGET_ALL:
      TruncateTrail(p, -1);
      break;
    case FORGET_CONCLUSIONS:
      ForgetConclusions(p, listing);
      break;
    case FORGET_SINCE_MARK:
      ForgetFrom(p, p.engine.rule_mark + 1, listing, DisplayModeSetting(p));
      break;
    case FORGET_FROM:
      if (c.operand > 0 && c.operand <= kb.cap.objects) {
        ForgetFrom(p, kb.value_head[static_cast<size_t>(c.operand)], listing,
                   DisplayModeSetting(p));
      }
      break;
    case FORGET:
      ForgetObject(p, c.operand, DisplayModeSetting(p));
      break;
    case HELP:
      ShowHelp(p, FetchText(kb, c.operand));
      break;
    case KEYS:
      if (c.operand == 0) {
        p.keys.queue.clear();
      } else {
        QueueKeysFirst(p, TranslateKeys(FetchText(kb, c.operand)));
      }
      break;
    // These codes have no action of their own; without the cases they would reach the default and
    // show message 50.
    case TITLE:
    case DESCRIPTION:
    case END_IF:
    case KEYWORD_51:
      break;
    default:
      ShowMessage(p, 50, CurrentGoalLine(p));
      break;
  }
}

}  // namespace sag
