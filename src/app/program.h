// One run of the program, owned here so that a test can create as many
// independent programs as it likes: every layer's tables and state words
// (the bases, one per layer, each seeing only those below it) and the
// services that answer the lower layers' calls up.
#pragma once

#include "app/services.h"
#include "editor/editor_layer.h"

namespace sag {

class Program : public EditorLayer {
 public:
  explicit Program(Platform& platform) : EditorLayer(platform) {
    ui_services = &program_ui_services;
    kb_services = &program_kb_services;
    expr_services = &program_expr_services;
    engine_services = &program_engine_services;
  }

  ProgramUiServices program_ui_services{*this};
  ProgramKbServices program_kb_services{*this};
  ProgramExprServices program_expr_services{*this};
  ProgramEngineServices program_engine_services{*this};
};

}  // namespace sag
