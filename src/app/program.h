// One run of the program: every table and state word, owned here so that a
// test can create as many independent programs as it likes.
#pragma once

#include <string>
#include <vector>

#include "editor/editor_menu.h"
#include "engine/inference.h"
#include "engine/questions.h"
#include "engine/value_provider.h"
#include "expr/evaluator.h"
#include "kb/tables.h"
#include "ui/message_tables.h"
#include "ui/keyboard.h"
#include "platform/platform.h"
#include "ui/screen.h"
#include "platform/visitor.h"

namespace sag {

struct ShellState {
  int memory_model = SAGRINO_MEMORY_MODEL;
  int language = 2;  // 1 Italian, 2 English: the text shown without a message file
  int pending_error = 0;
  int error_count = 0;  // messages listed while a source file is read
  int source_line = 0;  // line number of the source file being read
  int colour = -1;      // -1 on a colour adapter
  std::string swap_path;
  std::string current_file;  // the file the file messages name
  int help_file_open = 0;    // -1 while a help viewer holds its file
  std::string exit_message;  // shown on the terminal after a fatal stop
  // The message and help files start-up chose ("" = beside the program);
  // a message file named on the command line is set before start-up.
  std::string message_file;
  std::string help_file;
  // Where start-up looked for the message file when it found none.
  std::vector<std::string> message_places;
  // When set, every message shown is also appended here (command-line tools).
  std::vector<std::string>* message_sink = nullptr;
};

class Program {
 public:
  explicit Program(Platform& platform) : platform(platform) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Console& console() { return platform.console; }
  const Console& console() const { return platform.console; }

  Platform& platform;
  ShellState shell;
  MessageTables msg;
  ScreenState screen;
  KeyboardState keys;
  Kb kb;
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
  // On in a web session: see ui/visitor.h for what a visitor may not do.
  VisitorMode visitor;
};

}  // namespace sag
