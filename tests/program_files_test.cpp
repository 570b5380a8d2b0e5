/*
 * Checks the search for the message and help files, the startup failures that follow when it goes
 * wrong, and the plain-text transcript. The first test compares only the computed list of places.
 * The InstalledFiles tests run the search on real copies in a scratch directory, where the program
 * path set in the fixture decides which directories are tried. Results come back in the shell's
 * fields as DOS-style paths, so they pass through Host before being compared.
 */
#include "app/program_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/startup.h"
#include "harness.h"
#include "platform/transcript.h"
#include "ui/messages.h"

namespace sag {
namespace {

namespace fs = std::filesystem;
using test::Harness;

TEST(ProgramFilePlaces, BesideTheProgramThenTheSharedDirectoryItalianFirst) {
  struct Case {
    const char* program;
    int language;
    std::vector<std::string> places;
  } cases[] = {
      {"\\usr\\bin\\sagrino", 2, {"\\usr\\bin\\sagrino.MSG", "\\usr\\share\\sagrino\\sagrino.MSG"}},
      {"\\usr\\bin\\sagrino",
       1,
       {"\\usr\\bin\\it\\sagrino.MSG", "\\usr\\share\\sagrino\\it\\sagrino.MSG",
        "\\usr\\bin\\sagrino.MSG", "\\usr\\share\\sagrino\\sagrino.MSG"}},
      {"\\home\\me\\.local\\bin\\sag.x",
       2,
       {"\\home\\me\\.local\\bin\\sag.MSG", "\\home\\me\\.local\\share\\sagrino\\sag.MSG"}},
      {"\\sagrino", 2, {"\\sagrino.MSG"}},  // no directory above the root
      {"", 2, {"SAGRINO.MSG"}},             // unknown path: the current directory
  };
  for (const Case& c : cases) {
    Harness h;
    Program& p = h.program();
    p.platform.files.SetProgramPath(c.program);
    p.shell.language = c.language;
    // The file name follows the program's, with its extension replaced: sag.x gives sag.MSG.
    EXPECT_EQ(ProgramFilePlaces(p, OwnFileName(p, "MSG")), c.places) << c.program;
  }
}

// An installed layout in a scratch directory: prefix/bin holds the program
// (only its path matters), prefix/share/sagrino the English files and
// prefix/share/sagrino/it an Italian message file without a help file.
class InstalledFiles : public ::testing::Test {
 protected:
  InstalledFiles() {
    fs::create_directories(root_ + "/bin");
    fs::create_directories(root_ + "/share/sagrino/it");
    // The copies have upper-case names while the program path ends in lower-case "sagrino", so the
    // tests expect found paths in the spelling searched for, not the one on disk.
    fs::copy_file(SAGRINO_BINARY_DIR "/SAGRINO.MSG", root_ + "/share/sagrino/SAGRINO.MSG");
    fs::copy_file(SAGRINO_BINARY_DIR "/SAGRINO.HLP", root_ + "/share/sagrino/SAGRINO.HLP");
    fs::copy_file(SAGRINO_BINARY_DIR "/it/SAGRINO.MSG", root_ + "/share/sagrino/it/SAGRINO.MSG");
    h_.program().platform.files.SetProgramPath(root_ + "/bin/sagrino");
  }
  Program& p() { return h_.program(); }
  std::string Host(std::string dos) {
    for (char& c : dos)
      if (c == '\\') c = '/';
    return dos;
  }
  // Declaration order matters: root_ is initialised from scratch_, and the constructor body needs
  // both as well as h_.
  test::ScratchDir scratch_{"files"};
  std::string root_ = scratch_.path();
  Harness h_;
};

TEST_F(InstalledFiles, EnglishFromTheSharedDirectory) {
  ASSERT_TRUE(FindProgramFiles(p()));
  EXPECT_EQ(Host(p().shell.message_file), root_ + "/share/sagrino/sagrino.MSG");
  EXPECT_EQ(Host(p().shell.help_file), root_ + "/share/sagrino/sagrino.HLP");
}

TEST_F(InstalledFiles, ItalianMessagesWithTheEnglishHelpWhenItHasNone) {
  p().shell.language = 1;
  ASSERT_TRUE(FindProgramFiles(p()));
  EXPECT_EQ(Host(p().shell.message_file), root_ + "/share/sagrino/it/sagrino.MSG");
  EXPECT_EQ(Host(p().shell.help_file), root_ + "/share/sagrino/sagrino.HLP");
  ASSERT_TRUE(LoadMessageFile(p()));
  Harness english;
  english.program().platform.files.SetProgramPath(root_ + "/bin/sagrino");
  // The search must run before the load, and && keeps that order.
  ASSERT_TRUE(FindProgramFiles(english.program()) && LoadMessageFile(english.program()));
  EXPECT_NE(MessageText(p(), 111), MessageText(english.program(), 111));
}

TEST_F(InstalledFiles, AFileBesideTheProgramComesFirst) {
  // Italian content under the plain name shows that the place decides, not what the file contains.
  fs::copy_file(SAGRINO_BINARY_DIR "/it/SAGRINO.MSG", root_ + "/bin/SAGRINO.MSG");
  ASSERT_TRUE(FindProgramFiles(p()));
  EXPECT_EQ(Host(p().shell.message_file), root_ + "/bin/sagrino.MSG");
}

TEST_F(InstalledFiles, NoMessageFileListsThePlacesTried) {
  fs::remove_all(root_ + "/share");
  p().shell.language = 1;
  EXPECT_EQ(RunProgram(p(), ""), 1);
  // The text is Italian although no message file could be loaded.
  EXPECT_EQ(p().shell.exit_message, "File di configurazione non trovato.");
  // Two directories, each with and without "it", make four places; the assertion also guards the
  // indexing below.
  ASSERT_EQ(p().shell.message_places.size(), 4u);
  EXPECT_EQ(Host(p().shell.message_places[0]), root_ + "/bin/it/sagrino.MSG");
  EXPECT_EQ(Host(p().shell.message_places[3]), root_ + "/share/sagrino/sagrino.MSG");
}

TEST_F(InstalledFiles, ANamedMessageFileIsTheOnlyPlace) {
  p().shell.message_file = root_ + "/nowhere/OTHER.MSG";
  EXPECT_FALSE(FindProgramFiles(p()));
  EXPECT_EQ(p().shell.message_places, std::vector<std::string>{root_ + "/nowhere/OTHER.MSG"});
  Harness other;
  // Naming the message file leaves the help search as it was, so the English help is still found.
  other.program().shell.message_file = root_ + "/share/sagrino/it/SAGRINO.MSG";
  other.program().platform.files.SetProgramPath(root_ + "/bin/sagrino");
  EXPECT_TRUE(FindProgramFiles(other.program()));
  EXPECT_EQ(Host(other.program().shell.help_file), root_ + "/share/sagrino/sagrino.HLP");
}

TEST_F(InstalledFiles, ADamagedMessageFileIsNamed) {
  fs::resize_file(root_ + "/share/sagrino/SAGRINO.MSG", 100);
  EXPECT_EQ(RunProgram(p(), ""), 1);
  // The message number depends on what the first 100 bytes of the built file hold, so editing its
  // early messages can change it.
  EXPECT_EQ(p().shell.exit_message, "Configuration file damaged: the file ends inside message 5");
  // Once a file is found but cannot be read, it alone is listed, without the place beside the
  // program.
  ASSERT_EQ(p().shell.message_places.size(), 1u);
  EXPECT_EQ(Host(p().shell.message_places[0]), root_ + "/share/sagrino/sagrino.MSG");
}

TEST(Transcript, LinesAsPrintedARewrittenLineOnceTrailingBlanksDropped) {
  std::ostringstream out;
  {
    Transcript t(out);
    t.Print(1, "\xAF Is it true?  ");  // a prompt, the line left open
    t.Print(1, "\xAF Is it true? ");   // printed again from column 1 with the answer
    // The prompt fills columns 1 to 14, so the answer starts at 15.
    t.Print(15, "Yes      ");
    t.EndLine();
    t.EndLine();
    t.Print(1, "Result: ");
    t.Print(9, "");
    t.Print(9, "RED");
  }  // the open line is ended
  // Byte AF of code page 437 comes out as UTF-8 C2 BB, and the second EndLine gives the empty
  // line.
  EXPECT_EQ(out.str(), "\xC2\xBB Is it true? Yes\n\nResult: RED\n");
}

}  // namespace
}  // namespace sag
