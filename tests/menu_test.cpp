/*
 * Runs ChooseMenu and ConfirmOverwrite with scripted keys and checks the choice, the bar in row 24
 * and the description in row 25. Menu items are consecutive messages of the form
 * "label,description", stored by SetItems before the call. Some scripts stop without a closing key
 * on purpose, so that the open menu can be inspected on the screen.
 */
#include "ui/menu.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "harness.h"
#include "platform/keys.h"
#include "ui/screen.h"

namespace sag {
namespace {

using test::Harness;

void SetItems(Program& p, int first, std::initializer_list<const char*> items) {
  int n = first;
  for (const char* item : items) test::SetMessage(p, n++, item);
}

TEST(ChooseMenu, BarDescriptionAndColours) {
  Harness h;
  Program& p = h.program();
  SetItems(p, 171, {"Options,Settings and information", "Editor,Edit the knowledge base",
                    "File,Files", "Consult,Run a consultation"});
  h.Keys("{Right}");
  h.Run([&] { ChooseMenu(p, 171, 4, 6); });
  EXPECT_EQ(h.Row(24), "Options  Editor  File  Consult");
  // The description follows the highlight, which Right has moved to the second item.
  EXPECT_EQ(h.Row(25), "Edit the knowledge base");
  EXPECT_EQ(h.Attr(24, 10), MakeAttr(0, 7));  // highlighted Editor
  EXPECT_EQ(h.Attr(24, 1), MakeAttr(7, 0));
  // The menu is still open, so its own help context is in force; once it closes, the caller's
  // comes back.
  EXPECT_EQ(p.keys.help_context, 6);
}

// Choices count from 1 and Esc gives 0. Movement wraps at both ends, a blank moves right, letters
// choose at once in either case, and other keys are ignored.
TEST(ChooseMenu, KeysChooseItems) {
  struct Case {
    const char* keys;
    int choice;
  } cases[] = {
      {"{Enter}", 1},          {"{Esc}", 0},           {"{Left}{Enter}", 4},
      {"{Right}{Right}{Right}{Right}{Enter}", 1},      {" {Enter}", 2},
      {"{Ctrl-D}{Ctrl-S}{Ctrl-S}{Enter}", 4},          {"f", 3},
      {"C", 4},                {"?{F2}{Enter}", 1},    {"e", 2},
  };
  for (const Case& c : cases) {
    Harness h;
    Program& p = h.program();
    SetItems(p, 171, {"Options,a", "Editor,b", "File,c", "Consult,d"});
    p.keys.help_context = 1;
    // Neither an item nor the 0 of Esc, so a missing result stands out.
    int got = -1;
    h.Keys(c.keys);
    EXPECT_TRUE(h.Run([&] { got = ChooseMenu(p, 171, 4, 6); })) << c.keys;
    EXPECT_EQ(got, c.choice) << c.keys;
    EXPECT_EQ(p.keys.help_context, 1);
    EXPECT_EQ(h.Row(24), "");
    EXPECT_EQ(h.Row(25), "");
  }
}

TEST(ChooseMenu, HotKeyRules) {
  Harness h;
  Program& p = h.program();
  // Same hot key twice: the first wins. No character below "Z": the first
  // letter, which an upper-cased key never matches. A blank hot key.
  SetItems(p, 10, {"Save,x", "Store,y", "zeta,z", "a b,w"});
  h.Keys("s");
  int got = 0;
  h.Run([&] { got = ChooseMenu(p, 10, 4, 0); });
  EXPECT_EQ(got, 1);
  // Getting 0 proves that "z" chose nothing and the menu was still open for Esc.
  h.Keys("z{Esc}");
  h.Run([&] { got = ChooseMenu(p, 10, 4, 0); });
  EXPECT_EQ(got, 0);
  // Here the blank is the hot key of "a b" and chooses it, instead of moving right.
  h.Keys(" ");
  h.Run([&] { got = ChooseMenu(p, 10, 4, 0); });
  EXPECT_EQ(got, 4);
}

TEST(ChooseMenu, TenItemBarLayout) {
  Harness h;
  Program& p = h.program();
  SetItems(p, 175, {"A,", "B,", "C,", "D,", "E,", "F,", "G,", "H,", "I,", "J,"});
  h.Run([&] { ChooseMenu(p, 175, 10, 7); });
  EXPECT_EQ(h.Row(24), "A B C D E F G H I J");
  SetItems(p, 180, {"A,", "B,", "C,"});
  // The same screen still had the ten-item bar, so this also checks that nothing of it remains.
  h.Run([&] { ChooseMenu(p, 180, 3, 7); });
  EXPECT_EQ(h.Row(24), "A  B  C");
}

TEST(ChooseMenu, F1ShowsTheMenusHelpAndStaysOpen) {
  Harness h;
  Program& p = h.program();
  SetItems(p, 171, {"One,", "Two,"});
  test::SetMessage(p, 30, "No help file: **");
  h.Keys("{F1}{Right}{Enter}");
  int got = 0;
  h.Run([&] { got = ChooseMenu(p, 171, 2, 6); });
  EXPECT_EQ(got, 2);
}

TEST(ChooseMenu, NothingIsDrawnWhileKeysAreQueued) {
  Harness h;
  Program& p = h.program();
  SetItems(p, 171, {"One,first", "Two,second"});
  // Queued keys are taken before the script, so Right is handled before Esc is awaited.
  QueueKeys(p, key::Right);
  h.Keys("{Esc}");
  h.Run([&] { ChooseMenu(p, 171, 2, 6); });
  // Only the second item was ever drawn.
  EXPECT_EQ(h.backend().Shown().RowText(25).substr(0, 6), "second");
}

}  // namespace
}  // namespace sag

namespace sag {
namespace {

TEST(ConfirmOverwrite, AsksOnlyForExistingFilesAndKeepsThemUntilWritten) {
  const test::ScratchDir scratch("ow");
  const std::string& dir = scratch.path();
  const std::string file = dir + "/kb.kbs";
  struct Case {
    const char* keys;
    // 0 means go ahead, -1 means leave the file alone; plain Enter takes the cautious answer.
    int result;
  } cases[] = {{"{Enter}", -1}, {"{Esc}", -1}, {"{Right}{Enter}", 0}};
  {
    test::Harness h(dir);
    Program& p = h.program();
    // Called without Run because a new name needs no key.
    EXPECT_EQ(ConfirmOverwrite(p, "new.kbs"), 0);
    EXPECT_EQ(h.backend().KeysRead(), 0);
    EXPECT_EQ(p.shell.current_file, "NEW.KBS");
  }
  std::ofstream(file) << "old";
  for (const Case& c : cases) {
    test::Harness h(dir);
    h.Keys(c.keys);
    int got = 1;
    EXPECT_TRUE(h.Run([&] { got = ConfirmOverwrite(h.program(), " kb.kbs "); })) << c.keys;
    EXPECT_EQ(got, c.result) << c.keys;
    // Even after consent the file is still there: the function asks but does not delete.
    EXPECT_EQ(h.program().platform.files.FileExists("KB.KBS"), true) << c.keys;
  }
}

}  // namespace
}  // namespace sag
