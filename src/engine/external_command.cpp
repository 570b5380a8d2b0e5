#include "engine/external_command.h"

#include "engine/engine_layer.h"
#include "kb/name_entry.h"
#include "platform/command_runner.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/text.h"
#include "ui/messages.h"

namespace sag {
namespace {

std::string_view TrimBlanks(std::string_view s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The backend gives the terminal back however the command ends.
class Suspended {
 public:
  explicit Suspended(Backend& b) : backend_(b) { backend_.Suspend(); }
  ~Suspended() { backend_.Resume(); }
  Suspended(const Suspended&) = delete;
  Suspended& operator=(const Suspended&) = delete;

 private:
  Backend& backend_;
};

// A key press read raw from the terminal, as far as it maps to one key.
std::string KeyFromTerminalBytes(const std::string& bytes) {
  if (bytes.size() != 1) return {};
  if (bytes[0] == '\n' || bytes[0] == '\r') return key::Enter;
  if (bytes[0] == '\x7f') return key::Backspace;
  return static_cast<unsigned char>(bytes[0]) < 0x80 ? bytes : std::string();
}

}  // namespace

std::string AskExternalCommand(EngineLayer& p) {
  p.keys.help_context = 32;
  return NameEntry(p, MessageText(p, 142), "COMMAND.COM", kKindText, 0);
}

void RunExternal(EngineLayer& p, std::string_view command) {
  // RUN statements, the command entries and the command shell all end here.
  if (p.visitor.on) {
    ShowMessage(p, kVisitorRefused, "");
    return;
  }
  std::string typed(command);
  if (typed.empty()) {
    typed = AskExternalCommand(p);
    if (typed.empty()) return;
  }
  // The command runs as typed: upper-casing it would break every command
  // here, so only the comparison with the shell's name ignores case.
  // File names here are UTF-8, the program's texts code page 437.
  const std::string text = Cp437TextToUtf8(TrimBlanks(typed));
  const bool shell = UpperText(TrimBlanks(typed)) == "COMMAND.COM";
  Backend& backend = *p.platform.backend;
  const bool terminal = backend.HasTerminal();

  // Everything the command's screen changes comes back: cells, cursor,
  // viewport, colours and the region table (the key wait moves through the
  // message line).
  Console& con = p.console();
  const Console saved_console = con;
  const ScreenState saved_screen = p.screen;

  con.SetViewport(1, kScreenRows);
  con.SetColours(7, 0);
  con.ClearViewport();
  con.SetCursorVisible(true);
  const std::string intro = shell ? MessageText(p, 71) : std::string();
  if (shell) {
    con.Print(intro);
    con.NewLine();
  }

  // A plain child process leaves the program resident, so there is nothing
  // to swap out and the swap file path is not needed.
  StuffKeyboard(p.platform, TakeKeys(p.keys.queue, kMaxStuffedKeys));
  const ShellCall call = ShellCallFor(text, shell);

  CommandResult result;
  if (terminal) {
    Suspended suspended(backend);
    ClearTerminal(intro);
    result = RunShellCommand(call, p.platform.stuffed_keys, CommandScreen::kTerminal);
    StuffKeyboard(p.platform, "");
    if (!shell) {
      if (!p.keys.queue.empty()) {
        // A queued key answers the wait, as it would any key read.
        ShowMessage(p, 114, "");
      } else {
        // The wait stays on the terminal so that the command's output can be read.
        const std::string k = KeyFromTerminalBytes(WaitForTerminalKey(MessageText(p, 114)));
        if (!k.empty()) p.keys.last_key = k;
        p.shell.pending_error = 0;
      }
    }
  } else {
    result = RunShellCommand(call, p.platform.stuffed_keys, CommandScreen::kCaptured);
    con.SetViewport(1, kScreenRows - 1);
    ShowCommandOutput(con, result.output);
    backend.Present(con);
    StuffKeyboard(p.platform, "");
    if (!shell) ShowMessage(p, 114, "");
  }

  p.platform.console = saved_console;
  p.screen = saved_screen;
  // Shown on the restored screen: on the command's screen the key wait or
  // the restore would take it away before anyone saw it.
  if (!result.started) ShowMessage(p, 18, "");
}

}  // namespace sag
