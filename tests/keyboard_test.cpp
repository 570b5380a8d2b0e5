#include "ui/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "platform/keys.h"
#include "ui/screen.h"

namespace sag {
namespace {

using test::Harness;

std::string Read(Harness& h, int n) {
  std::string keys;
  for (int i = 0; i < n; ++i) keys += GetKey(h.program()) + "|";
  return keys;
}

TEST(KeyScript, NamesAndLiterals) {
  struct Case {
    const char* script;
    std::string keys;
  } cases[] = {
      {"ab{Enter}", "ab\r"},
      {"{F3}{Shift-F1}{Alt-F1}", key::F3 + key::ShiftF1 + key::AltF1},
      {"{Ctrl-Y}{ctrl-z}{Ctrl-Left}", key::CtrlY + key::CtrlZ + key::CtrlLeft},
      {"{{x\n{Space}", "{x "},
      {"é°", "\x82\xf8"},
      {"{#0,72}", key::Up},
      {"{Shift-F10}{Alt-F2}", ShiftFunctionKey(10) + AltFunctionKey(2)},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseKeyScript(c.script), c.keys) << c.script;
  size_t at = 0;
  EXPECT_FALSE(ParseKeyScript("ab{Nope}", &at).has_value());
  EXPECT_EQ(at, 2u);
  EXPECT_FALSE(ParseKeyScript("€").has_value());
  EXPECT_EQ(KeyName(key::CtrlPgDn), "Ctrl-PgDn");
  EXPECT_EQ(KeyName("\x01"), "Ctrl-A");
  EXPECT_EQ(KeyName("\x82"), "é");
}

// Replayable scripts print keys by their names: every key must come back.
TEST(KeyScript, EveryKeyPlaysBackFromItsPrintedForm) {
  std::vector<std::string> keys;
  for (int c = 0; c < 256; ++c) keys.emplace_back(1, static_cast<char>(c));
  for (int scan = 0; scan < 256; ++scan) keys.push_back(ExtendedKey(scan));
  std::string all;
  for (const std::string& k : keys) {
    EXPECT_EQ(ParseKeyScript(KeyScriptText(k)), k) << KeyScriptText(k);
    all += k;
  }
  EXPECT_EQ(ParseKeyScript(KeyScriptText(all)), all);
  EXPECT_EQ(KeyName("\x7f"), "#127");
  // Scripts printed before 127 had a name of its own still play back.
  EXPECT_EQ(ParseKeyScript("\u2302"), "\x7f");
}

TEST(GetKey, QueueComesFirstAndTwoByteKeys) {
  Harness h;
  h.Keys("z");
  QueueKeys(h.program(), std::string("a") + key::Up);
  EXPECT_EQ(Read(h, 3), "a|" + key::Up + "|z|");
  // A stray character 0 at the end of the queue is dropped.
  QueueKeys(h.program(), std::string(1, '\0'));
  h.Keys("q");
  EXPECT_EQ(GetKey(h.program()), "q");
  EXPECT_EQ(h.program().keys.last_key, "q");
}

TEST(GetKey, PendingErrorClearsTheMessageLine) {
  Harness h;
  Program& p = h.program();
  SelectRegion(p, kMessageLine);
  p.console().Print("Error!");
  SelectRegion(p, kWorkArea);
  p.shell.pending_error = 30;
  h.Keys("x");
  GetKey(p);
  EXPECT_EQ(h.Row(25), "");
  EXPECT_EQ(p.shell.pending_error, 0);
}

TEST(Macros, RecordAssignAndReplay) {
  Harness h;
  Program& p = h.program();
  test::SetMessage(p, 154, "REC");
  test::SetMessage(p, 155, "Key?");
  h.Keys("{F5}demo{Enter}{F5}{F7}x{F7}");
  EXPECT_EQ(Read(h, 5), "d|e|m|o|\r|");
  EXPECT_EQ(Read(h, 1), "x|");  // F5 and F7 at the prompt are taken on the way
  EXPECT_EQ(p.keys.recording, 0);
  // The prompt for the macro key is gone, the macro is in slot -2.
  EXPECT_EQ(h.Row(1).find("Key?"), std::string::npos);
  EXPECT_EQ(FetchText(p.kb, -2), "demo\r");
  EXPECT_EQ(p.kb.modified, -1);
  EXPECT_EQ(Read(h, 5), "d|e|m|o|\r|");
}

TEST(Macros, EmptyMacroReturnsTheNextTypedKey) {
  Harness h;
  h.Keys("{F6}k");
  EXPECT_EQ(GetKey(h.program()), "k");
}

TEST(Macros, EscAtTheKeyPromptDiscards) {
  Harness h;
  h.Keys("{F5}ab{F5}{Esc}c");
  EXPECT_EQ(Read(h, 3), "a|b|c|");
  for (int m = 1; m <= 5; ++m) EXPECT_EQ(FetchText(h.program().kb, -m), "");
  EXPECT_EQ(h.program().kb.modified, 0);
}

TEST(Macros, PlayingWhileRecordingRecordsTheFirstKeyOnly) {
  Harness h;
  Program& p = h.program();
  StoreText(p.kb, -1, "xyz");
  h.Keys("{F5}{F6}{F5}{F8}");
  EXPECT_EQ(Read(h, 1), "x|");
  EXPECT_EQ(Read(h, 2), "y|z|");  // from the queue: not recorded
  h.Keys("q");
  EXPECT_EQ(GetKey(p), "q");  // F5, then F8 at the prompt stores the macro
  EXPECT_EQ(FetchText(p.kb, -3), "x");
}

TEST(Macros, FullBufferEndsRecording) {
  Harness h;
  Program& p = h.program();
  h.Keys("{F5}" + std::string(79, 'a') + "{F9}b");
  std::string got;
  for (int i = 0; i < 80; ++i) got += GetKey(p);
  EXPECT_EQ(got, std::string(79, 'a') + "b");
  EXPECT_EQ(FetchText(p.kb, -4), std::string(79, 'a'));
  EXPECT_EQ(p.keys.recording, 0);
}

TEST(GetKey, TitleBarPutsTheKeyBackWhereItWas) {
  // With an error pending the title bar waits for a key and puts it back:
  // in front, so the rest of a playing macro keeps its order.
  Harness h;
  Program& p = h.program();
  QueueKeys(p, "ab");
  p.shell.pending_error = 30;
  ShowTitleBar(p, 0);
  EXPECT_EQ(p.keys.queue, "ab");
  EXPECT_EQ(p.shell.pending_error, 0);
}

TEST(Macros, MacroNumber) {
  EXPECT_EQ(MacroNumber(key::F6), 1);
  EXPECT_EQ(MacroNumber(key::F10), 5);
  EXPECT_EQ(MacroNumber(key::F5), 0);
  EXPECT_EQ(MacroNumber("@"), 0);
}

TEST(GetKey, F1OpensHelpOnTheContextAndWaitsOn) {
  Harness h;
  Program& p = h.program();
  test::SetMessage(p, 30, "File not found: **");
  h.Keys("{F1}x");
  EXPECT_EQ(GetKey(p), "x");
  // Without a help file the viewer reports the missing file; the key that
  // follows clears it.
  EXPECT_EQ(p.shell.pending_error, 0);
}

}  // namespace
}  // namespace sag
