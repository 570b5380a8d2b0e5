/*
 * Takes the program from its arguments to the prompt. CommandTail joins the arguments into one
 * string; RunProgram loads the messages, has ReadCommandLine take capacities, swap path and file
 * name out of that string, sizes the tables, loads the named file and enters MainLoop. The slash
 * tells options from paths: after CommandTail only options still carry it. The run ends by a
 * ProgramExit exception, caught in RunProgram.
 */
#include "app/startup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "app/file_menu.h"
#include "app/options_menu.h"
#include "app/program.h"
#include "app/program_files.h"
#include "editor/editor_menu.h"
#include "engine/consultation.h"
#include "engine/inference.h"
#include "expr/compiler.h"
#include "kb/name_entry.h"
#include "kb/objects.h"
#include "platform/keys.h"
#include "ui/line_editor.h"
#include "ui/menu.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace sag {
namespace {

// Changes ASCII letters only and keeps the length, so ExtractOption can use a position found in
// the upper-case copy on the original.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool LooksLikeOption(const std::string& arg) {
  if (arg.size() < 3 || arg[0] != '/') return false;
  size_t i = 1;
  while (i < arg.size() && std::isalpha(static_cast<unsigned char>(arg[i]))) ++i;
  // Needs at least one letter and then "=": "/S=500" passes, while "/home/demo" stops at the
  // second slash and counts as a path.
  return i > 1 && i < arg.size() && arg[i] == '=';
}

// Takes "key" and its value out of the tail (the value keeps one blank).
std::string ExtractOption(std::string& tail, std::string_view key) {
  const size_t at = Upper(tail).find(key);
  if (at == std::string::npos) return {};
  const size_t start = at + key.size();
  // The added blank ends a value that stands last. With "/S=500 demo" and key "/S=" the value is
  // "500 " and " demo" stays in the tail. "/S=" with nothing after it gives " ", so an empty
  // result means that the key is absent.
  const std::string padded = tail + " ";
  const size_t end = padded.find(' ', start);
  std::string value = padded.substr(start, end - start + 1);
  tail.erase(at, std::min(end, tail.size()) - at);
  return value;
}

int OptionNumber(const std::string& value) {
  const double v = std::strtod(value.c_str(), nullptr);
  // Text that is no number, or a number outside 16 bits, gives 0, which ReadCommandLine then
  // rejects as a capacity.
  if (!std::isfinite(v) || v > 32767 || v < -32768) return 0;
  return static_cast<int>(std::lround(v));
}

}  // namespace

std::string CommandTail(const std::vector<std::string>& args) {
  std::string tail;
  for (const std::string& arg : args) {
    std::string a = arg;
    if (!LooksLikeOption(a))
      for (char& c : a)
        if (c == '/') c = '\\';
    if (!tail.empty()) tail += ' ';
    tail += a;
  }
  return tail;
}

void ReadCommandLine(Program& p, std::string tail) {
  Capacities& cap = p.kb.cap;
  // Under another memory model the options stay in the tail, and their slash leads to message 161
  // below.
  if (p.shell.memory_model == 3) {
    int* targets[] = {&cap.objects, &cap.cells, &cap.texts};
    const char* keys[] = {"/S=", "/R=", "/T="};
    for (int i = 0; i < 3; ++i) {
      const std::string value = ExtractOption(tail, keys[i]);
      if (!value.empty()) *targets[i] = OptionNumber(value);
    }
    cap.texts = std::min(cap.texts, 1500);
    const std::string given = ExtractOption(tail, "/SWAP=");
    std::string swap;  // "" = no swapping
    // Three cases: no option leaves a lone blank as the path, "/SWAP=" without a value gives " "
    // and turns swapping off, and "/SWAP=D:\TMP" gives "D:\TMP\SAGRINO.SWP".
    if (p.platform.files.DosVersion() >= 300 && given != " ") {
      if (given.empty()) {
        swap.assign(1, ' ');  // beside the program file
      } else {
        std::string dir = given.substr(0, given.find_last_not_of(' ') + 1);
        if (dir.empty() || dir.back() != '\\') dir.push_back('\\');
        swap = dir + "SAGRINO.SWP";
      }
    }
    p.shell.swap_path = swap;
  }
  // A capacity that is not positive cannot size a table.
  if (cap.objects <= 0 || cap.cells <= 0 || cap.texts <= 0 ||
      tail.find('/') != std::string::npos) {
    // A slash still present belongs to an option not taken above, such as an unknown one or the
    // second of two alike.
    ShowMessage(p, 161, "");
  }
  const size_t first = tail.find_first_not_of(' ');
  if (first == std::string::npos) return;
  std::string name = tail.substr(first, tail.find_last_not_of(' ') - first + 1);
  // The extension belongs to the file's own name, not to a directory; the
  // tail carries this system's "/" as "\".
  std::replace(name.begin(), name.end(), '\\', '/');
  name = AddExtension(name, "KBS");
  p.kb.kb_file = NormaliseName(p, name);
}

