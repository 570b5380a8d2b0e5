// Visitor mode (web sessions): what a visitor may not reach is refused with
// message 294 and left out of the menus; files stay inside the session
// directory; values move only through the visitor's own values file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/file_menu.h"
#include "app/options_menu.h"
#include "app/startup.h"
#include "engine/consultation.h"
#include "engine/external_command.h"
#include "engine/questions.h"
#include "engine_fixture.h"
#include "kb/values_file.h"
#include "kb/visitor_values.h"
#include "platform/byte_io.h"
#include "ui/menu.h"
#include "ui/screen.h"

namespace sag::test {
namespace {

namespace fs = std::filesystem;

// Stands in for the browser: records downloads, answers uploads.
class FakeBrowser : public VisitorFiles {
 public:
  void Download(std::string_view name, std::string_view bytes) override {
    downloads.emplace_back(name, bytes);
  }
  std::optional<std::string> Upload(size_t max_bytes, bool* too_large) override {
    asked_max = max_bytes;
    if (too_large) *too_large = upload && upload->size() > max_bytes;
    if (!upload || upload->size() > max_bytes) return std::nullopt;
    return upload;
  }
  std::vector<std::pair<std::string, std::string>> downloads;
  std::optional<std::string> upload;  // nullopt: the visitor cancels
  size_t asked_max = 0;
};

using Lines = std::vector<std::string>;

// The fixture's directory is the session's; a directory beside it stands
// for the rest of the machine.
class VisitorTest : public EngineFixture {
 protected:
  void SetUp() override {
    // A short name, so that names reaching it stay within 64 characters.
    outside_ = (fs::path(dir_).parent_path() / ("sagvis" + std::to_string(getpid()))).string();
    fs::create_directories(outside_);
    p.visitor.on = true;
    p.visitor.files = &browser;
    p.platform.files.ConfineToBase(true);
  }
  void TearDown() override { fs::remove_all(outside_); }

  // The outside file as a name relative to the session.
  std::string Outside(const std::string& name) const {
    return "..\\" + fs::path(outside_).filename().string() + "\\" + name;
  }
  std::string Row(int r) { return h.Row(r); }
  bool Exists(const std::string& path) { return fs::exists(path); }
  // The session directory's files besides the fixture's source file.
  Lines SessionFiles() {
    Lines out;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename() != "T.SAG") out.push_back(e.path().filename().string());
    return out;
  }

