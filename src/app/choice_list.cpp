#include "app/choice_list.h"

#include <algorithm>

#include "app/program.h"
#include "engine/questions.h"
#include "kb/pick_list.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "platform/text.h"
#include "ui/keyboard.h"
#include "ui/message_tables.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace sag {
namespace {

constexpr int kHelpChoiceList = 110;
constexpr int kMessageUndetermined = 108;


class Choices {
 public:
  Choices(Program& p, int count, std::string_view prompt, bool multi)
      : p_(p),
        count_(std::clamp(count, 0, kPickListEntries)),
        prompt_(prompt),
        multi_(multi),
        why_level_(p.engine.goal_level) {}

  std::string Run(int& index) {
    Console& con = p_.console();
    p_.keys.help_context = kHelpChoiceList;
    Draw();
    std::string answer;
    index = 0;
    for (;;) {
      NormalColours(p_);
      const bool any = count_ > 0;
      if (any) {
        ShowCell(true);
        const int room = kScreenCols - answer_col_;
        if (room > 0) {
          con.Locate(answer_row_, answer_col_);
          con.SetForeground(7);
          con.Print(Entry(current_).substr(0, static_cast<size_t>(room)));
          con.SetForeground(2);
        }
      }
      const std::string k = GetKey(p_);
      if (any) ShowCell(false);

      if (k == key::CtrlZ) {
        ClearRegion(p_, kWorkArea);
        Draw();
      } else if (k == key::Enter && any) {
        ShowPromptAgain();
        const std::string text = TrimRight(Entry(current_));
        PrintHighlighted(p_, text, 2);
        // The last entry of a single answer is the don't-know entry the
        // question added.
        answer = current_ == count_ && !multi_ && Setting8() != 0 ? "?" : text;
        index = current_;
        break;
      } else if (k == key::Esc) {
        if (multi_) {
          answer = "??";
          --answer_row_;  // the clearing below takes the prompt line too
          break;
        }
        if (Setting8() == 0) continue;
        ShowPromptAgain();
        PrintText(p_, std::string(kGridColumnWidth, ' '), 0);
        con.Locate(answer_row_, answer_col_);
        PrintHighlighted(p_, MessageText(p_, kMessageUndetermined), 1);
        answer = "??";
        break;
      } else if (k == key::F3) {
        const bool redraw = QuestionOptions(p_, answer_row_, why_level_);
        // Only a stop or a return to a save point ends the list; any
        // other message of the menu is cleared by the next key.
        if (p_.shell.pending_error < 0) {
          answer.clear();
          break;
        }
        if (redraw) Draw();
      } else {
        Move(k);
      }
    }
    const ScreenRegion& work = p_.screen.regions[kWorkArea];
    ClearWorkAreaFrom(p_, std::clamp(answer_row_ + 1, work.top, work.bottom));
    return answer;
  }

 private:
  double Setting8() const { return SettingAsNumber(p_.msg, 8); }

  // Entry n as the pick list holds it: 32 characters, blank padded.
  std::string Entry(int n) const {
    std::string s = p_.kb.pick_list[static_cast<size_t>(n)].substr(0, kPickEntryWidth);
    s.resize(kPickEntryWidth, ' ');
    return s;
  }

  void Draw() {
    Console& con = p_.console();
    NormalColours(p_);
    PrintText(p_, prompt_ + " ", 0);
    answer_col_ = con.CursorCol();
    PrintText(p_, "", 2);
    for (int n = 1; n <= count_; ++n) {
      const bool row_end = n % kGridColumns == 0;
      PrintText(p_, Entry(n).substr(0, kGridColumnWidth), row_end ? 1 : 0);
    }
    if (count_ % kGridColumns != 0) PrintText(p_, "", 1);
    const int rows = count_ > 0 ? GridRow(count_) : 0;
    const int top = p_.screen.regions[kWorkArea].top;
    first_row_ = con.CursorRow() - rows;
    // A prompt pushed off the top by a long list stays at the top row.
    answer_row_ = std::max(first_row_ - 2, top);
    current_ = 1;
  }

  // The prompt went to the printer when the list was drawn: shown again
  // with the answer, it stays off the paper so the transcript has it once.
  void ShowPromptAgain() {
    p_.console().Locate(answer_row_, 1);
    p_.screen.printer_held = true;
    PrintText(p_, prompt_ + " ", 0);
    p_.screen.printer_held = false;
  }

  void ShowCell(bool inverse) {
    Console& con = p_.console();
    const int fg = con.Foreground();
    const int bg = con.Background();
    if (inverse) con.SetColours(bg, fg);
    con.Locate(first_row_ + GridRow(current_) - 1, GridColumn(current_));
    con.Print(TrimRight(Entry(current_).substr(0, kGridColumnWidth)));
    con.SetColours(fg, bg);
  }

  void Move(const std::string& k) {
    const int n = current_;
    if (k == key::Left || k == key::CtrlS) {
      if (n > 1) current_ = n - 1;
    } else if (k == key::Right || k == key::CtrlD) {
      if (n < count_) current_ = n + 1;
    } else if (k == key::Up || k == key::CtrlE) {
      if (n > kGridColumns) current_ = n - kGridColumns;
    } else if (k == key::Down || k == key::CtrlX) {
      if (n + kGridColumns <= count_) current_ = n + kGridColumns;
    } else if (k == key::Home) {
      current_ = 1;
    } else if (k == key::End) {
      current_ = std::max(count_, 1);
    }
  }

  Program& p_;
  int count_;
  std::string prompt_;
  bool multi_;
  int why_level_;
  int answer_row_ = 0;
  int answer_col_ = 1;
  int first_row_ = 0;
  int current_ = 1;
};

}  // namespace

std::string ChoiceList(Program& p, int count, std::string_view prompt, int& index) {
  return Choices(p, count, prompt, index != 0).Run(index);
}

}  // namespace sag
