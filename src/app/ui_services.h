// The program's answers to the screen and key code's calls up: help, macros
// in the knowledge base, the calculator, object lists.
#pragma once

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

}  // namespace sag
