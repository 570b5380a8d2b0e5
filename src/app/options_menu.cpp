#include "app/options_menu.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "app/program.h"
#include "kb/name_entry.h"
#include "ui/keyboard.h"
#include "ui/menu.h"
#include "ui/message_tables.h"
#include "ui/messages.h"
#include "ui/numbers.h"
#include "ui/screen.h"

namespace sag {
namespace {

constexpr int kOptionsMenu = 175;
constexpr int kOptionsItems = 10;
constexpr int kOptionsHelp = 7;
constexpr int kInfoItem = 1;
constexpr int kDecimalsItem = 4;
constexpr int kPrinterItem = 5;
constexpr int kDecimalsSetting = 3;
constexpr int kDecimalsTitle = 137;

constexpr int kInfoTitle = 76;
constexpr int kFirstInfoLabel = 77;
constexpr int kLastInfoLabel = 88;
constexpr int kOff = 90;
constexpr int kOn = 91;
constexpr int kFree = 93;

struct ChoiceMenu {
  int setting;
  int first;
  int count;
  int help;
};

// By options menu item; item 1 is the information screen and item 4 the
// number entry, which have no choice menu.
constexpr std::array<ChoiceMenu, kOptionsItems + 1> kChoiceMenus = {{
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {1, 227, 2, 12},
    {2, 229, 2, 13},
    {0, 0, 0, 0},
    {4, 231, 2, 15},
    {5, 233, 2, 16},
    {6, 235, 2, 17},
    {7, 237, 2, 18},
    {8, 239, 2, 19},
    {9, 241, 3, 20},
}};

// The menu opens on item 1 and each blank moves it one item on. The blanks
// go before any keys still waiting: those are a macro's, recorded after
// the menu had opened on this very item.
void OpenOnItem(Program& p, int index) {
  if (index > 0) QueueKeysFirst(p, std::string(static_cast<size_t>(index), ' '));
}

// The choice index the setting's value stands for; a value outside the
// choices (from a file) wraps around them as the blanks would.
int CurrentChoice(const Program& p, int setting, int count) {
  const double v = std::nearbyint(SettingAsNumber(p.msg, setting));
  if (!std::isfinite(v) || count <= 0) return 0;
  double r = std::fmod(v, count);
  if (r < 0) r += count;
  return static_cast<int>(r);
}

void SettingChanged(Program& p) {
  // A consultation's own changes are not edits of the knowledge base.
  if (p.kb.work_mode != kConsulting) p.kb.modified = -1;
}

std::string NamePart(std::string_view text) {
  return std::string(text.substr(0, text.find(',')));
}

void PrintAt(Program& p, int row, int col, std::string_view text) {
  LocateInRegion(p, row, col);
  // Cut at the right edge so a long text cannot run into the next row.
  const size_t room = static_cast<size_t>(kScreenCols - col + 1);
  p.console().Print(text.substr(0, std::min(text.size(), room)));
}

// A value line: numbers start one column early, so their sign (a blank
// for positive ones) falls before the column the texts start in.
void PrintValue(Program& p, int row, std::string_view text) {
  PrintAt(p, row, LooksNumeric(text) && !text.empty() ? 39 : 40, text);
}

void PrintSwitch(Program& p, int row, int setting) {
  PrintValue(p, row, MessageText(p, SettingAsNumber(p.msg, setting) == 0 ? kOff : kOn));
}

// The name of the choice the value stands for; a value that is none of
// the choices is shown as it stands rather than as some other message.
void PrintChoiceName(Program& p, int row, int setting, int first, int count) {
  const double v = std::nearbyint(SettingAsNumber(p.msg, setting));
  if (v >= 0 && v < count) {
    PrintValue(p, row, NamePart(MessageText(p, first + static_cast<int>(v))));
  } else {
    PrintValue(p, row, SettingValue(p.msg, setting));
  }
}

void PrintRoom(Program& p, int row, int capacity, int used) {
  PrintAt(p, row, 39,
          IntegerText(capacity) + "/" + IntegerText(capacity - used) + MessageText(p, kFree));
}

}  // namespace

int SettingChoice(Program& p, int setting, int first, int count, int help_context) {
  OpenOnItem(p, CurrentChoice(p, setting, count));
  const int c = ChooseMenu(p, first, count, help_context);
  if (c == 0) return 0;
  const std::string value = NumberText(c - 1);
  if (value == SettingValue(p.msg, setting)) return c;
  SetSettingValue(p.msg, setting, value);
  SettingChanged(p);
  return c;
}

void NumberEntry(Program& p) {
  const std::string current = SettingValue(p.msg, kDecimalsSetting);
  const std::string answer =
      NameEntry(p, MessageText(p, kDecimalsTitle), current, kKindNumber, kAnyName);
  if (answer.empty()) return;
  const std::string value = NumberText(Floor(TextToNumber(answer)));
  // Compared with the stored value, not the typed text: Enter on the
  // offered default ("7" for " 7") is no change.
  if (value == current) return;
  SetSettingValue(p.msg, kDecimalsSetting, value);
  SettingChanged(p);
}

void InformationScreen(Program& p) {
  ClearRegion(p, p.screen.current);
  PlainColours(p);
  PrintChoiceName(p, 5, 1, 227, 2);
  PrintSwitch(p, 6, 2);
  PrintAt(p, 7, 39, SettingValue(p.msg, 3));
  PrintSwitch(p, 8, 4);
  PrintSwitch(p, 9, 5);
  PrintChoiceName(p, 10, 6, 235, 2);
  PrintSwitch(p, 11, 7);
  PrintSwitch(p, 12, 8);
  PrintChoiceName(p, 13, 9, 241, 3);
  const Kb& kb = p.kb;
  PrintRoom(p, 14, kb.cap.objects, kb.object_count);
  PrintRoom(p, 15, kb.cap.cells, kb.cell_count);
  PrintRoom(p, 16, kb.cap.texts, kb.top_text_slot);

  NormalColours(p);
  const std::string title = MessageText(p, kInfoTitle);
  PrintAt(p, 2, 20, title);
  PrintAt(p, 3, 20, std::string(title.size(), '-'));
  int row = 5;
  for (int n = kFirstInfoLabel; n <= kLastInfoLabel; ++n) PrintAt(p, row++, 10, MessageText(p, n));
  LocateInRegion(p, row + 1, 1);
}

void OptionsMenu(Program& p) {
  // A visitor has no printer to echo to.
  const unsigned hidden = p.visitor.on ? MenuEntryBit(kPrinterItem) : 0;
  int last = 1;
  for (;;) {
    OpenOnItem(p, BlanksToEntry(last, hidden));
    const int choice = ChooseMenu(p, kOptionsMenu, kOptionsItems, kOptionsHelp, hidden);
    if (choice <= 0 || choice > kOptionsItems) return;
    last = choice;
    if (choice == kPrinterItem && p.visitor.on) {
      ShowMessage(p, kVisitorRefused, "");
    } else if (choice == kInfoItem) {
      InformationScreen(p);
    } else if (choice == kDecimalsItem) {
      NumberEntry(p);
    } else {
      const ChoiceMenu& m = kChoiceMenus[static_cast<size_t>(choice)];
      SettingChoice(p, m.setting, m.first, m.count, m.help);
    }
  }
}

}  // namespace sag
