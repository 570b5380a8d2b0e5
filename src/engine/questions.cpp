/*
 * Puts questions to the user and turns what is typed or chosen into value texts the engine can
 * store. UserQuestions::AskValue checks that asking is allowed, puts the object on the goal stack
 * and calls RunQuestionItem, which either walks the object's question item with QuestionItem or
 * puts a standard question for its value type. Typed answers come through AnswerLine, which loops
 * until an answer fits the type, with QuestionOptions as its F3 menu. The engine's asking flag is
 * 0 while a question runs, so that nothing else is asked meanwhile, and a non-zero pending_error
 * ends the item with an empty result.
 */
#include "engine/questions.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#include "engine/consultation.h"
#include "engine/definitions.h"
#include "engine/engine_layer.h"
#include "engine/explanations.h"
#include "engine/external_command.h"
#include "engine/goal_stack.h"
#include "engine/inference.h"
#include "engine/statements.h"
#include "engine/value_display.h"
#include "expr/evaluator.h"
#include "kb/name_entry.h"
#include "kb/objects.h"
#include "kb/pick_list.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "platform/text.h"
#include "ui/keyboard.h"
#include "ui/line_editor.h"
#include "ui/menu.h"
#include "ui/message_tables.h"
#include "ui/messages.h"
#include "ui/numbers.h"
#include "ui/screen.h"

