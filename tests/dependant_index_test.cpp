// The index of dependants forward chaining walks: after every way the items
// or the names change, it must answer exactly what scanning every
// definition with ItemRefersToObject answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/item_store.h"
#include "english_tables.h"
#include "harness.h"
#include "kb/compiled_file.h"
#include "kb/items.h"
#include "kb/objects.h"
#include "kb/source_file.h"
#include "kb/tables.h"
#include "app/program.h"

namespace sag {
namespace {

using Lines = std::vector<std::string>;

std::string TempDir() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  const auto dir = std::filesystem::temp_directory_path() /
                   (std::string("sag_index_") + info->test_suite_name() + "_" + info->name());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

class DependantIndexTest : public testing::Test {
 protected:
  DependantIndexTest() : dir_(TempDir()), h_(dir_), p(h_.program()) {
    p.kb.Allocate(CapacitiesForModel(1));
    LoadEnglishTables(p);
    ClearKnowledgeBase(p);
  }
  ~DependantIndexTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  bool Store(const Lines& lines) {
    auto& buffer = p.kb.item_lines;
    std::fill(buffer.begin(), buffer.end(), std::string());
    for (size_t i = 0; i < lines.size(); ++i) buffer[i + 1] = lines[i];
    buffer[0] = lines.empty() ? "" : lines[0];
    p.shell.pending_error = 0;
    int error_line = 0;
    return CheckAndStoreItem(p, error_line);
  }

  int Obj(const std::string& name) { return FindObject(p.kb, name); }

  // The dependants of `name` as the index walks them.
  std::vector<std::string> Dependants(const std::string& name) {
    std::vector<std::string> out;
    const int o = Obj(name);
    for (int q = NextDependant(p.kb, o, 0); q != 0; q = NextDependant(p.kb, o, q))
      out.push_back(StoredName(p.kb, q));
    return out;
  }

  // Every object's walk against the scan, records 0 and one past the count
  // included.
  void ExpectExact(const std::string& when) {
    SCOPED_TRACE(when);
    Kb& kb = p.kb;
    for (int o = 0; o <= kb.object_count + 1; ++o) {
      std::vector<int> want, got;
      for (int q = 1; q <= kb.object_count; ++q)
        if (ItemRefersToObject(kb, o, q) != 0) want.push_back(q);
      for (int q = NextDependant(kb, o, 0); q != 0; q = NextDependant(kb, o, q)) {
        got.push_back(q);
        if (got.size() > want.size() + 1) break;  // a walk that does not end
      }
      EXPECT_EQ(got, want) << "dependants of record " << o << " " << StoredName(kb, o);
      // The same walk with another object's walk started at every step, as
      // forward chaining nests them.
      got.clear();
      for (int q = NextDependant(kb, o, 0); q != 0; q = NextDependant(kb, o, q)) {
        got.push_back(q);
        if (got.size() > want.size() + 1) break;
        NextDependant(kb, q, 0);
        NextDependant(kb, o + 1, q);
      }
      EXPECT_EQ(got, want) << "nested walks, dependants of record " << o;
    }
  }

  void WriteFile(const std::string& name, const Lines& lines) {
    std::ofstream out(dir_ + "/" + name, std::ios::binary);
    for (const std::string& l : lines) out << l << "\r\n";
  }

