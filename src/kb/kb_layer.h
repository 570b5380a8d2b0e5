// The part of the program the knowledge-base tables and file formats see:
// the layers below and the tables. Reading a source file checks and stores
// items and compiles expressions, and a values file gives its values to the
// engine: these go through KbServices, which the program installs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kb/tables.h"
#include "ui/ui_layer.h"

namespace sag {

struct SplitResult {
  int code = -1;        // keyword code; -1 blank or comment, 0 no keyword
  std::string operand;  // what follows the keyword and one blank
  int indent = 0;       // leading blanks
};

struct ItemCheck {
  int kind = 0;         // item kind 1..6 of a valid item
  std::string name;     // the header line's operand
  int lines = 0;        // counted (non-blank, non-comment) lines
  int error_line = 0;   // buffer line of the fault (blank lines counted)
  int header_line = 0;  // buffer line of the header
};

// Calls from this layer up, installed by the program.
class KbServices {
 public:
  virtual ~KbServices() = default;
  // The statement-line and expression layer: see expr/statement_line.h
  // and expr/compiler.h.
  virtual SplitResult SplitLine(std::string_view line) = 0;
  virtual std::string CompileExpression(std::string_view source, int& error_position,
                                        std::string_view outer_name) = 0;
  virtual bool CheckNewName(std::string_view text) = 0;
  // The item store: see editor/item_store.h.
  virtual bool CheckItem(ItemCheck& check) = 0;
  virtual bool CheckAndStoreItem(int& error_line, const std::vector<int>* source_lines) = 0;
  // The engine: a value loaded silently, and the trail emptied.
  virtual void StoreValueSilently(int object, std::string_view text) = 0;
  virtual void TruncateTrail(int n) = 0;
};

struct KbLayer : UiLayer {
  explicit KbLayer(Platform& platform) : UiLayer(platform) {}

  Kb kb;
  KbServices* kb_services = nullptr;
};

}  // namespace sag
