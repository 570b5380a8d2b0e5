#include "engine/question_asker.h"

#include "app/program.h"

namespace sag {

std::string AskValue(Program& p, int object, bool store) {
  if (p.engine.asker != nullptr) return p.engine.asker->AskValue(p, object, store);
  return "??";
}

}  // namespace sag
