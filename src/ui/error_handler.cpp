/*
 * Records a run-time error number as pending and shows the message that belongs to it. Most cases
 * return to the caller, with the number left in pending_error; the exhausted-resource cases end in
 * FatalStop, which leaves by throwing ProgramExit.
 */
#include "ui/error_handler.h"

#include "ui/messages.h"
#include "ui/ui_layer.h"

namespace sag {
namespace {

// Exhausted run-time resources: slot 18 as stored, on its own line, then the end.
[[noreturn]] void FatalStop(UiLayer& p) {
  Console& con = p.console();
  const std::string slot = p.msg.messages[18];
  // A line break is needed only when the cursor is inside a line; at column 1 it would leave an
  // empty row.
  if (con.CursorCol() != 1) con.NewLine();
  con.Print(slot);
  con.NewLine();
  // Presented before the throw, since no later step here would draw the text.
  p.platform.backend->Present(con);
  throw ProgramExit{1, TrimField(slot)};
}

}  // namespace

void RaiseError(UiLayer& p, int error_number) {
  // Zero is stored as 1 because callers take 0 to mean no error; the switch still sees 0 and shows
  // nothing.
  p.shell.pending_error = error_number == 0 ? 1 : error_number;
  const std::string& file = p.shell.current_file;
  switch (error_number) {
    case 5:
      ShowMessage(p, 47, p.ui_services->CurrentGoalLine());
      break;
    case 6:
      ShowMessage(p, 46, p.ui_services->CurrentGoalLine());
      break;
    case 11:
      ShowMessage(p, 52, p.ui_services->CurrentGoalLine());
      break;
    case 27:
      ShowMessage(p, 36, "");
      break;
    case 52:
    case 64:
      ShowMessage(p, 31, file);
      break;
    case 53:
      ShowMessage(p, 30, file);
      break;
    case 54:
    case 58:
    case 70:
      ShowMessage(p, 42, file);
      break;
    case 55:
      ShowMessage(p, 34, file);
      break;
    case 24:
    case 25:
    case 57:
    case 72:
      ShowMessage(p, 27, file);
      break;
    case 61:
      ShowMessage(p, 29, file);
      break;
    case 62:
      ShowMessage(p, 28, file);
      break;
    case 67:
      ShowMessage(p, 32, file);
      break;
    case 68:
    case 75:
    case 76:
      ShowMessage(p, 33, file);
      break;
    case 71:
      ShowMessage(p, 37, "");
      break;
    case 3:
    case 7:
    case 14:
    case 16:
    case 39:
    case 51:
      FatalStop(p);
    default:
      break;
  }
}

}  // namespace sag
