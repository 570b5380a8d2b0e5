#include "kb/convert.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "harness.h"
#include "kb/objects.h"
#include "ui/messages.h"

namespace sag {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string Crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// A program with a real message file: the English one beside the program,
// or the Italian one in it/.
struct Converter {
  explicit Converter(const std::string& program) {
    Program& p = h.program();
    p.platform.files.SetProgramPath(program);
    loaded = LoadMessageFile(p);
    BuildLookupStrings(p);
    p.kb.Allocate(p.kb.cap);
    ClearKnowledgeBase(p.kb, p.msg);
  }
  bool Convert(const std::string& in, const std::string& out, bool cp437 = false) {
    messages.clear();
    return ConvertKnowledgeBase(h.program(), in, out, messages, cp437);
  }
  test::Harness h;
  bool loaded = false;
  std::vector<std::string> messages;
};

class ConvertTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(en_.loaded) << "no SAGRINO.MSG in " SAGRINO_BINARY_DIR; }

  std::string At(const std::string& name) const { return dir_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    test::WriteFile(At(name), bytes);
  }
  bool Exists(const std::string& name) const { return access(At(name).c_str(), F_OK) == 0; }
  bool Convert(const std::string& in, const std::string& out) {
    const bool ok = en_.Convert(At(in), At(out));
    messages_ = en_.messages;
    return ok;
  }

  test::ScratchDir scratch_{"convert"};
  std::string dir_ = scratch_.path();
  Converter en_{SAGRINO_BINARY_DIR "/SAGRINO"};
  std::vector<std::string> messages_;
};

// The output's name says what is written, the input's content how it is
// read, and the input is never written over.
TEST_F(ConvertTest, NeverWritesOverItsInput) {
  const std::string source = Crlf({"DEFINE bike", "  wheel"});
  Write("bike.sag", source);
  ASSERT_TRUE(Convert("bike.sag", "BIKE.KBS"));
  const std::string compiled = Slurp(At("BIKE.KBS"));

  const struct {
    const char* what;
    const char* in;
    const char* out;
  } same[] = {
      {"source over itself", "bike.sag", "bike.sag"},
      {"compiled over itself", "BIKE.KBS", "BIKE.KBS"},
      {"the same file in another letter case", "bike.sag", "BIKE.SAG"},
      {"through a path of its own", "BIKE.KBS", "./BIKE.KBS"},
  };
  for (const auto& c : same) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Convert(c.in, c.out));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("is the input file"), std::string::npos) << messages_[0];
    EXPECT_EQ(Slurp(At("bike.sag")), source);
    EXPECT_EQ(Slurp(At("BIKE.KBS")), compiled);
  }

  // A compiled file to a name ending in .kbs is a compiled copy, not a
  // source.
  ASSERT_TRUE(Convert("BIKE.KBS", "copy.kbs"));
  EXPECT_EQ(Slurp(At("copy.kbs")), compiled);
  // A source to a source is a clean rewrite; a compiled file under any
  // other name is read by its content.
  Write("messy.sag", Crlf({"' a comment", "define   Bike", "\twheel"}));
  ASSERT_TRUE(Convert("messy.sag", "clean.sag"));
  EXPECT_EQ(Slurp(At("clean.sag")), Crlf({"DEFINE bike", "    wheel", ""}));
  Write("compiled.dat", compiled);
  ASSERT_TRUE(Convert("compiled.dat", "again.sag"));
  EXPECT_EQ(Slurp(At("again.sag")), Crlf({"DEFINE bike", "  wheel", ""}));
}

TEST_F(ConvertTest, DemoRoundTripsThroughBothForms) {
  const std::string kbs = At("demo.kbs");
  ASSERT_TRUE(en_.Convert(SAGRINO_SOURCE_DIR "/examples/DEMO.SAG", kbs)) << en_.messages.size();
  EXPECT_EQ(Slurp(kbs).substr(0, 8), std::string("\x4E\x61\xBC\x00" "1.02", 8));
  ASSERT_TRUE(Convert("demo.kbs", "back.sag"));
  ASSERT_TRUE(Convert("back.sag", "again.kbs"));
  EXPECT_EQ(Slurp(kbs), Slurp(At("again.kbs")));
  // The names as given, not the upper-case names the program would make.
  EXPECT_FALSE(Exists("BACK.SAG"));
}