  std::string dir_;
  test::Harness h_;
  Program& p;
};

// A knowledge base whose definitions name their objects in every way that
// counts, and in ways that do not: a name inside a longer name, a name in a
// string, a question or value text item.
const std::vector<Lines> kItems = {
    {"DEFINE a", "b", "NOT c"},
    {"DEFINE d", "TEST b>1", "OR a"},
    {"DEFINE e", "SELECT MAXIMUM a", "d", "b"},
    {"DEFINE f", "VALUE b+c"},
    {"DEFINE g", "TEST ab>1", "OR TEST c='b"},
    {"DEFINE h", "IF c>0", "VALUE 1", "ELSE", "VALUE b", "END IF"},
    {"QUESTION b", "ASK ONE Is it b?"},
    {"DISPLAY c", "TEXT c is ^? and a is ^a"},
    {"DEFINE k", "LET a=c+1", "VALUE d"},
    {"DEFINE b", "TEST c>0"},  // no new object, nothing removed
};

TEST_F(DependantIndexTest, ExactAfterEveryStoreReplacementAndDelete) {
  for (const Lines& item : kItems) {
    ASSERT_TRUE(Store(item)) << item[0];
    ExpectExact("after storing " + item[0]);
  }
  EXPECT_EQ(Dependants("b"), (std::vector<std::string>{"a", "d", "e", "f", "h"}));
  EXPECT_EQ(Dependants("c"), (std::vector<std::string>{"a", "b", "f", "g", "h", "k"}));
  EXPECT_EQ(Dependants("ab"), (std::vector<std::string>{"g"}));

  ASSERT_TRUE(Store({"DEFINE d", "c"}));  // a replacement that no longer names b or a
  ExpectExact("after replacing d");
  EXPECT_EQ(Dependants("b"), (std::vector<std::string>{"a", "e", "f", "h"}));

  ASSERT_TRUE(DeleteItem(p, p.kb.objects[static_cast<size_t>(Obj("a"))].definition));
  ExpectExact("after deleting a's definition");
  EXPECT_EQ(Dependants("b"), (std::vector<std::string>{"e", "f", "h"}));

  EXPECT_FALSE(Store({"DEFINE e", "x", "TEST y> 1"}));  // does not compile
  ExpectExact("after a failing replacement");
  EXPECT_EQ(Dependants("b"), (std::vector<std::string>{"e", "f", "h"}));
}

TEST_F(DependantIndexTest, ExactWhenAFreedRecordTakesANewName) {
  ASSERT_TRUE(Store({"DEFINE a", "old_name"}));
  ASSERT_TRUE(Store({"DEFINE z", "TEST a>0"}));
  EXPECT_EQ(Dependants("old_name"), (std::vector<std::string>{"a"}));
  const int freed = Obj("old_name");
  ASSERT_TRUE(Store({"DEFINE a", "TEST z>0"}));  // old_name has no reference left
  ASSERT_TRUE(Store({"DEFINE n", "new_name"}));
  ASSERT_EQ(Obj("n"), freed);  // the record was used again
  ASSERT_TRUE(Store({"DEFINE m", "TEST n>0"}));
  ExpectExact("after the record was used again");
  EXPECT_EQ(Dependants("new_name"), (std::vector<std::string>{"n"}));
  EXPECT_EQ(Dependants("n"), (std::vector<std::string>{"m"}));
}

TEST_F(DependantIndexTest, ExactAfterLoadingACompiledFileAndReadingASource) {
  for (const Lines& item : kItems) ASSERT_TRUE(Store(item)) << item[0];
  WriteKnowledgeBaseFile(p, "T.KBS");
  ASSERT_EQ(p.shell.pending_error, 0);

  // A different knowledge base first, so that a stale index would show.
  ClearKnowledgeBase(p);
  ASSERT_TRUE(Store({"DEFINE b", "a"}));
  EXPECT_EQ(Dependants("a"), (std::vector<std::string>{"b"}));
  LoadKnowledgeBase(p, "T.KBS");
  ASSERT_EQ(p.shell.pending_error, 0);
  ExpectExact("after loading the compiled file");
  EXPECT_EQ(Dependants("a"), (std::vector<std::string>{"d", "e"}));

  WriteFile("T.SAG", {"DEFINE x", "  y", "OR TEST w>2", "", "DEFINE y", "  w"});
  ReadNewSourceFile(p, "T.SAG");
  ASSERT_FALSE(p.kb.source_file.empty());
  ExpectExact("after reading a source");
  EXPECT_EQ(Dependants("w"), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(Dependants("a"), (std::vector<std::string>{}));

  // A failed load empties the knowledge base, and the index with it.
  WriteFile("BAD.KBS", {"not a knowledge base"});
  LoadKnowledgeBase(p, "BAD.KBS");
  EXPECT_NE(p.shell.pending_error, 0);
  ExpectExact("after a failed load");
}

}  // namespace
}  // namespace sag