namespace sag {
namespace {

constexpr std::string_view kUnknown = "?";
constexpr std::string_view kUndetermined = "??";

// Message numbers.
constexpr int kUntypedAnswer = 1;
constexpr int kNoSavePoint = 40;
constexpr int kTooManySavePoints = 41;
constexpr int kAtYourRequest = 54;
constexpr int kNotAWord = 61;
constexpr int kNotAWordOrNumber = 62;
constexpr int kNotANumber = 63;
constexpr int kNotAName = 64;
constexpr int kAnswerNeeded = 65;
constexpr int kQuestionMark = 95;
constexpr int kWordNo = 105;
constexpr int kWordYes = 106;
constexpr int kShownUnknown = 107;
constexpr int kShownUndetermined = 108;
constexpr int kWordFalse = 115;
constexpr int kWordTrue = 116;
constexpr int kExplainPrompt = 121;
constexpr int kNoExplanation = 122;
constexpr int kNeededToFind = 129;
constexpr int kSavePointSet = 130;
constexpr int kDefinedAs = 131;
constexpr int kIsTheGoal = 133;
constexpr int kStandardQuestion = 155;  // + the value type 1..3
constexpr int kAnswerKeysHint = 163;
constexpr int kOptionsMenu = 249;

constexpr int kHelpAnswer = 49;
constexpr int kHelpOptions = 50;
constexpr int kHelpExplain = 51;

// Requests to leave the consultation travel in pending_error as negative numbers; AnswerLine tests
// for the sign and gives up with an empty answer.
constexpr int kStopRequest = -1;
constexpr int kBackRequest = -2;

bool Real(std::string_view v) {
  return IsValue(v) != 0;
}




std::string_view Trimmed(std::string_view s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Only the first "**" is replaced; a text without one comes back unchanged.
std::string ReplaceFirstMarker(std::string text, std::string_view with) {
  const size_t at = text.find("**");
  if (at != std::string::npos) text.replace(at, 2, with);
  return text;
}

double Setting(const EngineLayer& p, int n) {
  return SettingAsNumber(p.msg, n);
}

// Object numbers start at 1, and both the count in use and the capacity bound them. Callers check
// this before they index the per-object arrays.
bool ValidObject(const EngineLayer& p, int object) {
  return object > 0 && object <= p.kb.object_count && object <= p.kb.cap.objects;
}

// Returns a reference and does no bounds check, so the object must already have passed
// ValidObject.
int16_t& TypeOf(EngineLayer& p, int object) {
  return p.kb.value_type[static_cast<size_t>(object)];
}

// Upper-cased, with the accented vowels of code page 437 as plain ones:
// "si" is as good an answer as "sì".
std::string AnswerForm(std::string_view text) {
  // The two strings pair up by position: a character added to one needs its plain letter at the
  // same index in the other.
  static constexpr std::string_view kAccented = "\x85\xA0\x8A\x82\x90\x8D\xA1\x95\xA2\x97\xA3";
  static constexpr std::string_view kPlain = "AAEEEIIOOUU";
  std::string out = UpperText(text);
  for (char& c : out)
    if (const size_t at = kAccented.find(c); at != std::string_view::npos) c = kPlain[at];
  return out;
}

// The answer word of 105, 115, 106, 116 (in that order) that begins with
// the answer: both sides upper-cased, so "y" and "yes" find "Yes".
int MatchingWord(const EngineLayer& p, std::string_view answer) {
  const std::string a = AnswerForm(answer);
  // The order decides when an answer begins more than one word: the first match wins, so the
  // negative words go before the affirmative ones.
  for (int n : {kWordNo, kWordFalse, kWordYes, kWordTrue}) {
    const std::string word = AnswerForm(MessageText(p, n));
    if (!a.empty() && word.starts_with(a)) return n;
  }
  return 0;
}

// A letter, then letters, digits or "_": "red_2" passes, "2red" and "dark red" do not.
bool NameShaped(std::string_view text) {
  if (text.empty() || AsciiUpper(text[0]) < 'A' || AsciiUpper(text[0]) > 'Z') return false;
  return std::all_of(text.begin() + 1, text.end(), [](char c) {
    const char u = AsciiUpper(c);
    return (u >= 'A' && u <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// The lines of a question item from its header on: the walk, its locals and
// the chain of answers held apart while several are collected.
class QuestionItem {
 public:
  QuestionItem(EngineLayer& p, int object, int header) : p_(p), object_(object), header_(header) {}

  // Walks the cells one by one, with `next` as the place to go on from. Question lines leave their
  // cell in back_, which lets VALIDATE and END jump back to them; the CHOICES lines before them
  // are not run again, so the list stays as it is.
  std::string Run() {
    Kb& kb = p_.kb;
    int depth = 0;
    for (int cell = header_ + 1;;) {
      if (cell <= 0 || cell > kb.cell_count) {
        // An item without its end cell.
        ShowMessage(p_, 50, CurrentGoalLine(p_));
        return {};
      }
      const CodeCell c = kb.cells[static_cast<size_t>(cell)];
      int next = cell + 1;
      switch (c.code) {
        case IF:
        case ELSE_IF:
        case ELSE:
          if (SkipConditional(p_, cell, depth)) return {};
          next = cell + 1;
          break;
        case EXIT:
          return result_;
        case END:
          if (back_ >= 0) return result_;
          // An answer was rejected: ask it again.
          next = -back_;
          back_ = 0;
          break;
        case ASK: {
          std::string r = AskWithQuestionOf(p_, object_, c.operand);
          if (r != kUndetermined) return r;
          break;
        }
        case CHOICES:
          AddChoices(c.operand);
          break;
        case ASK_ONE:
        case ASK_MANY: {
          std::optional<std::string> done = Ask(cell, c);
          if (done) return *done;
          if (c.code == ASK_MANY && validate_ == 0) {
            KeepAnswer();
            next = cell;
          }
          break;
        }
        case VALIDATE: {
          // Zero means no question of this item has been put yet, so there is nothing to check.
          const int at = std::abs(back_);
          if (at == 0) break;
          EngineState& e = p_.engine;
          // The condition may need values that have to be asked for, so questions are allowed just
          // while it is evaluated. An AskValue nested in it leaves the flag at -1, which is why it
          // is set back to 0 here and not restored from a copy.
          e.asking = -1;
          const std::string v = c.operand > 0 ? Evaluate(p_, c.operand, 0) : std::string(" 1");
          e.asking = 0;
          // Only a plain " 0" rejects. Any other result accepts the answer, also a fraction or an
          // undetermined value, as does a line without a condition.
          if (v != " 0") {
            if (kb.cells[static_cast<size_t>(at)].code == ASK_ONE) return result_;
            KeepAnswer();
            next = at;
          } else {
            // The negative sign marks the rejection. The walk still runs the lines after this one,
            // which can tell the user why, and END then turns the sign into a jump back to the
            // question.
            back_ = -at;
            // A rejected answer is no result: the last accepted one is.
            if (kb.cells[static_cast<size_t>(at)].code == ASK_MANY) result_ = previous_;
          }
          break;
        }
        case DEFAULT:
          kb.default_link[static_cast<size_t>(object_)] = c.operand;
          break;
        case ASSIGN:
          Assign(p_, c.operand, header_);
          break;
        default:
          RunStatement(p_, cell, object_);
          break;
      }
      if (p_.shell.pending_error != 0) return {};
      cell = next;
    }
  }

 private:
  // Splits a comma-separated text into the pick list, counted from 1. Several CHOICES lines add to
  // one list, and entries beyond kMaxChoices are dropped. Even a line without text moves count_
  // from -1 to 0, which switches the question from typing to choosing.
  void AddChoices(int slot) {
    SetValueType(p_, object_, -3);
    if (count_ == -1) count_ = 0;
    if (slot <= 0) return;
    const std::string text = FetchText(p_.kb, slot);
    for (size_t at = 0; at <= text.size() && count_ < kMaxChoices;) {
      size_t end = text.find(',', at);
      if (end == std::string::npos) end = text.size();
      // Empty pieces are skipped: "red,,blue" gives two entries.
      if (end > at) {
        p_.kb.pick_list[static_cast<size_t>(++count_)] =
            PadField(std::string_view(text).substr(at, end - at), kPickEntryWidth);
      }
      at = end + 1;
    }
  }

  // A question line; a value when the item is done with it.
  std::optional<std::string> Ask(int cell, const CodeCell& c) {
    Kb& kb = p_.kb;
    const std::string prompt =
        MessageText(p_, kQuestionMark) + (c.operand > 0 ? FetchText(kb, c.operand) : "");
    if (count_ == -1) {
      // AnswerLine may set the object's type from the answer to an untyped question. Putting the
      // saved type back keeps the next answer of this item from being held to the kind of the
      // first.
      const int16_t type = TypeOf(p_, object_);
      answer_ = AnswerLine(p_, prompt + " ", -std::abs(type), previous_ == kUndetermined);
      TypeOf(p_, object_) = type;
    } else {
      bool appended = false;
      // back_ is 0 at the first asking and after a rejection, but not while ASK_MANY repeats, so
      // the don't-know entry is not offered between accepted answers.
      if (back_ == 0 && Setting(p_, 8) > 0 && count_ < kPickListEntries) {
        kb.pick_list[static_cast<size_t>(++count_)] =
            PadField(MessageText(p_, kShownUnknown), kPickEntryWidth);
        appended = true;
      }
      int chosen = back_;
      answer_ = p_.engine_services->ChoiceList(count_, prompt, chosen);
      // The don't-know entry belongs to this asking only; kept, a question
      // asked again after a rejected answer would offer it twice.
      if (appended) --count_;
      // count_ no longer includes the don't-know entry here. With three choices that entry is
      // number 4, above count_ 3, so choosing it removes nothing.
      if (c.code == ASK_MANY && chosen > 0 && chosen <= count_) {
        // Chosen once, it is not offered again.
        for (int n = chosen; n < count_; ++n) {
          kb.pick_list[static_cast<size_t>(n)] = kb.pick_list[static_cast<size_t>(n + 1)];
        }
        --count_;
      }
    }
    if (p_.shell.pending_error != 0) return std::string();
    // The first answer counts whatever it is. Later ones replace the result only when they are
    // values, so the answer that ends a series does not wipe out the last value given.
    if (previous_ == kUndetermined || Real(answer_)) result_ = answer_;
    back_ = cell;
    if (c.code == ASK_ONE) {
      // A skipped question returns at once and never reaches VALIDATE.
      if (answer_ == kUndetermined) return result_;
      return std::nullopt;
    }
    if (validate_ < 0) validate_ = FindValidate(cell);
    if (count_ == 0 || !Real(answer_)) {
      // The answer before the last choice joins the others; AskValue
      // stores the last one.
      if (count_ == 0) KeepAnswer();
      // The object's chain becomes the collected answers, without the last one. For "red", "green"
      // and then Esc, "red" is in the chain and "green" is returned, to be stored after it by
      // AskValue.
      kb.value_head[static_cast<size_t>(object_)] = static_cast<int16_t>(collected_);
      return result_;
    }
    return std::nullopt;
  }

  // Looks for a VALIDATE between the question and END without regard to conditionals. Only whether
  // there is one matters: without it, Run keeps each answer at once and repeats the question.
  int FindValidate(int cell) const {
    const Kb& kb = p_.kb;
    for (int at = cell + 1; at > 0 && at <= kb.cell_count; ++at) {
      const int code = kb.cells[static_cast<size_t>(at)].code;
      if (code == END) return 0;
      if (code == VALIDATE) return at;
    }
    return 0;
  }

  // The answer before this one joins the collected chain; the last answer
  // is left for AskValue to store after them.
  void KeepAnswer() {
    if (previous_ != kUndetermined && Real(answer_)) {
      int16_t& head = p_.kb.value_head[static_cast<size_t>(object_)];
      // StoreValue links to whatever value_head holds, so the collected chain is swapped in for
      // the call and out again. Until the series ends, a VALIDATE condition sees the object's
      // former values and not the half-collected ones.
      std::swap(head, collected_);
      StoreValue(p_, object_, previous_, kStoreSilently);
      std::swap(head, collected_);
    }
    previous_ = answer_;
  }

  EngineLayer& p_;
  int object_;
  int header_;
  std::string result_;
  std::string previous_{kUndetermined};
  std::string answer_;
  // Entries in the pick list; -1 while no CHOICES line has run, which means a typed answer.
  int count_ = -1;
  // Cell of the question last put; 0 for none, negated once its answer was rejected.
  int back_ = 0;
  int validate_ = -1;  // not searched yet
  // Head of the chain of answers already stored but not yet attached to the object.
  int16_t collected_ = 0;
};

// Puts the cursor back on the answer line's row, hidden, ready to print.
void LeaveField(EngineLayer& p, int row) {
  p.console().Locate(row, 1);
  p.console().SetCursorVisible(false);
  NormalColours(p);
}

// The clamp keeps a row outside the work area from clearing other regions.
void ClearFrom(EngineLayer& p, int row) {
  const ScreenRegion& work = p.screen.regions[kWorkArea];
  ClearWorkAreaFrom(p, std::clamp(row, work.top, work.bottom));
}

// A goal entry is either a negated object number or a cell whose operand is the object. Returns 0
// for an unused entry or a level out of range.
int ObjectAtLevel(const EngineLayer& p, int level) {
  const EngineState& e = p.engine;
  if (level < 1 || level >= kMaxGoalEntries) return 0;
  const int entry = e.goals[static_cast<size_t>(level)];
  if (entry < 0) return -entry;
  if (entry == 0 || entry > p.kb.cell_count) return 0;
  return p.kb.cells[static_cast<size_t>(entry)].operand;
}

void ExplainObject(EngineLayer& p, int row) {
  p.keys.help_context = kHelpExplain;
  const std::string name =
      NameEntry(p, MessageText(p, kExplainPrompt), ObjectName(p.kb, CurrentGoalObject(p)),
                kKindObject, kExistingObject);
  ClearFrom(p, row);
  if (name.empty()) return;
  const int o = FindObject(p.kb, name);
  if (ValidObject(p, o) && p.kb.objects[static_cast<size_t>(o)].explanation != 0) {
    ShowValue(p, o, kExplanationText);
  } else {
    PrintText(p, MessageText(p, kNoExplanation) + UpperText(Trimmed(name)), 1);
  }
  PrintText(p, "", 1);
}

// A save point is the length of the value trail at that moment, kept from index 1 on. Returns
// whether the work area was used, so that the prompt must be printed again.
bool SetSavePoint(EngineLayer& p, int row) {
  EngineState& e = p.engine;
  if (e.goal_level < 1) return false;
  if (e.save_point_count >= kMaxSavePoints) {
    ShowMessage(p, kTooManySavePoints, "");
    return true;
  }
  const int count = p.kb.value_count;
  if (e.save_point_count > 0 && e.save_points[static_cast<size_t>(e.save_point_count)] >= count) {
    return false;  // nothing new since the last one
  }
  e.save_points[static_cast<size_t>(++e.save_point_count)] = count;
  ClearFrom(p, row);
  PrintText(
      p, ReplaceFirstMarker(MessageText(p, kSavePointSet), std::to_string(e.save_point_count)), 1);
  ListSavePoints(p, e.save_point_count - 1);
  return true;
}

// One step up the goal stack from `level`: what needs the object asked, and
// at the top, which goal it is all for.
bool Why(EngineLayer& p, int row, int& level) {
  EngineState& e = p.engine;
  if (level <= 0) return false;
  ClearFrom(p, row);
  // From goal level 3, the first call explains level 3 by level 2. The second explains level 2 by
  // level 1, names the goal and sets the level to 0, so a third call does nothing.
  if (level > 1) {
    const int needed = level == e.goal_level ? CurrentGoalObject(p) : ObjectAtLevel(p, level);
    --level;
    PrintText(p, ReplaceFirstMarker(MessageText(p, kNeededToFind), DisplayName(p, needed)), 0);
    PrintText(p, DisplayName(p, ObjectAtLevel(p, level)) + MessageText(p, kDefinedAs), 1);
    const int entry = e.goals[static_cast<size_t>(level)];
    if (entry > 0) ShowRule(p, entry);
  }
  if (level == 1) {
    PrintText(p, DisplayName(p, p.kb.goal_object) + MessageText(p, kIsTheGoal), 2);
    level = 0;
  }
  return true;
}

}  // namespace

std::string UserQuestions::AskValue(EngineLayer& p, int object, bool store) {
  EngineState& e = p.engine;
  // The last object asked is refused as well, so a skipped question is not put again straight
  // away.
  if (e.asking == 0 || object == p.kb.goal_object || object == e.last_asked) {
    return std::string(kUndetermined);
  }
  if (!ValidObject(p, object)) return std::string(kUndetermined);
  const int question = p.kb.objects[static_cast<size_t>(object)].question;
  // An object without a question item goes on the stack as its negated number, which ObjectAtLevel
  // turns back.
  if (PushGoal(p, question != 0 ? question : -object)) return {};
  e.asking = 0;
  const std::string answer = RunQuestionItem(p, object);
  // Stored while asking is still 0 and the goal still on the stack, so whatever the new value sets
  // off cannot put a question of its own. Only then are questions allowed again.
  std::string result = store ? StoreValue(p, object, answer, 0) : answer;
  e.asking = -1;
  e.last_asked = object;
  PopGoal(p);
  return result;
}

std::string RunQuestionItem(EngineLayer& p, int object) {
  if (p.shell.pending_error != 0) return {};
  if (!ValidObject(p, object)) return {};
  int16_t& type = TypeOf(p, object);
  // The type is kept negative from here on, the form in which AnswerLine compares it; 0 stays 0
  // and means untyped.
  type = static_cast<int16_t>(-std::abs(type));
  SetSettingValue(p.msg, 13, kUndetermined);
  const int header = p.kb.objects[static_cast<size_t>(object)].question;
  if (header > 0 && header <= p.kb.cell_count) return QuestionItem(p, object, header).Run();
  // An untyped object gets the wording of type 2, but AnswerLine still receives the type 0 and
  // takes a word as well as a number.
  int t = std::abs(type);
  if (t < 1 || t > 3) t = 2;
  const std::string text =
      ReplaceFirstMarker(MessageText(p, kStandardQuestion + t), DisplayName(p, object));
  return AnswerLine(p, MessageText(p, kQuestionMark) + text, type, true);
}

// Returns the accepted answer in lower case, or an empty text when the options menu asked to stop
// or go back. Refused input stays in the field for correction, and the loop edits it again on the
// same row.
std::string AnswerLine(EngineLayer& p, std::string_view prompt, int type, bool echo) {
  Console& con = p.console();
  std::string field;
  bool redisplay = true;
  // Kept across menu calls, so each use of the why option climbs one goal further; a new question
  // starts again at the current goal.
  int why_level = p.engine.goal_level;
  int row = con.CursorRow();
  int col = con.CursorCol();
  for (;;) {
    if (redisplay) {
      ShowMessage(p, kAnswerKeysHint, "");
      SelectRegion(p, kWorkArea);
      NormalColours(p);
      PrintText(p, prompt, 0);
      row = con.CursorRow();
      col = con.CursorCol();
      redisplay = false;
    }
    p.keys.help_context = kHelpAnswer;
    con.Locate(row, col);
    PlainColours(p);
    int cursor = 1;
    EditLine(p, field, cursor, kEditCommand);
    LeaveField(p, row);
    const std::string k = p.keys.last_key;

    if (k == key::F3) {
      redisplay = QuestionOptions(p, row, why_level);
      if (p.shell.pending_error < 0) return {};
      continue;
    }
    if (k == key::CtrlZ) {
      ClearRegion(p, kWorkArea);
      redisplay = true;
      continue;
    }
    if (k == key::Esc) field = kUndetermined;
    // A placeholder for an empty field: it fits no typed question, and the untyped branch below
    // recognises it and waits on without a message.
    std::string a = field.empty() ? std::string(1, '\x01') : field;
    std::string_view number = a;
    const bool percent =
        a.size() > 1 && a.back() == '%' && IsNumberSyntax(std::string_view(a.data(), a.size() - 1));
    if (percent) number.remove_suffix(1);
    // Whatever the question: stored, it would become " INF" and read as 0.
    if (IsNumberSyntax(number) && NumberOverflows(number)) {
      ShowMessage(p, kNumberTooLarge, "");
      continue;
    }
    // "50%" becomes " .5", whatever the question's type. `number` is a view into `a` and must not
    // be used after this assignment.
    if (percent) a = NumberText(TextToNumber(number) / 100);

    std::string shown = a;
    if (a == kUnknown || a == kUndetermined) {
      if (Setting(p, 8) == 0) {
        if (field == kUndetermined) field.clear();
        ShowMessage(p, kAnswerNeeded, "");
        continue;
      }
      shown = MessageText(p, a == kUnknown ? kShownUnknown : kShownUndetermined);
    } else if (type == -1) {
      const bool fraction = Setting(p, 7) != 0;
      const double v = TextToNumber(a);
      // With setting 7 on, a number from 0 to 1 is taken as a degree of truth. Everything else,
      // such as "2", has to match one of the answer words.
      if (!(fraction && IsNumberSyntax(a) && v >= 0 && v <= 1)) {
        const int word = MatchingWord(p, a);
        if (word == 0) {
          ShowMessage(p, fraction ? kNotAWordOrNumber : kNotAWord, "");
          continue;
        }
        shown = MessageText(p, word);
        a = word == kWordNo || word == kWordFalse ? " 0" : " 1";
      }
    } else if (type == -2) {
      if (!IsNumberSyntax(a)) {
        ShowMessage(p, kNotANumber, "");
        continue;
      }
    } else if (type == -3) {
      // Trimmed: a leading blank would make the word read as a number.
      const std::string word(Trimmed(a));
      if (!NameShaped(word)) {
        ShowMessage(p, kNotAName, "");
        continue;
      }
      a = shown = word;
    } else {
      // The first answer to an untyped object fixes its type: -3 for a word, -2 for a number. A
      // text that looks numeric but is no valid number is refused, as it would fit neither.
      if (a == "\x01") continue;
      if (!LooksNumeric(a)) {
        SetValueType(p, CurrentGoalObject(p), -3);
      } else if (IsNumberSyntax(a)) {
        SetValueType(p, CurrentGoalObject(p), -2);
      } else {
        ShowMessage(p, kUntypedAnswer, "");
        continue;
      }
    }

    // Without echo, an answer that is no value is wiped off the screen, so the end of a series
    // leaves no line behind.
    if (echo || Real(a)) {
      con.Locate(row, 1);
      PrintText(p, prompt, 0);
      PrintHighlighted(p, shown, 0);
      con.ClearToEndOfLine(con.Attr());
      PrintText(p, "", 1);
    } else {
      ClearFrom(p, row);
    }
    a = LowerText(a);
    SetSettingValue(p.msg, 13, a);
    return a;
  }
}

// Returns true when the choice wrote to the work area, which makes AnswerLine print its prompt
// again, and false when the old prompt still stands.
bool QuestionOptions(EngineLayer& p, int& row, int& why_level) {
  EngineState& e = p.engine;
  NormalColours(p);
  p.screen.lines_since_pause = 0;
  // A visitor sees neither the printer nor the command entry.
  const unsigned hidden = p.visitor.on ? MenuEntryBit(3) | MenuEntryBit(8) : 0;
  switch (ChooseMenu(p, kOptionsMenu, 13, kHelpOptions, hidden)) {
    case 0:
      return false;
    case 1:
      ExplainObject(p, row);
      return true;
    case 2:
      ClearFrom(p, row);
      PropagatePendingValues(p, 1);
      return true;
    case 3:
      if (p.visitor.on) {
        ShowMessage(p, kVisitorRefused, "");
        return false;
      }
      p.engine_services->SettingChoice(4, 231, 2, 15);
      return false;
    case 4:
      ClearFrom(p, row);
      ListValues(p, ValueList::kAnswers);
      return true;
    case 5:
      // AskValue updates last_asked only after an answer, so this explains the object asked before
      // the current one.
      return How(p, e.last_asked, row);
    case 6:
      e.user_mark = p.kb.value_count;
      return false;
    case 7:
      return SetSavePoint(p, row);
    case 8:
      RunExternal(p, "");
      return false;
    case 9:
      ClearFrom(p, row);
      ShowMessage(p, kAtYourRequest, "");
      p.shell.pending_error = kStopRequest;
      return true;
    case 10:
      ClearFrom(p, row);
      ListValues(p, ValueList::kConclusions);
      return true;
    case 11:
      p.engine_services->SettingChoice(9, 241, 3, 20);
      return false;
    case 12:
      return Why(p, row, why_level);
    case 13:
      if (e.save_point_count <= 0) {
        ShowMessage(p, kNoSavePoint, "");
        WaitKeyPrompt(p);
        return false;
      }
      ClearFrom(p, row);
      // Like the stop request, this only sets the number: AnswerLine returns empty and the callers
      // unwind.
      p.shell.pending_error = kBackRequest;
      return true;
    default:
      return true;
  }
}

}  // namespace sag