TEST_F(ConvertTest, BadInputGivesTheProgramsMessagesAndNoFile) {
  Write("bad.sag", Crlf({"DEFINE x", "  TEST 1+", "DEFINE y", "  z"}));
  EXPECT_FALSE(Convert("bad.sag", "bad.kbs"));
  // The faulty line by its number, then the line itself.
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0], At("bad.sag") + ":2: Input error: a value or a name is missing at the end");
  EXPECT_EQ(messages_[1], "      TEST 1+");
  EXPECT_FALSE(Exists("bad.kbs"));

  EXPECT_FALSE(Convert("missing.sag", "x.kbs"));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], At("missing.sag") + ": File not found: MISSING.SAG");

  Write("junk.kbs", "not a knowledge base");
  EXPECT_FALSE(Convert("junk.kbs", "junk.sag"));  // read as a source: no item
  EXPECT_FALSE(Exists("junk.sag"));
}

TEST_F(ConvertTest, CheckListsEveryFaultyItem) {
  Write("bike.sag", Crlf({"DEFINE bike", "  WEIGHT 1.8", "  wheel", "QUESTION x", "  EXIT now",
                          "DEFINE good", "  wheel", "DISPLAY d", "HELP *?,3", "IF 1", "ELSE x",
                          "END IF"}));
  std::vector<std::string> messages;
  EXPECT_FALSE(CheckKnowledgeBaseSource(en_.h.program(), At("bike.sag"), messages));
  const std::string f = At("bike.sag");
  EXPECT_EQ(messages, (std::vector<std::string>{
                          f + ":2: Input error: WEIGHT needs a number from 0 to 1",
                          "      WEIGHT 1.8",
                          f + ":5: Input error: nothing may follow EXIT",
                          "      EXIT now",
                          f + ":9: Not a valid file name: *?",
                          "    HELP *?,3",
                      }));
  messages.clear();
  Write("good.sag", Crlf({"DEFINE good", "  wheel"}));
  EXPECT_TRUE(CheckKnowledgeBaseSource(en_.h.program(), At("good.sag"), messages));
  EXPECT_TRUE(messages.empty());
}

TEST_F(ConvertTest, SourcesAreUtf8UnlessAskedForCodePage437) {
  Write("caffe.sag", Crlf({"\xEF\xBB\xBF" "DISPLAY caffe", "TEXT caff\xC3\xA8 pi\xC3\xB9"}));
  ASSERT_TRUE(Convert("caffe.sag", "caffe.kbs"));
  ASSERT_TRUE(Convert("caffe.kbs", "utf8.sag"));
  EXPECT_EQ(Slurp(At("utf8.sag")), Crlf({"DISPLAY caffe", "TEXT caff\xC3\xA8 pi\xC3\xB9", ""}));
  ASSERT_TRUE(en_.Convert(At("caffe.kbs"), At("old.sag"), true));
  EXPECT_EQ(Slurp(At("old.sag")), Crlf({"DISPLAY caffe", "TEXT caff\x8A pi\x97", ""}));
  // Either reads back to the same compiled file.
  ASSERT_TRUE(Convert("old.sag", "old.kbs"));
  EXPECT_EQ(Slurp(At("old.kbs")), Slurp(At("caffe.kbs")));
  // Code page 437 bytes that happen to form UTF-8 ("├⌐" is the UTF-8 of
  // "é") still read back as code page 437.
  Write("box.sag", Crlf({"DISPLAY box", "TEXT \xE2\x94\x9C\xE2\x8C\x90"}));
  ASSERT_TRUE(Convert("box.sag", "box.kbs"));
  ASSERT_TRUE(en_.Convert(At("box.kbs"), At("box437.sag"), true));
  ASSERT_TRUE(Convert("box437.sag", "box437.kbs"));
  EXPECT_EQ(Slurp(At("box437.kbs")), Slurp(At("box.kbs")));
  // The house the screen shows for code 127 reads as that code.
  Write("house.sag", Crlf({"DISPLAY house", "TEXT \xE2\x8C\x82"}));
  Write("house437.sag", Crlf({"DISPLAY house", "TEXT \x7F"}));
  ASSERT_TRUE(Convert("house.sag", "house.kbs"));
  ASSERT_TRUE(Convert("house437.sag", "house437.kbs"));
  EXPECT_EQ(Slurp(At("house.kbs")), Slurp(At("house437.kbs")));
  // A character code page 437 has no form for is refused on its line.
  Write("euro.sag", Crlf({"DISPLAY price", "TEXT 5 \xE2\x82\xAC"}));
  EXPECT_FALSE(Convert("euro.sag", "euro.kbs"));
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_[0].substr(messages_[0].find(':', dir_.size())), ":2: " +
            MessageText(en_.h.program(), 298));
}

