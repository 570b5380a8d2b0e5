// The part of the program the item editor and the item store see: every
// layer below and the editor's own state.
#pragma once

#include "editor/editor_menu.h"
#include "engine/engine_layer.h"

namespace sag {

struct EditorLayer : EngineLayer {
  explicit EditorLayer(Platform& platform) : EngineLayer(platform) {}

  EditorState editor;
};

}  // namespace sag
