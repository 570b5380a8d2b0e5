#include <gtest/gtest.h>

#include "english_tables.h"
#include "harness.h"
#include "ui/line_editor.h"

namespace sag {
namespace {

// Without a help file every request ends in the file-not-found message, which
// shows what was asked for: only keyword lines of the item editor ask.
TEST(LineEditorKeywordHelp, OnlyKeywordLinesInTheItemEditorAsk) {
  struct Case {
    const char* text;
    int mode;
    bool asks;
  } cases[] = {{"DEFINE kettle", kEditItemLine, true},
               {"  TEST x > 1", kEditItemLine, true},
               {"kettle", kEditItemLine, true},  // no keyword: code 0
               {"' a comment", kEditItemLine, false},
               {"", kEditItemLine, false},
               {"DEFINE kettle", kEditCommand, false},
               {"DEFINE kettle", kEditDefault, false}};
  for (const Case& c : cases) {
    test::Harness h;
    Program& p = h.program();
    LoadEnglishTables(p);
    p.platform.files.SetProgramPath("");  // the help file is then SAGRINO.HLP
    test::SetMessage(p, 30, "File not found: **");
    h.Keys("{Shift-F1}");
    std::string text = c.text;
    int pos = 1;
    h.Run([&] { EditLine(p, text, pos, c.mode); });
    const std::string shown = h.backend().Shown().RowText(25);
    EXPECT_EQ(shown.rfind("File not found: SAGRINO.HLP", 0) == 0, c.asks) << c.text << " " << c.mode;
    EXPECT_EQ(text, std::string(c.text).substr(0, std::string(c.text).find_last_not_of(' ') + 1));
  }
}

}  // namespace
}  // namespace sag
