#include "engine/external_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "harness.h"
#include "platform/command_runner.h"
#include "platform/keys.h"
#include "ui/keyboard.h"
#include "ui/messages.h"

namespace sag {
namespace {

using test::EnvVar;
using test::Harness;

class ExternalCommandTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string Script(const std::string& name, const std::string& body) const {
    const std::string path = Path(name);
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
  }

  // Whatever the developer's shell settings, the tests run /bin/sh.
  EnvVar comspec_{"COMSPEC", std::nullopt};
  EnvVar shell_{"SHELL", std::string("/bin/sh")};
  test::ScratchDir scratch_{"ext"};
  std::string dir_ = scratch_.path();
};

// A screen with something in every part the command's screen touches.
void FillScreen(Harness& h) {
  Program& p = h.program();
  PrintText(p, "before", 1);
  ShowMessage(p, 150, "");
  LocateInRegion(p, 4, 7);
  SetColours(p, 14, 1);
  h.console().SetCursorShape(CursorShape::Block);
}

void ExpectSameScreen(const Console& want, const ScreenState& want_state, Harness& h) {
  const Console& got = h.console();
  EXPECT_EQ(ScreenText(got), ScreenText(want));
  EXPECT_EQ(ScreenAttributes(got), ScreenAttributes(want));
  EXPECT_EQ(got.CursorRow(), want.CursorRow());
  EXPECT_EQ(got.CursorCol(), want.CursorCol());
  EXPECT_EQ(got.CursorVisible(), want.CursorVisible());
  EXPECT_EQ(got.Shape(), want.Shape());
  EXPECT_EQ(got.Attr(), want.Attr());
  EXPECT_EQ(got.ViewportTop(), want.ViewportTop());
  EXPECT_EQ(got.ViewportBottom(), want.ViewportBottom());
  const ScreenState& s = h.program().screen;
  EXPECT_EQ(s.current, want_state.current);
  for (int r = 1; r <= 5; ++r) {
    EXPECT_EQ(s.regions[r].cursor_row, want_state.regions[r].cursor_row) << "region " << r;
    EXPECT_EQ(s.regions[r].fg, want_state.regions[r].fg) << "region " << r;
    EXPECT_EQ(s.regions[r].bg, want_state.regions[r].bg) << "region " << r;
  }
}

std::string ShownRow(Harness& h, int r) {
  std::string s = ScreenText(h.backend().Shown());
  for (int i = 1; i < r; ++i) s.erase(0, s.find('\n') + 1);
  s.erase(s.find('\n'));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

TEST(TakeKeys, CountsTwoCharacterKeysAsOne) {
  struct Case {
    std::string queue;
    int n;
    std::string taken;
    std::string rest;
  };
  const std::string up = key::Up;
  const Case cases[] = {
      {"abc", 2, "ab", "c"},
      {"a" + up + "b", 2, "a" + up, "b"},
      {up + key::Down + key::Left, 2, up + key::Down, key::Left},
      {"ab" + std::string(1, '\0'), 5, "ab", ""},  // a stray character 0 is dropped
      {"", 15, "", ""},
  };
  for (const Case& c : cases) {
    std::string queue = c.queue;
    EXPECT_EQ(TakeKeys(queue, c.n), c.taken) << KeyName(c.queue);
    EXPECT_EQ(queue, c.rest) << KeyName(c.queue);
  }
}

TEST(TypedInput, KeysBecomeTheBytesACommandReads) {
  struct Case {
    std::string keys;
    CommandScreen screen;
    std::string bytes;
  };
  const auto pipe = CommandScreen::kCaptured;
  const auto tty = CommandScreen::kTerminal;
  const Case cases[] = {
      {"ab\r", pipe, "ab\n"},
      {"ab\r", tty, "ab\r"},  // the terminal's line discipline ends the line
      {"ab\bc\r", pipe, "ac\n"},
      {"ab\bc\r", tty, "ab\177c\r"},
      {"a\r\b\b", pipe, "a\n"},   // erasing stops at the line start
      {"x\x82\b", pipe, "x"},     // a two-byte UTF-8 character goes whole
      {"\x82", tty, "\xc3\xa9"},  // code page 437 e-acute
      {key::Up + key::F1 + key::Del, pipe, "\033[A\033OP\033[3~"},
      {key::AltF1 + "z", tty, "z"},  // no sequence for it: left out
  };
  for (const Case& c : cases) EXPECT_EQ(TypedInput(c.keys, c.screen), c.bytes) << KeyName(c.keys);
}

TEST(ShowCommandOutput, DrawsTextAsATerminalWould) {
  struct Case {
    std::string output;
    std::string row1;
    std::string row2;
  };
  const Case cases[] = {
      {"one\r\ntwo\n", "one", "two"},
      {"a\tbc\tx", "a       bc      x", ""},
      {"\033[1;31mred\033[0m \033]0;title\a!", "red !", ""},
      {"caf\xc3\xa9 \xe2\x82\xac", "café ?", ""},  // the euro has no form: "?"
      {"abc\rX\x01\n", "Xbc", ""},
      {std::string(85, 'z'), std::string(80, 'z'), "zzzzz"},
  };
  for (const Case& c : cases) {
    Harness h;
    h.console().Locate(1, 1);
    ShowCommandOutput(h.console(), c.output);
    EXPECT_EQ(h.Row(1), c.row1) << c.output;
    EXPECT_EQ(h.Row(2), c.row2) << c.output;
  }
}

TEST_F(ExternalCommandTest, CommandScreenThenKeyWaitThenScreenBackExactly) {
  Harness h;
  FillScreen(h);
  const Console before = h.console();
  const ScreenState before_state = h.program().screen;
  h.Keys("x");

  ASSERT_TRUE(h.Run([&] { RunExternal(h.program(), "  echo Hello  "); }));

  // The screen shown while message 114 waited: cleared, the output, no 71.
  EXPECT_EQ(h.backend().KeysRead(), 1);
  EXPECT_EQ(ShownRow(h, 1), "Hello");
  for (int r = 2; r <= 24; ++r) EXPECT_EQ(ShownRow(h, r), "") << "row " << r;
  EXPECT_EQ(ShownRow(h, 25), "M114");
  EXPECT_EQ(h.program().keys.last_key, "x");

  ExpectSameScreen(before, before_state, h);
  EXPECT_EQ(h.program().shell.pending_error, 0);
  EXPECT_EQ(h.program().platform.stuffed_keys, "");
}

TEST_F(ExternalCommandTest, CommandShellGetsMessage71AndNoKeyWait) {
  const std::string comspec = Script("shell.sh", "echo shell here");
  EnvVar env("COMSPEC", comspec);
  Harness h;
  FillScreen(h);
  const Console before = h.console();
  const ScreenState before_state = h.program().screen;

  // No keys at all: a key wait would end the run.
  ASSERT_TRUE(h.Run([&] { RunExternal(h.program(), " command.com "); }));

  EXPECT_EQ(ShownRow(h, 1), "M71");
  EXPECT_EQ(ShownRow(h, 2), "shell here");
  EXPECT_EQ(ShownRow(h, 25), "");
  ExpectSameScreen(before, before_state, h);
}

TEST_F(ExternalCommandTest, FirstFifteenQueuedKeysAreHandedOverTheRestStay) {
  EnvVar env("COMSPEC", Script("shell.sh", "cat > '" + Path("typed") + "'"));
  Harness h;
  std::string first;
  for (const std::string& k :
       {std::string("a"), std::string("b"), key::Up, std::string("c"), key::Enter, key::F1,
        std::string("d"), std::string("e"), std::string("f"), std::string("g"), std::string("h"),
        std::string("i"), std::string("j"), std::string("k"), std::string("l")})
    first += k;
  const std::string rest = "m" + key::Down + "nop";
  QueueKeys(h.program(), first + rest);

  ASSERT_TRUE(h.Run([&] { RunExternal(h.program(), "COMMAND.COM"); }));

  EXPECT_EQ(test::ReadFile(Path("typed")), "ab\033[Ac\n\033OPdefghijkl");
  EXPECT_EQ(h.program().keys.queue, rest);
  EXPECT_EQ(h.program().platform.stuffed_keys, "");
}

TEST_F(ExternalCommandTest, HandedKeysArriveAsTypedLines) {
  Harness h;
  QueueKeys(h.program(), "ab\r");
  h.Keys("x");
  ASSERT_TRUE(h.Run([&] { RunExternal(h.program(), "cat > " + Path("out")); }));
  EXPECT_EQ(test::ReadFile(Path("out")), "ab\n");
}

TEST_F(ExternalCommandTest, WhatTheCommandShowsBeforeTheKeyWait) {
  struct Case {
    std::string command;
    std::string queued;
    std::string shown;  // part of the output rows
  };
  const Case cases[] = {
      // Input ends after the handed keys: nothing waits for more.
      {"read x; echo got:$x", "hi", "got:hi"},
      {"cat; echo end", "", "end"},
      {"echo Mixed Case; exit 3", "", "Mixed Case"},  // the case stays as typed
      {"no_such_command_j42", "", "not found"},
  };
  for (const Case& c : cases) {
    Harness h;
    FillScreen(h);
    const Console before = h.console();
    const ScreenState before_state = h.program().screen;
    QueueKeys(h.program(), c.queued);
    h.Keys("x");
    ASSERT_TRUE(h.Run([&] { RunExternal(h.program(), c.command); })) << c.command;
    const std::string shown = ScreenText(h.backend().Shown());
    EXPECT_NE(shown.find(c.shown), std::string::npos) << c.command << "\n" << shown;
    EXPECT_EQ(ShownRow(h, 25), "M114") << c.command;
    // A command's own failure is not a failure of the run.
    EXPECT_EQ(h.program().shell.pending_error, 0) << c.command;
    ExpectSameScreen(before, before_state, h);
  }
}

TEST_F(ExternalCommandTest, ComspecNamesTheInterpreter) {
  EnvVar env("COMSPEC", Script("interp.sh", "printf '%s|' \"$@\" > '" + Path("args") + "'"));
  Harness h;
  h.Keys("x");
  ASSERT_TRUE(h.Run([&] { RunExternal(h.program(), " Dir  /W "); }));
  EXPECT_EQ(test::ReadFile(Path("args")), "-c|Dir  /W|");
}

TEST_F(ExternalCommandTest, InterpreterThatCannotStartShowsMessage18OnTheRestoredScreen) {
  for (const std::string& command : {std::string("echo hi"), std::string("COMMAND.COM")}) {
    EnvVar env("COMSPEC", Path("missing.sh"));
    Harness h;
    FillScreen(h);
    h.Keys("x");
    ASSERT_TRUE(h.Run([&] { RunExternal(h.program(), command); })) << command;
    EXPECT_EQ(h.program().shell.pending_error, 18) << command;
    EXPECT_EQ(h.Row(25), "M1: M18") << command;
    EXPECT_EQ(h.Row(2), "before") << command;
  }
}

TEST_F(ExternalCommandTest, EmptyCommandAsksAndRunsNothingWithoutAnAnswer) {
  {
    Harness h;
    FillScreen(h);
    EXPECT_FALSE(h.Run([&] { RunExternal(h.program(), ""); }));
    EXPECT_EQ(h.Row(24), "M142 COMMAND.COM");
    EXPECT_EQ(h.program().keys.help_context, 32);
  }
  Harness h;
  FillScreen(h);
  h.Keys("{Esc}x");
  ASSERT_TRUE(h.Run([&] { RunExternal(h.program(), ""); }));
  EXPECT_TRUE(h.backend().KeysLeft());  // no key wait after a command
  EXPECT_EQ(h.Row(2), "before");
  EXPECT_EQ(h.Row(24), "");
}

TEST_F(ExternalCommandTest, EmptyCommandRunsTheAnswer) {
  Harness h;
  FillScreen(h);
  h.Keys("echo Asked{Enter}x");
  ASSERT_TRUE(h.Run([&] { RunExternal(h.program(), ""); }));
  EXPECT_EQ(ShownRow(h, 1), "Asked");
  EXPECT_EQ(h.program().keys.last_key, "x");
  EXPECT_EQ(h.Row(2), "before");
}

TEST_F(ExternalCommandTest, RunnerReportsStartFailureAndExitStatusApart) {
  struct Case {
    ShellCall call;
    CommandScreen screen;
    bool started;
    int status;
  };
  const int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int out = open(Path("tty").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  const ShellCall missing{Path("nope"), {Path("nope")}};
  const ShellCall not_executable{Path("tty"), {Path("tty")}};
  const ShellCall exits3{"/bin/sh", {"/bin/sh", "-c", "exit 3"}};
  const ShellCall killed{"/bin/sh", {"/bin/sh", "-c", "kill -9 $$"}};
  const Case cases[] = {
      {missing, CommandScreen::kCaptured, false, 0},
      {missing, CommandScreen::kTerminal, false, 0},
      {not_executable, CommandScreen::kCaptured, false, 0},
      {{"no_such_shell_j42", {"no_such_shell_j42"}}, CommandScreen::kCaptured, false, 0},
      {exits3, CommandScreen::kCaptured, true, 3},
      {exits3, CommandScreen::kTerminal, true, 3},
      {killed, CommandScreen::kCaptured, true, 137},
      {{"sh", {"sh", "-c", "exit 4"}}, CommandScreen::kCaptured, true, 4},  // found in PATH
  };
  for (const Case& c : cases) {
    for (const std::string keys : {"", "k"}) {
      const CommandResult r = RunShellCommand(c.call, keys, c.screen, {null_in, out});
      EXPECT_EQ(r.started, c.started) << c.call.argv.back() << " keys " << keys;
      if (c.started) {
        EXPECT_EQ(r.status, c.status) << c.call.argv.back() << " keys " << keys;
      }
    }
  }
  close(null_in);
  close(out);
}

TEST_F(ExternalCommandTest, OnATerminalWithoutKeysTheCommandGetsItDirectly) {
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(write(in[1], "zz\n", 3), 3);
  close(in[1]);
  const int out = open(Path("screen").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  const CommandResult r = RunShellCommand(ShellCallFor("read x; echo \"[$x]\"", false), "",
                                          CommandScreen::kTerminal, {in[0], out});
  close(in[0]);
  close(out);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(test::ReadFile(Path("screen")), "[zz]\n");
}

// The real terminal is played by a pseudo-terminal of the test's own: the
// handed keys come first, then what the user types is relayed, and the
// terminal is raw only while the command runs.
TEST_F(ExternalCommandTest, OnATerminalHandedKeysComeFirstThenTheUsersTyping) {
  int user = -1;
  int tty = -1;
  ASSERT_EQ(openpty(&user, &tty, nullptr, nullptr, nullptr), 0);

  std::atomic<bool> done{false};
  std::atomic<bool> saw_raw{false};
  std::thread typist([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    termios t{};
    while (!done && std::chrono::steady_clock::now() < until) {
      if (tcgetattr(tty, &t) == 0 && !(t.c_lflag & ICANON)) {
        saw_raw = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (write(user, "cd\r", 3) != 3) ADD_FAILURE() << "typing failed";
  });

  const CommandResult r = RunShellCommand(ShellCallFor("head -n 2 > " + Path("typed"), false),
                                          "ab\r", CommandScreen::kTerminal, {tty, tty});
  done = true;
  typist.join();

  EXPECT_TRUE(r.started);
  EXPECT_TRUE(saw_raw);
  EXPECT_EQ(test::ReadFile(Path("typed")), "ab\ncd\n");
  termios after{};
  ASSERT_EQ(tcgetattr(tty, &after), 0);
  EXPECT_TRUE(after.c_lflag & ICANON);
  EXPECT_TRUE(after.c_lflag & ECHO);
  close(user);
  close(tty);
}

}  // namespace
}  // namespace sag
