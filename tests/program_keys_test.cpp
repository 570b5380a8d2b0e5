// Keys through the whole program on the demo: macros replay what was
// recorded, and the global keys leave the screen as the user needs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/startup.h"
#include "engine_fixture.h"
#include "harness.h"
#include "platform/headless_backend.h"

namespace sag {
namespace {

using test::Harness;

class DemoKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string kbs = SAGRINO_BINARY_DIR "/DEMO.KBS";
    if (!std::filesystem::exists(kbs)) GTEST_SKIP() << "no " << kbs;
    dir_ = test::TempDir();
    std::filesystem::copy_file(kbs, dir_ + "/DEMO.KBS");
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  // Runs the program on the demo until the keys run out.
  std::unique_ptr<Harness> Play(const std::string& script) {
    auto h = std::make_unique<Harness>(dir_);
    h->program().platform.files.SetProgramPath(SAGRINO_BINARY_DIR "/SAGRINO");
    h->Keys(script);
    RunProgram(h->program(), "DEMO");
    return h;
  }

  // The screen the program waits on, characters and colours.
  std::string ScreenAfter(const std::string& script) {
    const auto h = Play(script);
    return ScreenText(h->program().console()) + ScreenAttributes(h->program().console());
  }

  std::string dir_;
};

// Each case: keys to a starting state, the keys recorded as macro 1 (F6),
// and keys that lead back to that state; then the macro is played there,
// or the same keys typed.
TEST_F(DemoKeys, EachMenuReplaysWhatWasRecorded) {
  struct Case {
    const char* menu;
    const char* before;
    const char* body;
    const char* back;
  } cases[] = {
      {"top menu, waiting after the macro", "", "{F3}x", "{Esc}"},
      {"consultation menu on its last choice", "plant{Enter}{Enter}{F3}q{Ctrl-Z}", "{F3}c{Enter}",
       "{Esc}{Ctrl-Z}"},
      {"consultation menu after a hot key", "plant{Enter}{Enter}{F3}q{Ctrl-Z}", "{F3}cr{Enter}",
       "{Esc}{Ctrl-Z}"},
      {"forget menu", "plant{Enter}{Enter}{F3}q{Ctrl-Z}", "{F3}cfr{Right}", "{Esc}{Ctrl-Z}"},
      {"options menu and a number", "", "{F3}oD8{Enter}{Enter}", "{Esc}{Esc}"},
      {"options menu and a setting choice", "", "{F3}oA{Right}{Enter}{Enter}", "{Esc}{Esc}"},
      {"editor menu on its last choice", "", "{F3}eq{Esc}{Enter}", "{Esc}{Esc}{Esc}"},
      {"item editor after the editor menu", "", "{F3}edplant{Enter}{Down}x", "{Esc}{Esc}"},
      {"item editor command menu", "", "{F3}ef{F3}{Right}", "{Esc}{Esc}{Esc}"},
      {"listings menu", "", "{F3}ev{Right}", "{Esc}{Esc}"},
      {"file menu", "", "{F3}f{Right}{Right}", "{Esc}"},
      {"question options menu", "plant{Enter}", "{F3}a", "{Ctrl-Z}"},
  };
  for (const Case& c : cases) {
    const std::string recorded = std::string(c.before) + "{F5}" + c.body + "{F5}{F6}" + c.back;
    const std::string typed = ScreenAfter(recorded + c.body);
    EXPECT_EQ(ScreenAfter(recorded + "{F6}"), typed) << c.menu;
  }
}

// The two recordings the fault was seen with, and what the typed keys show.
TEST_F(DemoKeys, MacroOpensTheEntryThatWasRecorded) {
  const std::string answers = ScreenAfter(
      "plant{Enter}{Enter}{F3}q{Ctrl-Z}{F5}{F3}c{Enter}{F5}{F6}{Esc}{Ctrl-Z}{F6}");
  EXPECT_NE(answers.find("Your answers:"), std::string::npos) << answers;
  const std::string question =
      ScreenAfter("{F5}{F3}eq{Esc}{Enter}{F5}{F6}{Esc}{Esc}{Esc}{F6}");
  EXPECT_NE(question.find("Object for the item QUESTION"), std::string::npos) << question;
}

// Stopping a recording puts back what its prompt covered: the title's right
// end, and in the item editor the line and the column.
TEST_F(DemoKeys, RecordingLeavesTheTitleBarAsItWas) {
  for (const char* before : {"", "{F3}ef{Down}{Right}"}) {
    const std::string plain = Play(before)->Row(1);
    const auto h = Play(std::string(before) + "{F5}{F5}{F6}");
    EXPECT_EQ(h->Row(1), plain) << before;
    EXPECT_EQ(h->Attr(1, 50), MakeAttr(0, 7)) << before;
  }
}

TEST_F(DemoKeys, AltF1BeforeAnyHelpOpensTheIndex) {
  const auto h = Play("{Alt-F1}");
  EXPECT_EQ(h->Row(2).substr(0, 12), "SAGRINO help");
  EXPECT_EQ(h->program().keys.help_topic_name, "INDEX");
}

// Ctrl-C ends nothing; the message line says how to leave until the next key.
TEST_F(DemoKeys, CtrlCShowsHowToLeave) {
  const std::string hint = "Ctrl-C does not end SAGRINO: to leave it, press F3, then File and Quit";
  const char* prompt = "F1 Help   F2 Calculate   F3 Menu   F4 Object list   F5 Record a macro";
  struct Case {
    const char* keys;
    const char* after;  // the message line after one more key
  } cases[] = {
      {"ab{Ctrl-C}", prompt},
      {"{F3}{Ctrl-C}", "Settings and information"},
      {"plant{Enter}{Enter}{Ctrl-C}", prompt},  // answering a question
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Play(c.keys)->Row(25), hint) << c.keys;
    const auto h = Play(std::string(c.keys) + "{Ins}");
    EXPECT_EQ(h->Row(25), c.after) << c.keys;
  }
  EXPECT_EQ(Play("ab{Ctrl-C}c")->Row(2), "abc");
}

// A name picked with F4 is typed in the prompt's colours, as is what follows.
TEST_F(DemoKeys, F4KeepsThePromptsColours) {
  const auto h = Play("ab {F4}{Right}{Enter}X");
  ASSERT_EQ(h->Row(2), "ab cactusX");
  for (int c = 1; c <= 10; ++c) EXPECT_EQ(h->Attr(2, c), MakeAttr(7, 0)) << "column " << c;
}

}  // namespace
}  // namespace sag
