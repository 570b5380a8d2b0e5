// Asking the user: a standard question or the object's question item, the
// answer line and its checks by value type, and the question options menu
// behind F3.
//
// Answers are value texts: a real value, "?" (the user does not know), "??"
// (skipped with Esc) or "" (the consultation was stopped from the options
// menu, or an error is pending).
#pragma once

#include <string>
#include <string_view>

#include "engine/question_asker.h"

namespace sag {

struct EngineLayer;

// The user at the keyboard: what a Program asks unless a test installs
// another asker.
class UserQuestions final : public QuestionAsker {
 public:
  std::string AskValue(EngineLayer& p, int object, bool store) override;
};

// Most answer choices one question offers; the pick list keeps room for the
// don't-know entry after them.
inline constexpr int kMaxChoices = 75;

// Runs the object's question item, or asks the standard question of its
// value type when it has none. The goal stack already holds the question.
std::string RunQuestionItem(EngineLayer& p, int object);

// Prints the prompt in the work area and edits the answer after it until
// one passes the checks of `type` (-1 logical, -2 numeric, -3 text, 0 not
// typed yet). `echo` leaves the question on the screen with the answer
// even when the answer is not a real value. Returns the answer lower case;
// "" after a stop or a return to a save point from the options menu.
std::string AnswerLine(EngineLayer& p, std::string_view prompt, int type, bool echo);

// The question options menu, opened by F3 while an answer is awaited.
// Output starts at `row` when an entry clears the screen below the
// question; `why_level` is the goal stack level the next "why" explains,
// climbing one level per use. True when the question must be shown again.
bool QuestionOptions(EngineLayer& p, int& row, int& why_level);

}  // namespace sag
