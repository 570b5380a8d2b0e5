// One run of the program: every table and state word, owned here so that a
// test can create as many independent programs as it likes.
#pragma once

#include "app/services.h"
#include "editor/editor_menu.h"
#include "engine/inference.h"
#include "engine/questions.h"
#include "engine/value_provider.h"
#include "expr/evaluator.h"
#include "kb/kb_layer.h"
#include "ui/ui_layer.h"

namespace sag {

class Program : public KbLayer {
 public:
  explicit Program(Platform& platform) : KbLayer(platform) {
    ui_services = &program_ui_services;
    kb_services = &program_kb_services;
  }

  ProgramUiServices program_ui_services{*this};
  ProgramKbServices program_kb_services{*this};
  EvalState eval;
  EngineState engine;
  Engine engine_provider{*this};
  // What expressions ask for object values: start-up installs the engine
  // above (InstallEngine); nullptr: the trail as it stands.
  ValueProvider* values = nullptr;
  // The user's side of questions; InstallEngine makes it the engine's asker
  // unless a test installed its own.
  UserQuestions questions;
  EditorState editor;
};

}  // namespace sag