// A knowledge base written in the other language's keywords reads back to
// the same compiled file, though its lines grow or shrink with the words.
TEST_F(ConvertTest, EitherLanguageReadsBackTheSameCompiledFile) {
  Converter it(SAGRINO_BINARY_DIR "/it/SAGRINO");
  ASSERT_TRUE(it.loaded);
  const std::string text74(74, 'x');
  Write("wide.sag",
        Crlf({"DISPLAY a",  // "TEXT" becomes "TESTO": 79 columns become 80
              "TEXT " + text74, "  DESCRIPTION " + std::string(65, 'd'), "IF b>1",
              "  TEXT " + std::string(72, 'y'), "ELSE", "  EXIT", "END IF", "DEFINE b",
              "  " + std::string(32, 'o'), "OR NOT TEST a<2", "  LET c=3", "QUESTION c",
              "CHOICES one,two", "ASK ONE Which " + std::string(65, 'q')}));
  ASSERT_TRUE(Convert("wide.sag", "en.kbs")) << messages_.front();
  ASSERT_TRUE(it.Convert(At("en.kbs"), At("it.sag"))) << it.messages.front();
  EXPECT_NE(Slurp(At("it.sag")).find("TESTO " + text74 + "\r\n"), std::string::npos);
  ASSERT_TRUE(it.Convert(At("it.sag"), At("it.kbs"))) << it.messages.front();
  EXPECT_EQ(Slurp(At("it.kbs")), Slurp(At("en.kbs")));
  ASSERT_TRUE(Convert("it.kbs", "en.sag"));
  ASSERT_TRUE(Convert("en.sag", "again.kbs"));
  EXPECT_EQ(Slurp(At("again.kbs")), Slurp(At("en.kbs")));

  // What the other language cannot write is refused when it is loaded, with
  // the item named: an object line that is one of its keywords, a setting.
  const struct {
    const char* what;
    std::vector<std::string> lines;
  } foreign[] = {
      {"an object named like a keyword", {"DEFINE a", "  o"}},
      {"a setting of the other language", {"DEFINE a", "  TEST risposta>1"}},
  };
  for (const auto& c : foreign) {
    SCOPED_TRACE(c.what);
    Write("foreign.sag", Crlf(c.lines));
    ASSERT_TRUE(Convert("foreign.sag", "foreign.kbs"));
    EXPECT_FALSE(it.Convert(At("foreign.kbs"), At("foreign_it.sag")));
    EXPECT_FALSE(Exists("foreign_it.sag"));
    ASSERT_FALSE(it.messages.empty());
    const std::string shown = it.messages.back();
    EXPECT_NE(shown.find("DEFINISCI A"), std::string::npos) << shown;
  }
}

}  // namespace
}  // namespace sag
