// One run of the program: every table and state word, owned here so that a
// test can create as many independent programs as it likes.
#pragma once

#include "app/services.h"
#include "editor/editor_menu.h"
#include "engine/inference.h"
#include "engine/questions.h"
#include "expr/value_provider.h"
#include "expr/evaluator.h"
#include "expr/expr_layer.h"
#include "ui/ui_layer.h"

namespace sag {

class Program : public ExprLayer {
 public:
  explicit Program(Platform& platform) : ExprLayer(platform) {
    ui_services = &program_ui_services;
    kb_services = &program_kb_services;
    expr_services = &program_expr_services;
  }

  ProgramUiServices program_ui_services{*this};
  ProgramKbServices program_kb_services{*this};
  ProgramExprServices program_expr_services{*this};
  EngineState engine;
  Engine engine_provider{*this};
  // The user's side of questions; InstallEngine makes it the engine's asker
  // unless a test installed its own.
  UserQuestions questions;
  EditorState editor;
};

}  // namespace sag
