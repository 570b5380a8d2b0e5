/*
 * Answers the calls that the screen and key code, the file formats, the expression code and the
 * engine make up into the program. Each class holds a reference to a Program and passes the call
 * to a free function or the knowledge base, adding fixed arguments where the interface offers no
 * choice. Macros and the calculator share its text slots: negative numbers for macros, slot 0 for
 * the expression being calculated.
 */
#include "app/services.h"

#include "app/choice_list.h"
#include "app/options_menu.h"
#include "app/program.h"
#include "editor/item_store.h"
#include "engine/definitions.h"
#include "engine/forgetting.h"
#include "engine/goal_stack.h"
#include "engine/inference.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/statement_line.h"
#include "expr/value_provider.h"
#include "help/help_viewer.h"
#include "kb/name_entry.h"
#include "kb/objects.h"
#include "kb/tables.h"
#include "ui/messages.h"

namespace sag {

void ProgramUiServices::OpenHelp(std::string_view file, std::string_view topic) {
  Help(p_, file, topic);
}

std::string ProgramUiServices::Macro(int m) {
  return FetchText(p_.kb, -m);
}

void ProgramUiServices::StoreMacro(int m, const std::string& keys) {
  StoreText(p_.kb, -m, keys);
  // Macros are kept in the knowledge base, so a new one marks it modified just as storing an item
  // does.
  p_.kb.modified = -1;
}

std::string ProgramUiServices::KbFileName() {
  return p_.kb.kb_file;
}

bool ProgramUiServices::ReadingSource() {
  return p_.kb.work_mode == kReadingSource;
}

void ProgramUiServices::MessageFileLoaded() {
  // Replaces the whole capacity set, so values from the command line must be put in after this, or
  // they are lost.
  p_.kb.cap = CapacitiesForModel(p_.shell.memory_model);
}

std::string ProgramUiServices::CurrentGoalLine() {
  // The sag:: is needed: inside the class the plain name finds this member, which takes no
  // argument, and hides the free function. The other forwarders qualified this way need it too.
  return sag::CurrentGoalLine(p_);
}

// One expression at the outer level, evaluated from the scratch slot with
// questions off (asking flag 0, then -1 again; the slot emptied afterwards).
Calculation ProgramUiServices::Calculate(std::string_view expression) {
  Calculation c;
  const std::string code = CompileExpression(p_, expression, false, c.error_position, "");
  // Empty code means the expression did not compile; returning here leaves the asking flag and the
  // scratch slot untouched.
  if (code.empty()) {
    c.compiled = false;
    return c;
  }
  SetAskingFlagOf(p_, 0);
  StoreText(p_.kb, 0, code);
  c.value = Evaluate(p_, -1, 0);
  SetAskingFlagOf(p_, -1);
  StoreText(p_.kb, 0, "");
  return c;
}

std::optional<std::string> ProgramUiServices::PickObjectName() {
  // No objects at all gives nullopt; a blank entry gives an empty string, because find_last_not_of
  // then returns npos, and npos + 1 is 0, which erases everything.
  if (p_.kb.object_count <= 0) return std::nullopt;
  std::string name = NameEntry(p_, MessageText(p_, 162), "", kKindObject, kPickObject);
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

int ProgramUiServices::KeywordCode(std::string_view line) {
  return SplitLine(p_, line).code;
}

SplitResult ProgramKbServices::SplitLine(std::string_view line) {
  return sag::SplitLine(p_, line);
}

std::string ProgramKbServices::CompileExpression(std::string_view source, int& error_position,
                                                 std::string_view outer_name) {
  return sag::CompileExpression(p_, source, false, error_position, outer_name);
}

bool ProgramKbServices::CheckNewName(std::string_view text) {
  return sag::CheckNewName(p_, text);
}

bool ProgramKbServices::CheckItem(ItemCheck& check) {
  return sag::CheckItem(p_, check);
}

bool ProgramKbServices::CheckAndStoreItem(int& error_line, const std::vector<int>* source_lines) {
  return sag::CheckAndStoreItem(p_, error_line, source_lines);
}

void ProgramKbServices::StoreValueSilently(int object, std::string_view text) {
  StoreValue(p_, object, text, kStoreSilently);
}

void ProgramKbServices::TruncateTrail(int n) {
  sag::TruncateTrail(p_, n);
}

std::string ProgramExprServices::DisplayName(int object) {
  return sag::DisplayName(p_, object);
}

std::string ProgramExprServices::Dereference(std::string_view text) {
  return sag::Dereference(p_, text);
}

std::string ProgramEngineServices::ChoiceList(int count, std::string_view prompt, int& index) {
  return sag::ChoiceList(p_, count, prompt, index);
}

int ProgramEngineServices::SettingChoice(int setting, int first, int count, int help_context) {
  return sag::SettingChoice(p_, setting, first, count, help_context);
}

}  // namespace sag