  std::string outside_;
  FakeBrowser browser;
};

TEST_F(VisitorTest, FilesOutsideTheSessionAreRefused) {
  std::ofstream(outside_ + "/OUTSIDE.VAL") << "secret";
  std::ofstream(dir_ + "/INSIDE.VAL") << "mine";
  FileSystem& files = p.platform.files;
  std::string bytes;
  const std::string refused[] = {Outside("OUTSIDE.VAL"), "../x/OUTSIDE.VAL",
                                 "C:\\OUTSIDE.VAL",     "\\etc\\passwd",
                                 "SUB\\X.VAL",          "C:INSIDE.VAL",
                                 "..",                  ".",
                                 Outside("*.*")};
  for (const std::string& name : refused) {
    EXPECT_EQ(files.ReadFile(name, bytes), dos_error::kPermissionDenied) << name;
    EXPECT_EQ(files.WriteFileReplacing(name, "x"), dos_error::kPermissionDenied) << name;
    EXPECT_EQ(files.AppendToFile(name, "x"), dos_error::kPermissionDenied) << name;
    EXPECT_FALSE(files.FileExists(name)) << name;
    EXPECT_EQ(files.ErrorCode(), dos_error::kPermissionDenied) << name;
    EXPECT_EQ(files.CountFiles(name), 0) << name;
    EXPECT_EQ(files.ListFiles(name), Lines{}) << name;
    files.DeleteFile(name);
    EXPECT_EQ(files.ErrorCode(), dos_error::kPermissionDenied) << name;
    EXPECT_EQ(files.HostPath(name), "") << name;
  }
  EXPECT_EQ(files.ReadFile("inside.val", bytes), 0);
  EXPECT_EQ(bytes, "mine");
  EXPECT_EQ(files.ListFiles("*.VAL"), Lines{"INSIDE.VAL"});
  EXPECT_EQ(files.WriteFileReplacing("NEW.VAL", "new"), 0);
  EXPECT_TRUE(Exists(dir_ + "/NEW.VAL"));

  // Through the program: the error handler's "access denied".
  LoadValuesFile(p, Outside("OUTSIDE.VAL"));
  EXPECT_EQ(Row(25), "M42");
  // Nothing outside the session changed.
  EXPECT_EQ(fs::file_size(outside_ + "/OUTSIDE.VAL"), 6u);
  EXPECT_EQ(std::distance(fs::directory_iterator(outside_), fs::directory_iterator()), 1);
}

TEST_F(VisitorTest, CommandsAndRunStatementsAreRefused) {
  const std::string marker = outside_ + "/RAN";
  RunExternal(p, "touch " + marker);
  EXPECT_EQ(Row(25), "M294");
  RunExternal(p, "COMMAND.COM");
  EXPECT_EQ(Row(25), "M294");
  Load("DEFINE g\n  RUN touch " + marker + "\n  TEST 1\n");
  EXPECT_EQ(Consult("g"), " 1");
  EXPECT_EQ(Row(25), "M294");
  EXPECT_FALSE(Exists(marker));
}

TEST_F(VisitorTest, ThePrinterIsNeverReached) {
  Set(4, " 1");  // a knowledge base may come with printer echo on
  EXPECT_FALSE(PrinterEcho(p));
  SelectRegion(p, kWorkArea);
  PrintText(p, "to the printer?", 1);
  EXPECT_EQ(Row(2), "to the printer?");
  EXPECT_FALSE(Exists(dir_ + "/SAGRINO.PRN"));
}

// The menus a visitor sees: the bar on the input line, entries by name.
TEST_F(VisitorTest, MenusShowOnlyWhatWorks) {
  struct Case {
    const char* keys;   // from the top menu on; the bar is read at the last key
    const char* shown;  // the bar with fixture message names
  };
  const Case cases[] = {
      {"", "M171  M173  M174"},                       // no editor
      {"{Right}{Enter}", "M199"},                     // the File menu: quit only
      {"{Enter}", "M175 M176 M177 M178 M180 M181 M182 M183 M184"},  // no printer
  };
  for (const Case& c : cases) {
    Harness run(dir_);
    Program& q = run.program();
    LoadFixtureMessages(q);
    SetUpScreen(q);
    q.kb.Allocate(q.kb.cap);
    q.visitor.on = true;
    run.Keys(c.keys);
    run.Run([&] { TopMenu(q); });
    EXPECT_EQ(run.Row(24), c.shown) << c.keys;
  }
}

TEST_F(VisitorTest, HiddenEntriesHaveNoHotKeysAndKeepTheirNumbers) {
  // "M172" (the editor) would be the hot key "M" of every entry; the first
  // shown entry takes it, and Left from the first wraps to the last shown.
  struct Case {
    const char* keys;
    int chosen;
  };
  const Case cases[] = {{"{Enter}", 1}, {"{Right}{Enter}", 3}, {"{Left}{Enter}", 4},
                        {"{Right}{Right}{Right}{Enter}", 1}, {"m", 1}};
  for (const Case& c : cases) {
    h.Keys(c.keys);
    int got = -1;
    h.Run([&] { got = ChooseMenu(p, 171, 4, 6, MenuEntryBit(2)); });
    EXPECT_EQ(got, c.chosen) << c.keys;
  }
  EXPECT_EQ(BlanksToEntry(6, MenuEntryBit(5)), 4);
  EXPECT_EQ(BlanksToEntry(4, MenuEntryBit(5)), 3);
}

TEST_F(VisitorTest, QuitAsksNothingAboutSaving) {
  LoadFixtureMessages(p);
  SetUpScreen(p);
  Load("DEFINE g\n  TEST 1\n");
  p.kb.modified = -1;  // a macro recorded, a setting changed
  EXPECT_EQ(UnsavedChangesPrompt(p), 0);
  // File, then its one entry.
  h.Keys("{Right}{Enter}{Enter}");
  int status = -1;
  try {
    TopMenu(p);
  } catch (const ProgramExit& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(SessionFiles(), Lines{});
}

TEST_F(VisitorTest, QuestionOptionsHaveNeitherPrinterNorCommand) {
  LoadFixtureMessages(p);
  SetUpScreen(p);
  int row = 2, why = 0;
  h.Run([&] { QuestionOptions(p, row, why); });
  EXPECT_EQ(Row(24), "M249 M250 M252 M253 M254 M255 M257 M258 M259 M260 M261");
}

TEST_F(VisitorTest, ValuesAreDownloadedAsTheVisitorsOwnFile) {
  Load("DEFINE g\n  a\n");
  user.Answer("a", {"1"});
  Consult("g");
  p.kb.kb_file = "C:\\SERVER\\KBS\\DEMO.KBS";
  DownloadValuesFile(p);
  ASSERT_EQ(browser.downloads.size(), 1u);
  EXPECT_EQ(browser.downloads[0].first, "DEMO.VAL");  // no server path
  EXPECT_EQ(browser.downloads[0].second, ValuesFileBytes(p));
  // Nothing was written anywhere.
  EXPECT_EQ(SessionFiles(), Lines{});
}

TEST_F(VisitorTest, UploadsAreCheckedAsAnyValuesFile) {
  Load("DEFINE g\n  a\n");
  user.Answer("a", {"1"});
  Consult("g");
  p.kb.kb_file = "DEMO.KBS";
  const std::string good = ValuesFileBytes(p);
  TruncateTrail(p, -1);
  std::string other = good;
  other[0] = 'X';

  struct Case {
    const char* what;
    std::optional<std::string> upload;
    const char* message;  // row 25 afterwards
    bool loaded;
  };
  const Case cases[] = {
      {"cancelled", std::nullopt, "", false},
      {"another kind of file", other, "M38", false},
      {"too large", std::string(good.size() + 10000 * 66, 'x'), "M297", false},
      {"cut inside the header", good.substr(0, 20), "M28", false},
      {"a values file", good, "", true},
  };
  for (const Case& c : cases) {
    TruncateTrail(p, -1);
    ClearRegion(p, kMessageLine);
    browser.upload = c.upload;
    p.shell.pending_error = 0;
    UploadValuesFile(p);
    EXPECT_EQ(Row(25), c.message) << c.what;
    EXPECT_EQ(Values("a"), c.loaded ? Lines{" 1"} : Lines{}) << c.what;
  }
  EXPECT_EQ(browser.asked_max, kValuesHeaderBytes + kValueEntryBytes * p.kb.cap.values);
  // The file the visitor loaded is the session's own.
  EXPECT_EQ(SessionFiles(), Lines{"DEMO.VAL"});
}

}  // namespace
}  // namespace sag::test
