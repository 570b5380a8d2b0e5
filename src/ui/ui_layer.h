// The part of the program the screen, key, menu and message code sees: the
// platform and the state of this layer. What it needs from the layers above
// (help, macros kept in the knowledge base, the calculator) it asks through
// UiServices, which the program installs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/platform.h"
#include "platform/visitor.h"
#include "ui/keyboard.h"
#include "ui/message_tables.h"
#include "ui/screen.h"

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

// What the line editor's calculator (F2) makes of one expression: its value
// text, or where the compiler stopped (1-based in the expression).
struct Calculation {
  bool compiled = true;
  int error_position = 0;
  std::string value;
};

// Calls from this layer up, installed by the program.
class UiServices {
 public:
  virtual ~UiServices() = default;
  // F1, Shift-F1 and the help statement: the help viewer on a topic of a
  // help file ("" for the program's own).
  virtual void OpenHelp(std::string_view file, std::string_view topic) = 0;
  // Key macros m = 1..10, kept with the knowledge base.
  virtual std::string Macro(int m) = 0;
  virtual void StoreMacro(int m, const std::string& keys) = 0;
  // The knowledge-base file the title bar names ("" for none).
  virtual std::string KbFileName() = 0;
  // While a source file is read, messages go to its error log.
  virtual bool ReadingSource() = 0;
  // The message file has been read: tables sized by the memory model.
  virtual void MessageFileLoaded() = 0;
  // The line of the goal being worked on, for error messages.
  virtual std::string CurrentGoalLine() = 0;
  // F2: the expression compiled without creating objects and evaluated
  // with questions off; a compiler failure has shown its message.
  virtual Calculation Calculate(std::string_view expression) = 0;
  // F4: an object name chosen from the list, trailing blanks removed;
  // nothing when the knowledge base has no objects.
  virtual std::optional<std::string> PickObjectName() = 0;
  // Shift-F1: the keyword code the line starts with (-1 for none).
  virtual int KeywordCode(std::string_view line) = 0;
};

struct UiLayer {
  explicit UiLayer(Platform& platform) : platform(platform) {}
  UiLayer(const UiLayer&) = delete;
  UiLayer& operator=(const UiLayer&) = delete;

  Console& console() { return platform.console; }
  const Console& console() const { return platform.console; }

  Platform& platform;
  ShellState shell;
  MessageTables msg;
  ScreenState screen;
  KeyboardState keys;
  // On in a web session: see platform/visitor.h for what a visitor may not do.
  VisitorMode visitor;
  UiServices* ui_services = nullptr;
};

}  // namespace sag
