// The part of the program expressions see: the layers below, the evaluation
// stack and the door to the engine's values (ValueProvider). Texts with
// escape codes name objects and certainties as the engine shows them: those
// go through ExprServices, which the program installs.
#pragma once

#include <string>
#include <string_view>

#include "expr/evaluator.h"
#include "expr/value_provider.h"
#include "kb/kb_layer.h"

namespace sag {

// Calls from this layer up, installed by the program.
class ExprServices {
 public:
  virtual ~ExprServices() = default;
  // The object's name as values are shown: see engine/inference.h.
  virtual std::string DisplayName(int object) = 0;
  // Follows values that name objects which already have values; nothing
  // is determined or asked: see engine/definitions.h.
  virtual std::string Dereference(std::string_view text) = 0;
};

struct ExprLayer : KbLayer {
  explicit ExprLayer(Platform& platform) : KbLayer(platform) {}

  EvalState eval;
  // What expressions ask for object values: start-up installs the engine
  // (InstallEngine); nullptr: the trail as it stands.
  ValueProvider* values = nullptr;
  ExprServices* expr_services = nullptr;
};

}  // namespace sag