void StartProgram(Program& p) {
  p.kb.Allocate(p.kb.cap);
  ClearKnowledgeBase(p.kb, p.msg);
  InstallEngine(p);
  SetUpScreen(p);
  SelectRegion(p, kWorkArea);
  NormalColours(p);
  ClearRegion(p, kWorkArea);
  p.shell.pending_error = 0;
}

int RunProgram(Program& p, std::string_view tail) {
  try {
    // The language (1 Italian, 2 English) was chosen before start-up.
    if (!FindProgramFiles(p) || !LoadMessageFile(p)) {
      if (p.shell.message_places.empty()) p.shell.message_places.push_back(MessageFilePath(p));
      // A damaged file has said why; a missing one gets the fixed line.
      throw ProgramExit{1, p.shell.exit_message.empty() ? MissingMessageFileText(p.shell.language)
                                                        : p.shell.exit_message};
    }
    // Comes after the message file, since a bad tail is reported with one of its messages, and
    // before StartProgram, which allocates the tables from these capacities.
    ReadCommandLine(p, std::string(tail));
    BuildLookupStrings(p);
    StartProgram(p);
    // The title bar shows the name only once the file has loaded.
    if (const std::string name = std::exchange(p.kb.kb_file, {}); !name.empty())
      LoadStartFile(p, name);
    MainLoop(p);
  } catch (const ProgramExit& exit) {
    p.platform.backend->Present(p.console());
    if (!exit.message.empty()) p.shell.exit_message = exit.message;
    return exit.status;
  }
  return 0;
}

void MainLoop(Program& p) {
  for (;;) {
    p.kb.work_mode = kIdle;
    ShowTitleBar(p, 0);
    ShowMessage(p, 163, "");
    SelectRegion(p, kWorkArea);
    std::string command;
    int position = 1;
    p.keys.help_context = 1;
    EditLine(p, command, position, 0);
    // A reference to the live key: the tests are done before a branch runs code that may read
    // further keys.
    const std::string& k = p.keys.last_key;
    if (k == key::Enter) {
      if (!command.empty() && CheckNewName(p, command)) {
        if (FindObject(p.kb, command) != 0) {
          ClearCurrentRow(p);
          RunConsultation(p, command, true);
        } else {
          ShowMessage(p, 26, command);
        }
      }
      PrintText(p, "", 1);
    } else if (k == key::CtrlZ) {
      ClearRegion(p, kWorkArea);
    } else if (k == key::Esc || k == key::CtrlY) {
      ClearCurrentRow(p);
    } else if (k == key::F3) {
      ClearCurrentRow(p);
      TopMenu(p);
    }
  }
}

void TopMenu(Program& p) {
  // A visitor has no editor.
  const unsigned hidden = p.visitor.on ? MenuEntryBit(2) : 0;
  switch (ChooseMenu(p, 171, 4, 6, hidden)) {
    case 1:
      OptionsMenu(p);
      break;
    case 2:
      // The hidden bit already keeps this entry from a visitor; a 2 that comes back anyway is
      // refused here.
      if (p.visitor.on) {
        ShowMessage(p, kVisitorRefused, "");
      } else {
        EditorMenu(p);
      }
      break;
    case 3:
      FileMenu(p);
      break;
    case 4:
      ConsultationMenu(p);
      break;
    default:
      // Options, editor, file and consultation menus open here as they land.
      break;
  }
}

}  // namespace sag
