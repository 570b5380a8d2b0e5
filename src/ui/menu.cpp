#include "ui/menu.h"

#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/text.h"
#include "ui/keyboard.h"
#include "ui/messages.h"
#include "ui/screen.h"
#include "ui/ui_layer.h"

namespace sag {
namespace {

struct MenuItem {
  std::string name;
  std::string description;
  int column = 0;
};


char HotKey(const std::string& name) {
  for (char c : name)
    if (static_cast<unsigned char>(c) < 'Z') return c;
  return name.empty() ? ' ' : name[0];
}


}  // namespace

int ChooseMenu(UiLayer& p, int first, int count, int help_context, unsigned hidden) {
  std::vector<MenuItem> items(static_cast<size_t>(count) + 1);
  const std::string separator = count < 10 ? "  " : " ";
  std::string bar;
  // Hot key of each entry; a blank for a hidden one, so the position stays
  // the entry number.
  std::string hot_keys;
  auto shown = [&](int i) { return i < 1 || i > 32 || (hidden & (1u << (i - 1))) == 0; };
  for (int i = 1; i <= count; ++i) {
    const std::string text = MessageText(p, first + i - 1);
    const size_t comma = text.find(',');
    MenuItem& item = items[static_cast<size_t>(i)];
    item.name =
        text.substr(0, std::min<size_t>(comma == std::string::npos ? text.size() : comma, 20));
    item.description = comma == std::string::npos ? "" : text.substr(comma + 1, 80);
    if (!shown(i)) {
      hot_keys += '\0';
      continue;
    }
    item.column = static_cast<int>(bar.size()) + 1;
    bar += TrimRight(item.name) + separator;
    hot_keys += HotKey(item.name);
  }
  auto step = [&](int from, int by) {
    int i = from;
    for (int n = 0; n < count; ++n) {
      i = by > 0 ? (i == count ? 1 : i + 1) : (i == 1 ? count : i - 1);
      if (shown(i)) return i;
    }
    return from;
  };

  const int remembered = p.screen.current;
  const int saved_context = p.keys.help_context;
  p.keys.help_context = help_context;
  SelectRegion(p, kInputLine);
  SetColours(p, 7, 0);

  int current = shown(1) ? 1 : step(1, 1);
  int drawn = 0;
  int result = 0;
  std::vector<Cell> before_hint;
  Console& con = p.console();
  for (;;) {
    // Not drawn while keys are queued; but a menu that waits for a key
    // shows itself, even after a macro's keys ran out in it.
    if (current != drawn && p.keys.queue.empty()) {
      const MenuItem& item = items[static_cast<size_t>(current)];
      SelectRegion(p, kInputLine);
      con.SetCursorVisible(false);
      con.ClearViewport();
      con.Print(bar.substr(0, std::min<size_t>(bar.size(), kScreenCols)));
      con.SetColours(0, 7);  // the highlight only: the line keeps its colours
      LocateInRegion(p, 1, item.column);
      con.Print(TrimRight(item.name));
      SelectRegion(p, kMessageLine);
      SetColours(p, 7, 0);
      con.ClearViewport();
      con.Print(TrimRight(item.description).substr(0, kScreenCols));
      drawn = current;
    }
    const std::string k = GetKey(p);
    if (!before_hint.empty()) {
      RestoreMessageLine(p, before_hint);
      before_hint.clear();
    }
    if (k.size() == 1 && k[0] != '\0') {
      const size_t at = hot_keys.find(AsciiUpper(k[0]));
      if (at != std::string::npos) {
        result = static_cast<int>(at) + 1;
        break;
      }
    }
    if (k == key::Enter) {
      result = current;
      break;
    }
    if (k == key::Esc) {
      result = 0;
      break;
    }
    if (k == key::CtrlC) {
      before_hint = ShowQuitHint(p);
    } else if (k == key::Left || k == key::CtrlS) {
      current = step(current, -1);
    } else if (k == key::Right || k == key::CtrlD || k == " ") {
      current = step(current, 1);
    }
  }

  p.keys.help_context = saved_context;
  ClearRegion(p, kMessageLine);
  SelectRegion(p, kInputLine);
  SetColours(p, 7, 0);
  con.ClearViewport();
  SelectRegion(p, remembered);
  return result;
}

int BlanksToEntry(int entry, unsigned hidden) {
  int blanks = 0;
  for (int i = 1; i < entry && i <= 32; ++i)
    if ((hidden & (1u << (i - 1))) == 0) ++blanks;
  return blanks;
}

int ConfirmOverwrite(UiLayer& p, std::string_view file_name) {
  p.shell.pending_error = 0;
  std::string name;
  for (char c : file_name)
    if (c != ' ') name += AsciiUpper(c);
  p.shell.current_file = name;
  if (!p.platform.files.FileExists(name)) return 0;
  // The old file is not deleted here: every write replaces its target only
  // once the new contents are complete, so a failing save keeps the old file.
  return ChooseMenu(p, 244, 2, p.keys.help_context) == 2 ? 0 : -1;
}

}  // namespace sag
