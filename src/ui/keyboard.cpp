/*
 * Delivers keys to the program one at a time and records keyboard macros. GetKey serves queued
 * keys first, then polls the backend, handling help, recording and macro keys itself before it
 * returns an ordinary key. A key is one byte, or two when the first is NUL.
 */
#include "ui/keyboard.h"

#include <algorithm>
#include <vector>

#include "platform/keys.h"
#include "ui/messages.h"
#include "ui/screen.h"
#include "ui/ui_layer.h"

namespace sag {
namespace {

constexpr size_t kMacroBufferLimit = 79;

std::string PollKeyboard(UiLayer& p) {
  return p.platform.backend->ReadKey(p.console());
}

void ToggleRecording(UiLayer& p) {
  KeyboardState& k = p.keys;
  k.recording = k.recording ? 0 : -1;
  const int remembered = p.screen.current;
  SelectRegion(p, kTitleBar);
  LocateInRegion(p, 1, 46);
  p.console().SetForeground(4);
  if (k.recording) {
    p.console().Print(MessageText(p, 154));
    k.macro_buffer.clear();
  } else {
    // The prompt covers the title's right end (and the item editor's line
    // and column): all of it comes back afterwards, the title in place of
    // the marker.
    const std::vector<Cell> title_row = p.console().SaveScreenRect(1, 1, 1, kScreenCols);
    const std::string prompt = MessageText(p, 155);
    p.console().Print(prompt);
    // Keys other than F1, Esc and the macro keys are ignored, so recording ends only by discarding
    // or storing the buffer; both clear it.
    for (;;) {
      std::string key = PollKeyboard(p);
      if (key == key::F1) {
        p.ui_services->OpenHelp("", "5");
        continue;
      }
      if (key == key::Esc) {
        k.macro_buffer.clear();
        break;
      }
      if (int m = MacroNumber(key); m > 0) {
        p.ui_services->StoreMacro(m, k.macro_buffer);
        k.macro_buffer.clear();
        break;
      }
    }
    p.console().RestoreScreenRect(1, 1, 1, kScreenCols, title_row);
    const int marker = static_cast<int>(MessageText(p, 154).size());
    // A marker of 10 characters restores columns 46 to 55. This follows the row restore because
    // the saved row still holds the marker.
    if (marker > 0) RestoreTitleColumns(p, 46, std::min(46 + marker - 1, kScreenCols));
  }
  SelectRegion(p, remembered);
}

}  // namespace

// Second bytes 64 to 68 give macros 1 to 5, so 66 gives 3; 0 means not a macro key.
int MacroNumber(std::string_view key) {
  if (key.size() != 2) return 0;
  const auto scan = static_cast<unsigned char>(key[1]);
  return scan >= 64 && scan <= 68 ? scan - 63 : 0;
}

void QueueKeys(UiLayer& p, std::string_view keys) {
  p.keys.queue.append(keys);
}

// With "BC" waiting, adding "A" here makes "ABC", so these keys are read before those already
// queued.
void QueueKeysFirst(UiLayer& p, std::string_view keys) {
  p.keys.queue.insert(0, keys);
}

std::string GetKey(UiLayer& p) {
  KeyboardState& k = p.keys;
  std::string last;
  while (last.empty() && !k.queue.empty()) {
    const size_t len = k.queue[0] == '\0' ? 2 : 1;
    if (k.queue.size() >= len) last = k.queue.substr(0, len);
    // A lone NUL at the end of the queue is half a key: it is removed without being returned, and
    // reading moves on to the keyboard.
    k.queue.erase(0, std::min(len, k.queue.size()));
  }
  while (last.empty()) {
    // A full buffer acts as F5, which stops recording and empties it; without that clearing this
    // loop would never poll again.
    last = k.macro_buffer.size() < kMacroBufferLimit ? PollKeyboard(p) : key::F5;
    bool recorded_inside = false;
    if (last == key::F1) {
      p.ui_services->OpenHelp("", std::to_string(k.help_context));
      last.clear();
    } else if (last == key::AltF1) {
      // Before any help was seen there is no topic to go back to.
      p.ui_services->OpenHelp("", k.help_topic_name.empty() ? "INDEX" : k.help_topic_name);
      last.clear();
    } else if (last == key::F5) {
      ToggleRecording(p);
      last.clear();
    } else if (int m = MacroNumber(last); m > 0) {
      const std::string macro = p.ui_services->Macro(m);
      QueueKeys(p, macro);
      // With an empty macro the inner read takes a typed key and records it.
      recorded_inside = macro.empty();
      last = GetKey(p);
    }
    if (k.recording && !last.empty() && !recorded_inside) k.macro_buffer += last;
  }
  k.last_key = last;
  // An error message stays on its line until a key is obtained, queued or typed; then the pending
  // error is cleared too.
  if (p.shell.pending_error != 0) {
    ClearRegion(p, kMessageLine);
    p.shell.pending_error = 0;
  }
  return last;
}

}  // namespace sag
