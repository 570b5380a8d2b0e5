/*
 * Checks how the program starts, from the arguments of the process to the prompt where the user
 * types a name. Arguments are joined into one command tail, from which options and the start file
 * are read; the message file is looked up beside the program and must be sound before the run goes
 * on. The harness supplies queued keys and a screen whose rows are read afterwards, with row 25 as
 * the message line. A start that fails for good is seen as status 1 with an exit message, whereas
 * a bad start file only puts a message on that line.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/entry.h"
#include "harness.h"
#include "kb/objects.h"
#include "platform/keys.h"
#include "ui/message_source.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace sag {
namespace {

using test::Harness;

// Arguments are joined with one blank. A leading slash marks an option only when a name and an
// equals sign follow, so "/swap=/tmp/x" keeps its slashes, while "/home/me/kb.kbs" and "/=x" are
// treated as paths.
TEST(CommandTail, OptionsKeptPathsGetBackslashes) {
  struct Case {
    std::vector<std::string> args;
    const char* tail;
  } cases[] = {
      {{}, ""},
      {{"examples/demo"}, "examples\\demo"},
      {{"/home/me/kb.kbs"}, "\\home\\me\\kb.kbs"},
      {{"/S=300", "X"}, "/S=300 X"},
      {{"/swap=/tmp/x", "kb"}, "/swap=/tmp/x kb"},
      {{"my", "base.kbs"}, "my base.kbs"},
      {{"/=x"}, "\\=x"},
  };
  for (const Case& c : cases) EXPECT_EQ(CommandTail(c.args), c.tail);
}

// In a fatal case the file, the sizes and the swap path are not checked, so their zeros and blanks
// are only fillers.
struct LineCase {
  int model;
  const char* tail;
  bool fatal;
  const char* file;
  int objects, cells, texts;
  const char* swap;
};

TEST(ReadCommandLine, ModelsOptionsAndFileNames) {
  // Size options are accepted for model 3 and end the run for models 1 and 2. There 2000.6 is
  // rounded to 2001 and 4000 texts are cut to 1500, but 0 or a word is fatal. Blanks inside a file
  // name are dropped: "my base.kbs" gives MYBASE.KBS.
  const LineCase cases[] = {
      {1, "", false, "", 100, 150, 150, ""},
      {1, "demo", false, "DEMO.KBS", 100, 150, 150, ""},
      {1, "my base.kbs", false, "MYBASE.KBS", 100, 150, 150, ""},
      {1, "kb.dat", false, "KB.DAT", 100, 150, 150, ""},
      // Paths as this system writes them; the extension is the file's own.
      {1, "examples\\demo", false, "EXAMPLES/DEMO.KBS", 100, 150, 150, ""},
      {1, ".\\DEMO", false, "./DEMO.KBS", 100, 150, 150, ""},
      {1, "sub.dir\\x", false, "SUB.DIR/X.KBS", 100, 150, 150, ""},
      {1, "kb.sag", false, "KB.SAG", 100, 150, 150, ""},
      {1, "/S=300 X", true, "", 0, 0, 0, ""},
      {2, "/T=200", true, "", 0, 0, 0, ""},
      {3, "", false, "", 500, 1000, 1000, " "},
      {3, "/s=300 /R=2000.6 kb", false, "KB.KBS", 300, 2001, 1000, " "},
      {3, "/T=4000", false, "", 500, 1000, 1500, " "},
      {3, "/S=0", true, "", 0, 0, 0, ""},
      {3, "/S=abc", true, "", 0, 0, 0, ""},
      {3, "/SWAP=C:\\TMP kb", false, "KB.KBS", 500, 1000, 1000, "C:\\TMP\\SAGRINO.SWP"},
      {3, "/SWAP=C:\\TMP\\", false, "", 500, 1000, 1000, "C:\\TMP\\SAGRINO.SWP"},
      {3, "/SWAP= kb", false, "KB.KBS", 500, 1000, 1000, ""},
      {3, "/SWAP=", false, "", 500, 1000, 1000, ""},
      {3, "/X=1", true, "", 0, 0, 0, ""},
  };
  for (const LineCase& c : cases) {
    Harness h;
    Program& p = h.program();
    p.shell.memory_model = c.model;
    // The capacities of the model have to be in place first, because the command line changes only
    // those it names: "/s=300" leaves the 1000 texts of model 3.
    p.kb.cap = CapacitiesForModel(c.model);
    bool fatal = false;
    try {
      ReadCommandLine(p, c.tail);
    } catch (const ProgramExit& e) {
      fatal = true;
      EXPECT_EQ(e.status, 1);
      EXPECT_EQ(e.message, "M161");
    }
    EXPECT_EQ(fatal, c.fatal) << c.model << " " << c.tail;
    // Also skips a case that should have been fatal but was not; the check above has already
    // reported it.
    if (fatal || c.fatal) continue;
    EXPECT_EQ(p.kb.kb_file, c.file) << c.tail;
    EXPECT_EQ(p.kb.cap.objects, c.objects) << c.tail;
    EXPECT_EQ(p.kb.cap.cells, c.cells) << c.tail;
    EXPECT_EQ(p.kb.cap.texts, c.texts) << c.tail;
    EXPECT_EQ(p.shell.swap_path, c.swap) << c.tail;
  }
}

TEST(RunProgram, MissingMessageFileEndsWithTheFixedLine) {
  Harness h;
  Program& p = h.program();
  // The message file is looked for beside the program, so a directory that does not exist makes
  // sure there is none. The text for this failure must therefore come from the code itself.
  p.platform.files.SetProgramPath("/nonexistent/dir/sagrino");
  EXPECT_EQ(RunProgram(p, ""), 1);
  EXPECT_EQ(p.shell.exit_message, "Configuration file not found.");
  p.shell.language = 1;
  EXPECT_EQ(MissingMessageFileText(1), "File di configurazione non trovato.");
}

TEST(MessageFilePath, ExtensionFromTheFileNameOnly) {
  Harness h;
  Program& p = h.program();
  // The extension starts at the first dot of the file name, so "sagrino.bin.x" becomes
  // "sagrino.MSG"; the dot in the directory ".local" is left alone.
  struct Case {
    const char* program;
    const char* msg;
  } cases[] = {{"", "SAGRINO.MSG"},
               {"\\home\\me\\.local\\bin\\sagrino", "\\home\\me\\.local\\bin\\sagrino.MSG"},
               {"C:\\SAG\\SAGRINO.EXE", "C:\\SAG\\SAGRINO.MSG"},
               {"\\opt\\sagrino.bin.x", "\\opt\\sagrino.MSG"}};
  for (const Case& c : cases) {
    p.platform.files.SetProgramPath(c.program);
    EXPECT_EQ(MessageFilePath(p), c.msg) << c.program;
  }
}

class MainLoopTest : public ::testing::Test {
 protected:
  MainLoopTest() {
    test::SetMessage(p(), 163, "Type a name, F3 for the menu");
    test::SetMessage(p(), 26, "** is not an object");
    test::SetMessage(p(), 8, "Bad name");
    test::SetMessage(p(), 1, "Error");
    test::SetMessage(p(), 111, "SAGRINO");
    // The part before the comma is what the menu row shows: "Item171,d" appears as "Item171".
    for (int n = 171; n <= 174; ++n) test::SetMessage(p(), n, "Item" + std::to_string(n) + ",d");
    ClearKnowledgeBase(p().kb, p().msg);
    BuildLookupStrings(p());
  }
  Program& p() { return h.program(); }
  // The keys are queued before the loop starts. The loop does not end by itself; the run is over
  // when it waits for a key and none is left, and the screen then shows that moment.
  void Run(std::string_view keys) {
    h.Keys(keys);
    h.Run([&] { MainLoop(p()); });
  }
  Harness h;
};

TEST_F(MainLoopTest, PromptOnTheMessageLine) {
  Run("");
  EXPECT_EQ(h.Row(25), "Type a name, F3 for the menu");
  EXPECT_EQ(h.Attr(25, 1), MakeAttr(0, 7));
  EXPECT_EQ(h.Row(1), "SAGRINO");
  EXPECT_EQ(p().keys.help_context, 1);
}

TEST_F(MainLoopTest, EnterOnEmptyAndUnknownNames) {
  // Enter on the empty row 2 only moves down, so "box" is typed on row 3 and its Enter leaves the
  // cursor on row 4.
  Run("{Enter}box{Enter}");
  EXPECT_EQ(h.Row(2), "");
  EXPECT_EQ(h.Row(3), "box");
  // The message is shown; the key read after it clears it and the prompt returns.
  EXPECT_EQ(p().console().CursorRow(), 4);
  Harness h2;
  test::SetMessage(h2.program(), 26, "** is not an object");
  BuildLookupStrings(h2.program());
  h2.Keys("box{Enter}");
  h2.Run([&] { MainLoop(h2.program()); });
  EXPECT_EQ(h2.Row(25), "BOX is not an object");
  EXPECT_EQ(h2.program().shell.pending_error, 26);
}

TEST_F(MainLoopTest, BadNameShowsMessage8) {
  Run("1abc{Enter}");
  EXPECT_EQ(h.Row(25), "Error: Bad name");
}

TEST_F(MainLoopTest, EscCtrlYAndF3BlankTheRow) {
  // A new harness for each key, so that the text is typed on row 2 each time. F3 opens the menu
  // over the typed name, which is why this harness needs the menu texts too; Esc then leaves the
  // menu.
  for (const char* k : {"{Esc}", "{Ctrl-Y}", "{F3}{Esc}"}) {
    Harness local;
    for (int n = 171; n <= 174; ++n)
      test::SetMessage(local.program(), n, "Item" + std::to_string(n) + ",d");
    local.Keys(std::string("abc") + k);
    local.Run([&] { MainLoop(local.program()); });
    EXPECT_EQ(local.Row(2), "") << k;
    EXPECT_EQ(local.program().console().CursorRow(), 2) << k;
  }
}

TEST_F(MainLoopTest, F3OpensTheTopMenu) {
  Run("{F3}");
  EXPECT_EQ(h.Row(24), "Item171  Item172  Item173  Item174");
  EXPECT_EQ(p().keys.help_context, 6);
}

TEST_F(MainLoopTest, CtrlZClearsTheWorkArea) {
  // Two Enters bring the cursor to row 4 before "abc" is typed, so clearing only the first row
  // would not be enough.
  Run("{Enter}{Enter}abc{Ctrl-Z}");
  for (int r = 2; r <= 23; ++r) EXPECT_EQ(h.Row(r), "") << r;
}

}  // namespace
}  // namespace sag

namespace sag {
namespace {

TEST(RunProgram, MessageFileFoundBesideADeeplyInstalledProgram) {
  const test::ScratchDir base("deep");
  std::string dir = base.path() + "/a-directory-name-that-is-long/and-another-one-below-it";
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  // A message file cut short is no message file.
  std::ofstream(dir + "/SAGRINO.MSG", std::ios::binary) << std::string(10, '\x05');
  test::Harness h;
  Program& p = h.program();
  p.platform.files.SetProgramPath(dir + "/sagrino");
  ASSERT_GT(MessageFilePath(p).size(), 64u);
  std::string bytes;
  // Reading the file succeeds despite a path of more than 64 characters, so the failure of
  // LoadMessageFile below is due to the content and not to the length of the name.
  EXPECT_EQ(p.platform.files.ReadProgramFile(MessageFilePath(p), bytes), 0);
  EXPECT_FALSE(LoadMessageFile(p));
  EXPECT_EQ(p.shell.exit_message, "Configuration file damaged: the file ends inside message 2");
}

// A message file the message compiler would refuse ends the run with the
// reason, before a menu built from it can go wrong: a blank as the hot key
// of a menu that opens on its last choice by queued blanks chose that item
// over and over (found by fuzzing).
TEST(RunProgram, DamagedMessageFileEndsWithTheReason) {
  MessageSource s;
  std::ifstream in(SAGRINO_SOURCE_DIR "/messages/english.txt", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_TRUE(ParseMessageSource(text, s).empty());
  // The first character of a menu text is its hot key, here a blank. The rest of the file is the
  // regular English one, so nothing else can be the reason for the refusal.
  s.messages[204] = " base,List your answers";
  const test::ScratchDir base("damaged");
  test::WriteFile(base.path() + "/SAGRINO.MSG", CompileMessageFile(s));
  test::Harness h;
  Program& p = h.program();
  p.platform.files.SetProgramPath(base.path() + "/sagrino");
  // These keys would open the menu if the program got that far; instead the run must end with
  // status 1 before using them.
  h.Keys("{F3}c{Enter}");
  EXPECT_EQ(RunProgram(p, ""), 1);
  EXPECT_EQ(p.shell.exit_message,
            "Configuration file damaged: menu item 204 has a blank as its hot key, but blanks "
            "move through this menu");
}

}  // namespace
}  // namespace sag

namespace sag {
namespace {

// The file named on the command line, as the whole program starts with it.
TEST(RunProgram, StartFileByItsOwnNameAndContent) {
  const std::string kbs = SAGRINO_BINARY_DIR "/DEMO.KBS";
  if (!std::filesystem::exists(kbs)) GTEST_SKIP() << "no " << kbs;
  const test::ScratchDir base("start");
  const std::string& dir = base.path();
  // These two directories take 58 characters, and "deep.kbs" brings the path to 66, just over the
  // 64 allowed for a start file.
  const std::string deep = "a-directory-with-a-long-name/and-another-one-below-it-too/";
  std::filesystem::create_directories(dir + "/sub.dir");
  std::filesystem::create_directories(dir + "/" + deep);
  std::filesystem::copy_file(kbs, dir + "/DEMO.KBS");
  std::filesystem::copy_file(kbs, dir + "/sub.dir/x.kbs");
  std::filesystem::copy_file(kbs, dir + "/" + deep + "deep.kbs");
  std::ofstream(dir + "/kb.sag", std::ios::binary) << "DEFINE bike\r\n  wheel\r\n";
  // The extension says nothing about the kind of file, so only the text inside can show that this
  // is a source.
  std::ofstream(dir + "/notes.txt", std::ios::binary) << "QUESTION wheel\r\nASK ONE Round?\r\n";

  const struct {
    const char* what;
    std::string tail;  // as CommandTail makes it
    std::string title;  // the start of the title bar
    const char* object;  // an object the knowledge base has, "" none
    std::string message;  // row 25 when the start failed
  } cases[] = {
      {"a source by its extension", "kb.sag", "SAGRINO", "bike", ""},
      {"a source by its content", "notes.txt", "SAGRINO", "wheel", ""},
      {"no dot in the file's own name", ".\\DEMO", "./DEMO.KBS", "plant", ""},
      {"a dot in a directory only", "sub.dir\\x", "SUB.DIR/X.KBS", "plant", ""},
      {"a path over 64 characters", deep + "deep.kbs", "SAGRINO", "",
       "Not a valid file name: A-DIRECTORY-WITH-A-LONG-NAME"},
      {"a file that is not there", "none", "SAGRINO", "", "File not found: NONE.KBS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The harness works in the directory of the test files, so the tails can be relative, as a
    // user would type them.
    Harness h(dir);
    Program& p = h.program();
    p.platform.files.SetProgramPath(SAGRINO_BINARY_DIR "/SAGRINO");
    RunProgram(p, CommandTail({c.tail}));
    // Only the start of the title is compared. A loaded .KBS file puts its path there, while after
    // reading a source the title still begins with SAGRINO.
    EXPECT_EQ(h.Row(1).rfind(c.title, 0), 0u) << h.Row(1);
    if (*c.object != 0) {
      EXPECT_NE(FindObject(p.kb, c.object), 0);
    }
    if (!c.message.empty()) {
      EXPECT_EQ(h.Row(25).substr(0, c.message.size()), c.message);
      EXPECT_EQ(p.kb.kb_file, "");  // only a name that was loaded is shown
    }
  }
}

TEST(SagrinoMain, ShortHelpOptionIsHelp) {
  // Writable arrays, because argv holds pointers to non-const char; the null pointer after the
  // last argument is what main is given too.
  char name[] = "sagrino";
  char h[] = "-h";
  char* argv[] = {name, h, nullptr};
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(SagrinoMain(2, argv), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind("Usage: sagrino", 0), 0u);
}

}  // namespace
}  // namespace sag
