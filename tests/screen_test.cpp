#include <gtest/gtest.h>

#include "harness.h"
#include "ui/screen.h"

namespace sag {
namespace {

TEST(ValidFileName, Cases) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {{"C:\\DATA\\KB.KBS", true}, {"Z:KB", true},   {"KB.", true},     {"KB", true},
               {"A.B.C", false},           {".KB", false},   {"C:\\", false},   {"DIR.X\\KB", false},
               {"A\\\\B", false},          {"AB:C", false},  {"K*B", false},    {"", false},
               {"A B", false},             {"A+B", false},   {"1:X", false},    {"C:", false},
               {"C:.KB", false},           {"\\.KB", false}, {"A\"B", false}};
  for (const Case& c : cases) EXPECT_EQ(ValidFileName(c.name), c.valid) << c.name;
  EXPECT_FALSE(ValidFileName(std::string(65, 'A')));
  EXPECT_TRUE(ValidFileName(std::string(64, 'A')));
}

TEST(ScreenHelpers, LastNonEmptyAndReplaceChar) {
  std::vector<std::string> lines = {"spare", "a", "", "b", "", ""};
  EXPECT_EQ(LastNonEmpty(lines, 5), 3);
  EXPECT_EQ(LastNonEmpty({"x", "", ""}, 2), 0);
  std::string t = "a_b_c";
  ReplaceChar(t, "_", " ");
  EXPECT_EQ(t, "a b c");
  ReplaceChar(t, "", "x");
  ReplaceChar(t, " ", "");
  EXPECT_EQ(t, "a b c");
  EXPECT_EQ(IntegerText(12), " 12 ");
  EXPECT_EQ(IntegerText(-3), "-3 ");
}

}  // namespace
}  // namespace sag
