#include "engine/question_asker.h"

#include "engine/engine_layer.h"

namespace sag {

std::string AskValue(EngineLayer& p, int object, bool store) {
  // A question that may be put to the user (the asker refuses the others).
  const EngineState& e = p.engine;
  if (e.asking != 0 && object != p.kb.goal_object && object != e.last_asked) ++p.engine.effects;
  if (p.engine.asker != nullptr) return p.engine.asker->AskValue(p, object, store);
  return "??";
}

}  // namespace sag
