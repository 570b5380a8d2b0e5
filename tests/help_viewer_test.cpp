/*
 * Drives the help viewer with scripted keys and checks the screen, the message line and the
 * pending error it leaves. Most tests compile a small four-page source into a help file in a
 * temporary directory, then open it by topic and play keys. When the keys run out with a page
 * still open the run counts as unfinished, so a false result means the page was waiting and a true
 * one that the viewer closed by itself. Later tests cut or patch the compiled bytes, run HELP
 * lines of a knowledge base, and open the program's built help file. Pending errors, leftover keys
 * and the message line outlast a run, so loops that depend on them reset them first.
 */
#include "help/help_viewer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "engine/statements.h"
#include "engine_fixture.h"
#include "harness.h"
#include "help/help_source.h"
#include "platform/cp437.h"
#include "platform/keys.h"

namespace sag {
namespace {

// Index: Alpha (row 3, cols 1-5), Beta (row 3, cols 7-10), Gamma (row 4,
// cols 10-14, under Beta's last column). Topic 3 names no page.
const char* const kSource =
    "@page index\n"
    "@topic 1\n"
    "@name Index\n"
    "@bookmark F1\n"
    "Index\n"
    "[[Alpha|alpha]] [[Beta|beta]]\n"
    "         [[Gamma|gamma]]\n"
    "@page alpha\n"
    "@topic 2\n"
    "@name Alpha page\n"
    "@bookmark Shift-F2\n"
    "Alpha\n"
    "[[Index|index]]\n"
    "@page beta\n"
    "@topic 4\n"
    "Beta\n"
    "@page gamma\n"
    "Gamma [[Alpha|alpha]]\n";

// Uses EXPECT rather than ASSERT because gtest's fatal assertions need a function returning void.
// The first error is printed if there is one; the test for an empty list keeps errors[0] in range.
std::string CompileSource(const std::string& source) {
  std::string file;
  std::vector<std::string> errors;
  EXPECT_TRUE(CompileHelpSource(source, file, errors)) << (errors.empty() ? "" : errors[0]);
  return file;
}

// Gives each test its own directory, a harness and a freshly compiled help file next to the
// supposed program path. Text is printed before any viewer runs, so that a viewer which fails to
// restore the screen is noticed.
class HelpViewerTest : public testing::Test {
 protected:
  HelpViewerTest() : dir_(test::TempDir()), h(dir_), p(h.program()) {
    p.platform.files.SetProgramPath(dir_ + "/SAGRINO.EXE");
    // Short texts stand in for the message file; ** is where the argument goes, so message 30 for
    // MANUAL.HYP reads "Not found: MANUAL.HYP". The tests compare against these exact words.
    test::SetMessage(p, 28, "Ends early: **");
    test::SetMessage(p, 30, "Not found: **");
    test::SetMessage(p, 34, "Already open: **");
    test::SetMessage(p, 38, "Bad file: **");
    test::SetMessage(p, 169, "No topic number **");
    test::SetMessage(p, 170, "No topic **");
    file_ = CompileSource(kSource);
    Write("SAGRINO.HLP", file_);
    // Something to cover and put back.
    SelectRegion(p, kWorkArea);
    LocateInRegion(p, 1, 1);
    PrintText(p, "underneath", 1);
    // Taken last, once the text is on the screen; tests of a clean close compare the whole screen
    // with it.
    before_ = h.Screen();
  }
  ~HelpViewerTest() override {
    // The error_code overload reports failure without throwing, which matters because an exception
    // leaving a destructor ends the process.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Replaces a file of the same name. The temporary stream closes at the end of the statement, so
  // the bytes are on disk before a viewer opens the file. Binary mode keeps newline bytes
  // untranslated, as positions in the file must stay exact.
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }

  // Runs the viewer on the keys; true when it returned before they ran out.
  bool View(std::string_view topic, std::string_view keys, std::string_view file = "") {
    h.Keys(keys);
    return h.Run([&] { Help(p, file, topic); });
  }

