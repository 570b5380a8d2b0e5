#include "engine/question_asker.h"

#include "engine/engine_layer.h"

namespace sag {

std::string AskValue(EngineLayer& p, int object, bool store) {
  if (p.engine.asker != nullptr) return p.engine.asker->AskValue(p, object, store);
  return "??";
}

}  // namespace sag
