#include "help/help_source.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "english_tables.h"
#include "harness.h"
#include "kb/objects.h"
#include "kb/source_file.h"
#include "kb/tables.h"

namespace sag {
namespace {

int U8(const std::string& b, size_t pos) {
  return static_cast<uint8_t>(b[pos - 1]);
}
int S16(const std::string& b, size_t pos) {
  return static_cast<int16_t>(U8(b, pos) | (U8(b, pos + 1) << 8));
}
int32_t S32(const std::string& b, size_t pos) {
  return static_cast<int32_t>(static_cast<uint32_t>(U8(b, pos)) | (U8(b, pos + 1) << 8) |
                              (U8(b, pos + 2) << 16) |
                              (static_cast<uint32_t>(U8(b, pos + 3)) << 24));
}

std::string Compile(const std::string& source) {
  std::string file;
  std::vector<std::string> errors;
  EXPECT_TRUE(CompileHelpSource(source, file, errors)) << (errors.empty() ? "" : errors[0]);
  return file;
}

const char* const kTwoPages =
    "# two pages\n"
    "@page first\n"
    "@topic 1\n"
    "@topic 3\n"
    "@name Start\n"
    "@bookmark Shift-F2\n"
    "Über [[next|second]] page\n"
    "@@at sign\n"
    "\n"
    "@page second\n"
    "@name next page\n"
    "Back to [[first]]\n"
    "\n"
    "\n";

TEST(HelpSourceCompile, LaysOutHeaderTablesAndPages) {
  const std::string f = Compile(kTwoPages);
  ASSERT_GE(f.size(), 26u);
  EXPECT_EQ(f.substr(0, 4), std::string("\x08\x06\x04\x02", 4));
  const int n = S16(f, 9), m = S16(f, 15), k = S16(f, 21);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(k, 12);  // Shift-F2 is entry 12
  const int32_t topics = S32(f, 11), names = S32(f, 17), marks = S32(f, 23);
  const int32_t first = S32(f, topics);
  // Topic 2 names no page: it opens the first one.
  EXPECT_EQ(S32(f, topics + 4), first);
  EXPECT_EQ(S32(f, topics + 8), first);
  EXPECT_EQ(f.substr(names - 1, 32), "Start" + std::string(27, ' '));
  EXPECT_EQ(S32(f, names + 32), first);
  const int32_t second = S32(f, names + 36 + 32);
  EXPECT_EQ(f.substr(names + 35, 9), "next page");
  for (int b = 1; b <= 12; ++b) EXPECT_EQ(S32(f, marks + 4 * (b - 1)), b == 12 ? first : 0) << b;

  // First page: one link on line 1, column 6 (after "Über "), 4 characters.
  EXPECT_EQ(S16(f, first), -2);
  EXPECT_EQ(S16(f, first + 4), 1);
  const int t = S16(f, first + 6);
  EXPECT_EQ(U8(f, first + 8), 1);
  EXPECT_EQ(U8(f, first + 9), 6);
  EXPECT_EQ(U8(f, first + 10), 4);
  EXPECT_EQ(S32(f, first + 11), second);
  // Code page 437 text, CR LF between lines, one byte the viewer drops;
  // the blank line at the end of the page is gone.
  EXPECT_EQ(f.substr(first + 15 - 1, t),
            "\x9A"
            "ber next page\r\n@at sign\n");
  EXPECT_EQ(second, first + 15 + t);
  EXPECT_EQ(S16(f, second + 4), 1);
  EXPECT_EQ(U8(f, second + 9), 9);
  EXPECT_EQ(U8(f, second + 10), 5);
  EXPECT_EQ(S32(f, second + 11), first);
  EXPECT_EQ(f.size(), static_cast<size_t>(second + 15 + S16(f, second + 6) - 1));
}

TEST(HelpSourceCompile, ReportsWhatCannotBeShown) {
  const std::string row80(80, 'x');
  std::string many_lines = "@page a\n";
  for (int i = 0; i < 23; ++i) many_lines += "line\n";
  std::string many_links = "@page a\n";
  for (int i = 0; i < 201; ++i) many_links += i % 20 == 19 ? "[[a]]\n" : "[[a]] ";
  const struct Case {
    std::string source;
    std::string error;
  } cases[] = {
      {"", "no page"},
      {"text first\n@page a\n", "line 1: text before the first page"},
      {"@topic 1\n", "line 1: @topic before the first page"},
      {"@page a\n@page a\n", "line 2: the label a is used twice"},
      {"@page a b\n", "a page needs a label"},
      {"@page a\n@topic 0\n", "a topic number is 1 to 32767"},
      {"@page a\n@topic 32768\n", "a topic number is 1 to 32767"},
      {"@page a\n@topic 2x\n", "a topic number is 1 to 32767"},
      {"@page a\n@topic 2\n@page b\n@topic 2\n", "line 4: topic 2 is given twice"},
      {"@page a\n@name Help\n@page b\n@name HELP\n", "the topic name HELP is given twice"},
      {"@page a\n@name " + std::string(33, 'n') + "\n", "at most 32 characters"},
      {"@page a\n@bookmark F11\n", "a bookmark is F1..F10"},
      {"@page a\n@bookmark Shift-F3\n@bookmark shift-f3\n", "given twice"},
      {"@page a\n@index\n", "unknown directive @index"},
      {"@page a\n" + row80 + "x\n", "at most 80 characters"},
      {"@page a\n[[x|a]]" + row80 + "\n", "at most 80 characters"},
      {many_lines, "more than 22 lines"},
      {many_links, "more than 200 links"},
      {"@page a\nsee [[b\n", "a link without ]]"},
      {"@page a\nsee [[|a]]\n", "a link needs a text"},
      {"@page a\nsee [[text|]]\n", "a link needs the label"},
      {"@page a\nsee [[text|b]]\n", "links to b, which is no page"},
      {"@page a\nsnow \xE2\x98\x83\n", "a character the screen cannot show"},
      {"@page a\ntab\there\n", "a character the screen cannot show"},
      // Pages nothing leads to: the dump, which follows the tables and the
      // links, would lose them.
      {"@page a\ntext\n", "line 1: nothing leads to page a"},
      {"@page a\n@topic 1\n[[b]]\n@page b\n@page c\n[[a]]\n", "line 5: nothing leads to page c"},
  };
  for (const Case& c : cases) {
    std::string file;
    std::vector<std::string> errors;
    EXPECT_FALSE(CompileHelpSource(c.source, file, errors)) << c.source;
    ASSERT_FALSE(errors.empty()) << c.source;
    EXPECT_NE(errors[0].find(c.error), std::string::npos) << c.source << "\n" << errors[0];
  }
  // Exactly at the limits is fine.
  std::string file;
  std::vector<std::string> errors;
  std::string full = "@page a\n@topic 1\n";
  for (int i = 0; i < 22; ++i) full += row80 + "\n";
  EXPECT_TRUE(CompileHelpSource(full, file, errors));
  // A topic number without a page of its own opens the first page.
  EXPECT_TRUE(CompileHelpSource("@page a\n@page b\n@topic 2\n", file, errors));
}

TEST(HelpSourceDump, RoundTripsToTheSameBytes) {
  const std::string f = Compile(kTwoPages);
  std::string source, error;
  ASSERT_TRUE(DumpHelpFile(f, source, error)) << error;
  EXPECT_EQ(Compile(source), f) << source;
  EXPECT_NE(source.find("[[next|page2]]"), std::string::npos) << source;
  EXPECT_NE(source.find("@@at sign"), std::string::npos) << source;
  EXPECT_NE(source.find("\xC3\x9C"
                        "ber"),
            std::string::npos)
      << source;  // Ü back in UTF-8
}

// Link texts the compiler takes must come back from the dump (found by
// fuzzing: a "]" alone, "[[" inside the text, "[" right after a link).
TEST(HelpSourceDump, OddLinkTextsRoundTrip) {
  for (const char* source : {"@page n\n[[]|n]]\n@name e\n", "@page n\n@topic 1\nx[[a[[b|n]]\n",
                             "@page n\n@topic 1\n[[[a|n]]][[b]|n]][\n"}) {
    const std::string f = Compile(source);
    std::string dumped, error;
    ASSERT_TRUE(DumpHelpFile(f, dumped, error)) << source << ": " << error;
    EXPECT_EQ(Compile(dumped), f) << source << "\n" << dumped;
  }
}

TEST(HelpSourceDump, TheProgramsHelpFileRoundTrips) {
  std::ifstream in(SAGRINO_SOURCE_DIR "/help/english.txt", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string f = Compile(s.str());
  std::string source, error;
  ASSERT_TRUE(DumpHelpFile(f, source, error)) << error;
  EXPECT_EQ(Compile(source), f);
}

// The program asks the help file for topics by number and name, and the
// Italian file must answer every request the English one answers, on the
// page that says the same. The dump names pages by their order and lists
// every numbered topic, so its directive lines are what the viewer sees.
TEST(HelpSourceDump, TheItalianHelpFileOpensTheSamePagesAsTheEnglishOne) {
  const auto directives = [](const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_FALSE(s.str().empty()) << path;
    std::string file, source, error;
    std::vector<std::string> errors;
    EXPECT_TRUE(CompileHelpSource(s.str(), file, errors))
        << path << ": " << (errors.empty() ? "" : errors[0]);
    EXPECT_TRUE(DumpHelpFile(file, source, error)) << path << ": " << error;
    std::vector<std::string> lines;
    std::istringstream dump(source);
    for (std::string line; std::getline(dump, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      for (const char* d : {"@page ", "@topic ", "@name ", "@bookmark "}) {
        if (line.rfind(d, 0) == 0) lines.push_back(line);
      }
    }
    return lines;
  };
  const std::vector<std::string> english = directives(SAGRINO_SOURCE_DIR "/help/english.txt");
  const std::vector<std::string> italian = directives(SAGRINO_SOURCE_DIR "/help/italian.txt");
  ASSERT_GT(english.size(), 40u);
  EXPECT_EQ(italian, english);
}

// What the compiler refuses in a source, the dump refuses in a file, so
// that every dump compiles (found by fuzzing).
TEST(HelpSourceDump, WhatNoSourceCanSayIsRefused) {
  const std::string f = Compile("@page a\n@topic 1\n@name AAAA\n@name BBBB\nxx Zy[[link|a]]\n");
  const struct Case {
    const char* find;
    std::string put;
    const char* error;
  } cases[] = {
      {"BBBB", "AAAA", "the topic name AAAA is given twice"},
      {"BBBB", "aaaa", "the topic name aaaa is given twice"},
      {"BBBB", std::string("BB\x07") + "B", "named topic 2 cannot be written"},
      {"BBBB", "    ", "named topic 2 cannot be written"},
      {"Zy", "\x7fy", "cannot be written"},
      {"Zy", "Z[", "cannot be written"},
  };
  for (const Case& c : cases) {
    std::string bad = f;
    bad.replace(bad.find(c.find), c.put.size(), c.put);
    std::string source, error;
    EXPECT_FALSE(DumpHelpFile(bad, source, error)) << c.put << "\n" << source;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.put << ": " << error;
  }
}

TEST(HelpSourceDump, DamagedFilesAreRefusedAtEveryCut) {
  const std::string f = Compile(kTwoPages);
  for (size_t cut = 0; cut < f.size(); ++cut) {
    std::string source, error;
    EXPECT_FALSE(DumpHelpFile(f.substr(0, cut), source, error)) << cut;
    EXPECT_FALSE(error.empty()) << cut;
  }
  const struct Case {
    size_t at;
    std::string bytes;
    std::string error;
  } cases[] = {
      {0, "\x08\x06\x04\x03", "not a help file"},
      {20, std::string("\x15\x00", 2), "a table count out of range"},
      {10, std::string("\xFF\xFF\x00\x00", 4), "runs past the end"},
  };
  for (const Case& c : cases) {
    std::string bad = f;
    bad.replace(c.at, c.bytes.size(), c.bytes);
    std::string source, error;
    EXPECT_FALSE(DumpHelpFile(bad, source, error)) << c.error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // A header whose tables are all empty: its dump could hold no page, and
  // a source without a page does not compile (found by fuzzing).
  {
    const std::string empty(
        "\x08\x06\x04\x02\x00\x00\x44\x00\x00\x00\xb0\x00\x1b\x00"
        "\x00\x00\x04\x00\xdb\x02\x00\x00\x04\x03\x63\x6b",
        26);
    std::string source, error;
    EXPECT_FALSE(DumpHelpFile(empty, source, error));
    EXPECT_EQ(error, "no topic, name or bookmark opens a page");
  }
  // A link to a position that holds no page.
  std::string bad = f;
  const int32_t first = S32(f, S32(f, 11));
  bad[first + 10] = 0x7F;
  std::string source, error;
  EXPECT_FALSE(DumpHelpFile(bad, source, error));
  EXPECT_NE(error.find("no page at position"), std::string::npos) << error;
}

// The examples of the English help are what users copy first, so each whole
// item shown there (a header line indented by two blanks and its body lines
// indented further) must read from a source file without a message. A side
// note written beside an object line would read as part of the name, so
// names with blanks are refused too.
TEST(HelpSourceExamples, EveryItemOfTheEnglishHelpReadsWithoutMessages) {
  std::ifstream in(SAGRINO_SOURCE_DIR "/help/english.txt", std::ios::binary);
  ASSERT_TRUE(in) << "help/english.txt";
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  lines.emplace_back();
  std::string source;
  int items = 0;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    bool header = false;
    for (const char* k : {"  DEFINE ", "  QUESTION ", "  DISPLAY ", "  EXPLANATION "}) {
      header = header || lines[i].rfind(k, 0) == 0;
    }
    if (!header || lines[i + 1].rfind("    ", 0) != 0) continue;
    ++items;
    source += lines[i].substr(2) + "\r\n";
    while (lines[i + 1].rfind("    ", 0) == 0) source += lines[++i].substr(2) + "\r\n";
  }
  ASSERT_GE(items, 8);

  const test::ScratchDir dir("helpkb");
  test::WriteFile(dir.path() + "/EXAMPLES.SAG", source);
  {
    const auto kb_program = test::NewKbProgram(dir.path());
    test::Harness& h = *kb_program;
    Program& p = h.program();
    test::SetMessage(p, 101, "Line");
    p.shell.pending_error = 0;
    ASSERT_TRUE(h.Run([&] { ReadNewSourceFile(p, "examples.sag"); }));
    std::string listed;
    for (int r = 2; r <= 23; ++r) {
      if (h.Row(r).rfind("Line", 0) == 0) listed += h.Row(r) + "\n";
    }
    EXPECT_EQ(listed, "") << source;
    EXPECT_GT(p.kb.cell_count, 0);
    for (int o = 1; o <= p.kb.object_count; ++o) {
      EXPECT_EQ(StoredName(p.kb, o).find(' '), std::string::npos) << StoredName(p.kb, o);
    }
  }
}

}  // namespace
}  // namespace sag
