// The program's answers to the lower layers' calls up: help, macros in the
// knowledge base, the calculator and object lists for the screen and key
// code; the item store, the compiler and the engine for the file formats.
#pragma once

#include "engine/engine_layer.h"
#include "expr/expr_layer.h"
#include "kb/kb_layer.h"
#include "ui/ui_layer.h"

namespace sag {

class Program;

class ProgramUiServices : public UiServices {
 public:
  explicit ProgramUiServices(Program& p) : p_(p) {}
  void OpenHelp(std::string_view file, std::string_view topic) override;
  std::string Macro(int m) override;
  void StoreMacro(int m, const std::string& keys) override;
  std::string KbFileName() override;
  bool ReadingSource() override;
  void MessageFileLoaded() override;
  std::string CurrentGoalLine() override;
  Calculation Calculate(std::string_view expression) override;
  std::optional<std::string> PickObjectName() override;
  int KeywordCode(std::string_view line) override;

 private:
  Program& p_;
};

class ProgramEngineServices : public EngineServices {
 public:
  explicit ProgramEngineServices(Program& p) : p_(p) {}
  std::string ChoiceList(int count, std::string_view prompt, int& index) override;
  int SettingChoice(int setting, int first, int count, int help_context) override;

 private:
  Program& p_;
};

class ProgramExprServices : public ExprServices {
 public:
  explicit ProgramExprServices(Program& p) : p_(p) {}
  std::string DisplayName(int object) override;
  std::string Dereference(std::string_view text) override;

 private:
  Program& p_;
};

class ProgramKbServices : public KbServices {
 public:
  explicit ProgramKbServices(Program& p) : p_(p) {}
  SplitResult SplitLine(std::string_view line) override;
  std::string CompileExpression(std::string_view source, int& error_position,
                                std::string_view outer_name) override;
  bool CheckNewName(std::string_view text) override;
  bool CheckItem(ItemCheck& check) override;
  bool CheckAndStoreItem(int& error_line, const std::vector<int>* source_lines) override;
  void StoreValueSilently(int object, std::string_view text) override;
  void TruncateTrail(int n) override;

 private:
  Program& p_;
};

}  // namespace sag
