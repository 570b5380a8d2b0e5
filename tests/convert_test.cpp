#include "kb/convert.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "harness.h"
#include "kb/objects.h"
#include "shell/messages.h"

namespace sag {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

class ConvertTest : public ::testing::Test {
 protected:
  ConvertTest() {
    char tmpl[] = "/tmp/sagrino-convert-XXXXXX";
    dir_ = mkdtemp(tmpl);
    Program& p = h_.program();
    p.platform.files.SetProgramPath(SAGRINO_BINARY_DIR "/SAGRINO");
    loaded_ = LoadMessageFile(p);
    BuildLookupStrings(p);
    p.kb.Allocate(p.kb.cap);
    ClearKnowledgeBase(p.kb, p.msg);
  }
  ~ConvertTest() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  bool Convert(const std::string& in, const std::string& out) {
    messages_.clear();
    return ConvertKnowledgeBase(h_.program(), in, out, messages_);
  }

  test::Harness h_;
  std::string dir_;
  bool loaded_ = false;
  std::vector<std::string> messages_;
};

TEST_F(ConvertTest, DemoRoundTripsThroughBothForms) {
  ASSERT_TRUE(loaded_) << "no SAGRINO.MSG in " SAGRINO_BINARY_DIR;
  const std::string kbs = dir_ + "/demo.kbs";
  ASSERT_TRUE(Convert(SAGRINO_SOURCE_DIR "/examples/DEMO.SAG", kbs)) << messages_.size();
  EXPECT_EQ(Slurp(kbs).substr(0, 8), std::string("\x4E\x61\xBC\x00" "1.02", 8));
  ASSERT_TRUE(Convert(kbs, dir_ + "/back.sag"));
  ASSERT_TRUE(Convert(dir_ + "/back.sag", dir_ + "/again.kbs"));
  EXPECT_EQ(Slurp(kbs), Slurp(dir_ + "/again.kbs"));
  // The names as given, not the upper-case names the program would make.
  EXPECT_EQ(access((dir_ + "/BACK.SAG").c_str(), F_OK), -1);
}

TEST_F(ConvertTest, BadInputGivesTheProgramsMessagesAndNoFile) {
  ASSERT_TRUE(loaded_);
  std::ofstream(dir_ + "/bad.sag", std::ios::binary) << "DEFINE x\r\n  TEST 1+\r\n";
  EXPECT_FALSE(Convert(dir_ + "/bad.sag", dir_ + "/bad.kbs"));
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0].rfind("Line 2 : ", 0), 0u) << messages_[0];
  EXPECT_EQ(messages_[1], "Line 2 : Errors found: 1. The knowledge base has been cleared.");
  EXPECT_EQ(access((dir_ + "/bad.kbs").c_str(), F_OK), -1);

  EXPECT_FALSE(Convert(dir_ + "/missing.sag", dir_ + "/x.kbs"));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "File not found: MISSING.SAG");

  std::ofstream(dir_ + "/junk.kbs", std::ios::binary) << "not a knowledge base";
  EXPECT_FALSE(Convert(dir_ + "/junk.kbs", dir_ + "/junk.sag"));
  EXPECT_EQ(access((dir_ + "/junk.sag").c_str(), F_OK), -1);
}

}  // namespace
}  // namespace sag