  // The screen as it was at the last key read.
  std::string Shown(int row) {
    std::string s = Cp437ToUtf8(h.backend().Shown().RowText(row));
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased and the result is empty.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  int ShownAttr(int row, int col) { return h.backend().Shown().At(row, col).attr; }
  // A viewer that ends early leaves the rest of its script queued; without this the next run would
  // start with those keys.
  void DropKeys() {
    while (h.backend().KeysLeft()) h.backend().ReadKey(p.console());
  }
  // Rows 1..24: all but the message line.
  std::string Above() const { return h.Screen().substr(0, 81 * 24); }
  std::string Message() const { return h.Row(25); }

  // Members are built in the order declared: the harness needs dir_, and p refers to the program
  // inside h, so these three must keep their order.
  std::string dir_;
  test::Harness h;
  Program& p;
  std::string file_;
  std::string before_;
};

// Number topics are rounded: "2.4" opens topic 2, while "4.6" in the next test becomes 5, which
// does not exist. Topic 3 lies inside the table but has no page, so the index is shown. Names
// match without regard to case or outer blanks.
TEST_F(HelpViewerTest, TopicsByNumberAndName) {
  const struct Case {
    const char* topic;
    const char* page;
  } cases[] = {{"1", "Index"},         {"+2", "Alpha"},        {"2.4", "Alpha"},
               {"3", "Index"},         {"4", "Beta"},          {"alpha PAGE", "Alpha"},
               {"  index  ", "Index"}, {"Alpha page", "Alpha"}};
  for (const Case& c : cases) {
    EXPECT_FALSE(View(c.topic, "")) << c.topic;
    EXPECT_EQ(Shown(2), c.page) << c.topic;
    // The topic is kept as it was given, blanks and case included, not in the form used for the
    // lookup.
    EXPECT_EQ(p.keys.help_topic_name, c.topic);
  }
}

// A topic that starts like a number gets message 169 even when no digits follow, as with "+";
// other texts, the empty one included, get 170. The message shows the topic without its trailing
// blank, and a name in capitals.
TEST_F(HelpViewerTest, MissingTopicsAreMessages169And170) {
  const struct Case {
    const char* topic;
    const char* message;
    int error;
  } cases[] = {{"5", "No topic number 5", 169},
               {"0", "No topic number 0", 169},
               {"99999999999", "No topic number 99999999999", 169},
               {"+", "No topic number +", 169},
               {"4.6 ", "No topic number 4.6", 169},
               {"nowhere ", "No topic NOWHERE", 170},
               {"", "No topic", 170}};
  for (const Case& c : cases) {
    // Cleared for each case so that the code checked below comes from this run and not from the
    // one before.
    p.shell.pending_error = 0;
    EXPECT_TRUE(View(c.topic, "")) << c.topic;
    EXPECT_EQ(Message(), c.message) << c.topic;
    EXPECT_EQ(p.shell.pending_error, c.error) << c.topic;
    EXPECT_EQ(h.Row(2), "underneath");
  }
}

TEST_F(HelpViewerTest, LinksHistoryAndBookmarks) {
  struct Selected {
    int row, col;
  };
  // Each case starts afresh on topic 1 with Alpha selected. Going back restores the link that was
  // selected on the earlier page: {Right}{Enter}{Backspace} returns to Beta at column 7, not to
  // Alpha at column 1.
  const struct Case {
    const char* keys;
    const char* page;
    Selected selected;  // {0, 0}: the page has no selected link
  } cases[] = {
      {"", "Index", {3, 1}},
      {"{Right}", "Index", {3, 7}},
      {"{Ctrl-D}{Ctrl-D}", "Index", {4, 10}},
      {"{#0,15}", "Index", {3, 7}},  // Shift-Tab: the next link
      {"{Tab}", "Index", {4, 10}},   // Tab: the previous one, the last after the first
      {"{Left}{Ctrl-S}", "Index", {3, 7}},
      {"{End}", "Index", {4, 10}},
      {"{End}{Home}", "Index", {3, 1}},
      // Up and Down: the nearest link whose columns overlap, cyclically.
      {"{End}{Up}", "Index", {3, 7}},
      {"{Right}{Ctrl-E}", "Index", {4, 10}},
      {"{End}{Ctrl-X}", "Index", {3, 7}},
      {"{Down}", "Index", {3, 1}},  // nothing overlaps Alpha
      {"{Enter}", "Alpha", {3, 1}},
      {"{Backspace}", "Index", {3, 1}},  // no earlier page
      {"{Right}{Enter}{Backspace}", "Index", {3, 7}},
      {"{Right}{Enter}{Enter}", "Index", {3, 7}},  // no links: Enter goes back
      {"{Right}{Enter}{Left}{Home}{End}{Up}", "Beta", {0, 0}},
      {"{End}{Enter}{Enter}{Enter}{Backspace}{Backspace}", "Gamma Alpha", {2, 7}},
      {"{Shift-F2}", "Alpha", {3, 1}},
      {"{Shift-F2}{F1}", "Index", {3, 1}},
      {"{Shift-F2}{F1}{Backspace}", "Alpha", {3, 1}},
      {"x{PgDn}{Ins}{Ctrl-Y}", "Index", {3, 1}},  // keys without a meaning here
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(View("1", c.keys)) << c.keys;
    EXPECT_EQ(Shown(2), c.page) << c.keys;
    // Scans the page rows for attribute 112, the selected link's. A second highlighted link, or
    // one on a page expected to have none, fails here.
    for (int r = 2; r <= 23; ++r)
      for (int col = 1; col <= 80; ++col) {
        const bool selected = r == c.selected.row && col == c.selected.col;
        if (selected) {
          EXPECT_EQ(ShownAttr(r, col), 112) << c.keys;
        }
        // Only the first cell of the selected link must be 112; the four after it may be, since
        // the longest link text here has five letters. With {0, 0} no row matches, so no cell may
        // be highlighted.
        if (!selected && ShownAttr(r, col) == 112 &&
            !(r == c.selected.row && col > c.selected.col && col < c.selected.col + 5))
          ADD_FAILURE() << c.keys << " selected at " << r << "," << col;
      }
  }
  // Unselected links are grey, the text green.
  EXPECT_FALSE(View("1", ""));
  // Beta covers columns 7 to 10, so column 11 is the first cell after it and must be back in the
  // text colour.
  EXPECT_EQ(ShownAttr(3, 7), 7);
  EXPECT_EQ(ShownAttr(3, 10), 7);
  EXPECT_EQ(ShownAttr(3, 11), 2);
  EXPECT_EQ(ShownAttr(2, 1), 2);
}

TEST_F(HelpViewerTest, EscAndEmptyBookmarksCloseAndRestoreTheScreen) {
  // The viewer selects a region of its own while it runs; the caller's must be current again
  // afterwards.
  const int region = p.screen.current;
  for (const char* keys : {"{Esc}", "{Enter}{Esc}", "{F3}", "{Shift-F3}", "{Enter}{F10}"}) {
    EXPECT_TRUE(View("1", keys)) << keys;
    EXPECT_EQ(h.Screen(), before_) << keys;
    EXPECT_EQ(p.screen.current, region);
    EXPECT_EQ(p.shell.pending_error, 0);
    EXPECT_EQ(p.shell.help_file_open, 0);
  }
}

TEST_F(HelpViewerTest, HistoryKeepsTheLastTwentyPages) {
  // 26 pages shown by turns (Index first, Alpha last), then 30 steps back:
  // the ring holds the last 20, so 19 steps reach the 7th page (Index) and
  // the steps after it find the entry the first step emptied.
  std::string keys;
  // Enter follows Alpha from the index and Index from Alpha, so odd pages are Index and even ones
  // Alpha; 25 presses end on page 26.
  for (int i = 0; i < 25; ++i) keys += "{Enter}";
  for (int i = 0; i < 30; ++i) keys += "{Backspace}";
  EXPECT_FALSE(View("1", keys));
  EXPECT_EQ(Shown(2), "Index");
  DropKeys();
  keys.clear();
  for (int i = 0; i < 25; ++i) keys += "{Enter}";
  // One step fewer than the ring allows: 26 - 18 = 8, an even page, hence Alpha.
  for (int i = 0; i < 18; ++i) keys += "{Backspace}";
  EXPECT_FALSE(View("1", keys));
  EXPECT_EQ(Shown(2), "Alpha");
}

TEST_F(HelpViewerTest, MissingFilesAndTheHyptertextExtension) {
  std::filesystem::remove(dir_ + "/SAGRINO.HLP");
  EXPECT_TRUE(View("1", ""));
  // rfind with position 0 tests for a prefix. The rest of the message is the temporary directory's
  // path, which differs between machines.
  EXPECT_EQ(Message().rfind("Not found: /", 0), 0u) << Message();
  EXPECT_NE(p.shell.pending_error, 0);

  p.shell.pending_error = 0;
  EXPECT_TRUE(View("1", "", "manual"));
  // A file name given without an extension is put in capitals and gets .HYP, and the message shows
  // the name in that form.
  EXPECT_EQ(Message(), "Not found: MANUAL.HYP");
  EXPECT_NE(p.shell.pending_error, 0);

  // Found case-insensitively, and an extension given is kept.
  Write("MANUAL.HYP", file_);
  Write("NOTES.TXT", file_);
  p.shell.pending_error = 0;
  EXPECT_FALSE(View("alpha page", "", "manual"));
  EXPECT_EQ(Shown(2), "Alpha");
  EXPECT_FALSE(View("4", "", "notes.txt"));
  EXPECT_EQ(Shown(2), "Beta");
}

// The extension is replaced from the first dot of the file name, so "sagrino.bin.old" becomes
// "sagrino.HLP". A dot in a directory, as in "/opt/.local/sagrino", is left alone, and an empty
// program path gives the bare default name.
TEST_F(HelpViewerTest, ProgramPathDecidesTheHelpFile) {
  const struct Case {
    const char* program;
    const char* help;
  } cases[] = {{"", "SAGRINO.HLP"},
               {"C:\\SAG\\SAGRINO.EXE", "C:\\SAG\\SAGRINO.HLP"},
               {"/opt/.local/sagrino", "/opt/.local/sagrino.HLP"},
               {"/opt/sag/sagrino.bin.old", "/opt/sag/sagrino.HLP"}};
  for (const Case& c : cases) {
    p.platform.files.SetProgramPath(c.program);
    EXPECT_EQ(HelpFilePath(p), c.help) << c.program;
  }
}

TEST_F(HelpViewerTest, OneFileAtATime) {
  // A hypertext page reads keys through GetKey: F1 there asks for the
  // program's help while the hypertext file is still open.
  Write("MANUAL.HYP", file_);
  EXPECT_FALSE(View("4", "{F1}", "MANUAL"));
  EXPECT_EQ(Shown(2), "Beta");
  // Read from the screen at the last key read, when the hypertext page was still open and the
  // refusal stood on row 25.
  EXPECT_EQ(Cp437ToUtf8(h.backend().Shown().RowText(25)).rfind("Already open: ", 0), 0u);
  // In the program's own help F1 is a bookmark, not a second viewer.
  EXPECT_FALSE(View("4", "{F1}"));
  EXPECT_EQ(Shown(2), "Index");
}

TEST_F(HelpViewerTest, DamagedFilesEndInAMessageAtEveryCut) {
  // Every cut of the file, with keys that visit every page: the viewer
  // either shows pages or ends in a file message, and always puts the
  // screen back.
  const std::string keys = "{Enter}{Enter}{Right}{Enter}{Enter}{End}{Enter}{Enter}{Esc}{Esc}{Esc}";
  // Stops one short of the full size, so each file tried lacks at least its last byte, and each
  // one must end in a message, even where some pages can still be shown.
  for (size_t cut = 0; cut < file_.size(); ++cut) {
    Write("SAGRINO.HLP", file_.substr(0, cut));
    p.shell.pending_error = 0;
    // Emptied so that the message found after the run cannot be the previous cut's.
    ClearRegion(p, kMessageLine);
    const std::string before = Above();
    DropKeys();
    EXPECT_TRUE(View("1", keys)) << cut;
    const std::string message = Message();
    EXPECT_TRUE(message.rfind("Bad file: ", 0) == 0 || message.rfind("Ends early: ", 0) == 0)
        << cut << ": " << message;
    EXPECT_NE(p.shell.pending_error, 0) << cut;
    // Compares rows 1 to 24 only, because row 25 rightly holds the new message.
    EXPECT_EQ(Above(), before) << cut;
    EXPECT_EQ(p.shell.help_file_open, 0);
  }
}

TEST_F(HelpViewerTest, DamagedFieldsEndInTheirMessages) {
  // Stores four bytes, lowest first, at a position counted from 1 as the file's own positions are;
  // hence the pos - 1.
  auto put32 = [](std::string& b, size_t pos, int32_t v) {
    for (int i = 0; i < 4; ++i)
      b[pos - 1 + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  auto get32 = [](const std::string& b, size_t pos) {
    int32_t v = 0;
    for (int i = 3; i >= 0; --i)
      v = (v << 8) | static_cast<uint8_t>(b[pos - 1 + static_cast<size_t>(i)]);
    return v;
  };
  // The field at position 11 holds the position of the topic table, whose first entry is the
  // position of topic 1's page. The test follows these from the intact file, so it needs no fixed
  // page positions.
  const int32_t topics = get32(file_, 11);
  const int32_t index_page = get32(file_, static_cast<size_t>(topics));
  // A page's links begin 8 bytes into it, and a link's target lies 3 bytes into the link. The four
  // bytes at index_page + 4 hold the link count in the low half and the text size in the high
  // half, so 3 | (0x7FFF << 16) keeps the page's three links and spoils only the text.
  const int32_t first_link_target = index_page + 8 + 3;
  const int32_t size = static_cast<int32_t>(file_.size());
  // Two kinds of damage are told apart: a position or count that cannot be right is a bad file,
  // while data that runs out during reading ends early. With the topic table at size - 2 only
  // three bytes remain for a four-byte entry, so that case ends early.
  const struct Case {
    const char* what;
    size_t at;
    int32_t value;
    const char* keys;
    const char* message;
  } cases[] = {
      {"signature", 1, 0x02040609, "", "Bad file: "},
      {"topic past the end", static_cast<size_t>(topics), size + 10, "", "Bad file: "},
      {"topic into a page", static_cast<size_t>(topics), index_page + 1, "", "Bad file: "},
      {"topic table past the end", 11, size - 2, "", "Ends early: "},
      {"name index past the end", 17, size - 40, "{Esc}", "Ends early: "},
      {"bookmarks past the end", 23, size - 4, "", "Ends early: "},
      {"link past the end", static_cast<size_t>(first_link_target), size + 1, "{Enter}",
       "Bad file: "},
      {"link far past the end", static_cast<size_t>(first_link_target), 0x7FFFFFFF, "{Enter}",
       "Bad file: "},
      {"too many links", static_cast<size_t>(index_page + 4), 201 | (30 << 16), "", "Bad file: "},
      {"text past the end", static_cast<size_t>(index_page + 4), 3 | (0x7FFF << 16), "",
       "Ends early: "},
  };
  for (const Case& c : cases) {
    std::string bad = file_;
    put32(bad, c.at, c.value);
    Write("SAGRINO.HLP", bad);
    p.shell.pending_error = 0;
    ClearRegion(p, kMessageLine);
    DropKeys();
    // The name index is read only when a topic is looked up by name, so that case asks for a name;
    // the others reach their damage through topic 1.
    const bool named = std::string(c.what).find("name") != std::string::npos;
    EXPECT_TRUE(View(named ? "nowhere" : "1", c.keys)) << c.what;
    EXPECT_EQ(Message().rfind(c.message, 0), 0u) << c.what << ": " << Message();
    EXPECT_EQ(h.Row(2), "underneath") << c.what;
  }
  // A link to position 0 closes like Esc.
  std::string closing = file_;
  put32(closing, static_cast<size_t>(first_link_target), 0);
  Write("SAGRINO.HLP", closing);
  p.shell.pending_error = 0;
  // The last damaged case left its message on row 25; it must go, because the whole screen is
  // compared with before_ below.
  ClearRegion(p, kMessageLine);
  EXPECT_TRUE(View("1", "{Enter}"));
  EXPECT_EQ(p.shell.pending_error, 0);
  EXPECT_EQ(h.Screen(), before_);
}

class HelpLineTest : public test::EngineFixture {};

TEST_F(HelpLineTest, FileAndTopicOfAHelpLine) {
  std::ofstream(dir_ + "/MANUAL.HYP", std::ios::binary) << CompileSource(kSource);
  Load(
      "DISPLAY g\n  HELP manual, alpha page\n  HELP manual\n  HELP manual,7\n"
      "DEFINE g\n  TEST 1\n");
  // The display text of g starts at this cell and its lines follow one by one, so cell + 1 is the
  // first HELP line.
  const int cell = p.kb.objects[static_cast<size_t>(Obj("g"))].value_text;
  const struct Case {
    int line;
    const char* keys;
    const char* shown;
  } cases[] = {{1, "", "Alpha"}, {2, "", "Index"}};
  for (const Case& c : cases) {
    h.Keys(c.keys);
    EXPECT_FALSE(h.Run([&] { RunStatement(p, cell + c.line, Obj("g")); })) << c.line;
    EXPECT_EQ(Cp437ToUtf8(h.backend().Shown().RowText(2)).substr(0, 5), c.shown) << c.line;
  }
  // A topic the file lacks: the message, then a key is awaited.
  test::SetMessage(p, 169, "No topic number **");
  h.Keys("k");
  EXPECT_TRUE(h.Run([&] { RunStatement(p, cell + 3, Obj("g")); }));
  // The queued key must be gone: had the statement returned without waiting, "k" would still be
  // there.
  EXPECT_FALSE(h.backend().KeysLeft());
}

// The program's own help file, as the build makes it: F1 at the prompt
// shows the main loop's page, and Esc gives the prompt back.
TEST(ProgramHelpFile, F1AtThePromptShowsTheMainLoopPage) {
  test::Harness h;
  Program& p = h.program();
  p.platform.files.SetProgramPath(SAGRINO_BINARY_DIR "/sagrino");
  std::string bytes;
  // ASSERT, because without the built help file the checks below would say nothing about the
  // viewer.
  ASSERT_EQ(p.platform.files.ReadProgramFile(HelpFilePath(p), bytes), 0)
      << "no SAGRINO.HLP in " SAGRINO_BINARY_DIR;
  h.Keys("{F1}");
  RunProgram(p, "");
  const Console& shown = h.backend().Shown();
  std::string page;
  for (int r = 2; r <= 23; ++r) page += Cp437ToUtf8(shown.RowText(r)) + "\n";
  EXPECT_NE(page.find("The command prompt"), std::string::npos) << page;
  // Masks off the background half of the attribute; 2 is the green of help text.
  EXPECT_EQ(shown.At(2, 1).attr & 0x0F, 2);

  // A second harness, so that the screen and keys of the first run cannot affect the Esc check.
  test::Harness h2;
  Program& p2 = h2.program();
  p2.platform.files.SetProgramPath(SAGRINO_BINARY_DIR "/sagrino");
  h2.Keys("{F1}{Esc}");
  RunProgram(p2, "");
  EXPECT_EQ(Cp437ToUtf8(h2.backend().Shown().RowText(2)).find("The command prompt"),
            std::string::npos);
}

// Every help context the program sets and every keyword topic has a page.
TEST(ProgramHelpFile, EveryContextAndKeywordTopicOpens) {
  test::Harness h;
  Program& p = h.program();
  p.platform.files.SetProgramPath(SAGRINO_BINARY_DIR "/sagrino");
  std::vector<int> topics = {1, 5, 6, 7, 8, 9, 10, 32, 36, 41, 43, 46, 47, 50};
  for (int t = 12; t <= 20; ++t) topics.push_back(t);
  for (int t = 120; t <= 176; ++t) topics.push_back(t);
  // No keys are queued, so a page that opens leaves the run waiting and gives false; a missing
  // topic would return by itself with an error pending.
  for (int t : topics) {
    p.shell.pending_error = 0;
    EXPECT_FALSE(h.Run([&] { Help(p, "", std::to_string(t)); })) << t;
    EXPECT_EQ(p.shell.pending_error, 0) << t;
  }
  for (const char* name : {"INDEX", "KEYS", "LANGUAGE"}) {
    EXPECT_FALSE(h.Run([&] { Help(p, "", name); })) << name;
    EXPECT_EQ(p.shell.pending_error, 0) << name;
  }
}

}  // namespace
}  // namespace sag
