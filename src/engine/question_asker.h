// The engine's one way to the user: asking an object's value. Questions
// proper (question items, the answer line, the options menu) plug in here;
// a test installs an asker that answers from a script.
#pragma once

#include <string>

namespace sag {

struct EngineLayer;

class QuestionAsker {
 public:
  virtual ~QuestionAsker() = default;
  // The whole question path for the object: "??" when questions are not
  // allowed (or the object is the goal or the last one asked); with `store`
  // the answer is stored as the object's value. Returns a real value, "?",
  // "??" (skipped) or "" (stopped, or an error is pending).
  virtual std::string AskValue(EngineLayer& p, int object, bool store) = 0;
};

// The installed asker's answer. Without one nothing can be asked, so every
// object that needs a question stays undetermined: "??".
std::string AskValue(EngineLayer& p, int object, bool store);

}  // namespace sag
