/*
 * Checks the in-memory tables of a knowledge base: object records with a sorted name index, text
 * slots, and the cells that make up items. A test builds a Harness, changes its Program through
 * calls such as ReferenceObject, AllocateText or AddItem, and then compares return values with
 * table contents. Records, cells and index positions count from 1 and 0 stands for none, so many
 * expected numbers depend on the order in which a test creates things. A full table is reported
 * through p.shell.pending_error. ExpectIndexSound holds the index rule that the object tests
 * share, and the KbItems fixture supplies keyword texts for the tests that render lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "harness.h"
#include "kb/items.h"
#include "kb/objects.h"
#include "kb/tables.h"
#include "ui/message_tables.h"

namespace sag {
namespace {

using test::Harness;
using namespace std::string_literals;

// Capacities small enough to fill in a test.
Capacities Small(int objects, int texts) {
  Capacities c;
  c.objects = objects;
  c.texts = texts;
  c.cells = 20;
  // LoadItemLinesFailsOnItemsThatDoNotFit depends on this 4: a header with three body cells fits,
  // a header with four does not.
  c.item_lines = 4;
  return c;
}

// Walks name_index, so names come out in index order, not record order. With records bravo, delta,
// alpha and the index 3, 1, 2 the result is "alpha,bravo,delta,"; an empty table gives "".
std::string IndexNames(const Kb& kb) {
  std::string s;
  for (int i = 1; i <= kb.object_count; ++i) s += StoredName(kb, kb.name_index[i]) + ",";
  return s;
}

// The index must hold records 1..count once each, in byte order of the
// 32-byte fields.
void ExpectIndexSound(const Kb& kb) {
  // Sorting a copy of the index turns the "once each" rule into a comparison with 1, 2, 3 and so
  // on. An index of 1, 1, 3 fails at i = 2, where record 2 is missing.
  std::vector<int> seen;
  for (int i = 1; i <= kb.object_count; ++i) seen.push_back(kb.name_index[i]);
  std::sort(seen.begin(), seen.end());
  for (int i = 1; i <= kb.object_count; ++i) EXPECT_EQ(seen[i - 1], i) << IndexNames(kb);
  for (int i = 2; i <= kb.object_count; ++i) {
    // Less-or-equal, because two records may carry the same name, as in the test that creates "m"
    // twice.
    EXPECT_LE(std::memcmp(kb.objects[kb.name_index[i - 1]].name.data(),
                          kb.objects[kb.name_index[i]].name.data(), kNameWidth),
              0)
        << IndexNames(kb);
  }
  // Position 0 is outside the list and must stay 0; an insertion that shifts entries one place too
  // far would show here.
  EXPECT_EQ(kb.name_index[0], 0);
}

// Appends an item: the header cell, the body cells, an end cell; links the
// header's object. Returns the first cell.
int AddItem(Kb& kb, int kind, int object, std::initializer_list<CodeCell> body) {
  // Cells count from 1, so the first item starts at cell 1. A body of two cells takes header 1,
  // body 2 and 3 and end 4, and the next item starts at 5. There is no capacity check: the caller
  // must leave room for the body plus two cells.
  const int first = kb.cell_count + 1;
  kb.cells[first] = CodeCell{0, static_cast<int16_t>(kind), static_cast<int16_t>(object)};
  int c = first;
  for (const CodeCell& cell : body) kb.cells[++c] = cell;
  kb.cells[++c] = CodeCell{0, END, 0};
  kb.cell_count = c;
  // Kinds 1 to 3 share one link, so adding a second item of those kinds to the same object
  // redirects the link to the newer one. The older cells stay in the table.
  SetItemLink(kb.objects[object], kind, first);
  return first;
}

// The casts let tests pass int record and slot numbers, which braces would otherwise refuse to
// narrow. Values must fit 16 bits, as 30000 and -200 do.
CodeCell Cell(int indent, int code, int operand) {
  return CodeCell{static_cast<int16_t>(indent), static_cast<int16_t>(code),
                  static_cast<int16_t>(operand)};
}

std::string ObjectRef(int record) {
  // The record number follows the "(" with its low byte first: record 2 gives 28 02 00 in hex,
  // record 300 gives 28 2c 01. The brace list keeps a zero byte as a character, so the length is 3
  // in either case.
  return std::string{'(', static_cast<char>(record & 0xff), static_cast<char>(record >> 8)};
}

TEST(KeywordCodes, OperandClassOfEveryCode) {
  using C = OperandClass;
  struct Row {
    int first, last;
    OperandClass cls;
  } rows[] = {
      {-1, -1, C::kNotStored}, {0, 0, C::kObject},       {1, 6, C::kHeader},
      {7, 10, C::kExpression}, {11, 22, C::kObject},     {23, 30, C::kExpression},
      {31, 40, C::kFreeText},  {41, 43, C::kNone},       {44, 45, C::kObject},
      {46, 46, C::kNone},      {47, 47, C::kAssignment}, {48, 50, C::kNone},
      {51, 53, C::kFreeText},  {54, 55, C::kNone},       {56, 56, C::kEnd},
  };
  // Starts at the first row's code and moves to the code after each row, so a gap or an overlap
  // between rows stops the test. The final 57 shows that the rows run through code 56.
  int next = -1;
  for (const Row& r : rows) {
    ASSERT_EQ(r.first, next);
    for (int code = r.first; code <= r.last; ++code) {
      EXPECT_EQ(OperandClassOf(code), r.cls) << code;
    }
    next = r.last + 1;
  }
  EXPECT_EQ(next, 57);
  EXPECT_TRUE(OperandIsExpression(ASSIGN));
  EXPECT_TRUE(OperandIsObject(SELECTION));
  EXPECT_FALSE(OperandIsObject(DESCRIPTION));
  // Codes that are stored in files: a few landmarks of the numbering.
  EXPECT_EQ(SELECT_FIRST_KNOWN, 20);
  EXPECT_EQ(KEYWORD_37, 37);
  EXPECT_EQ(HELP, 52);
  EXPECT_EQ(END, 56);
}

TEST(KbTables, ItemLinksByKind) {
  ObjectRecord o;
  // Writes 10, 20 and 30 through kinds 1, 2 and 3 into the same link, so the last write wins and
  // definition ends as 30. Reading through kind 2 therefore gives 30, not 20.
  for (int kind = 1; kind <= 6; ++kind) SetItemLink(o, kind, 10 * kind);
  EXPECT_EQ(o.definition, 30);  // kinds 1..3 share one link
  EXPECT_EQ(o.question, 40);
  EXPECT_EQ(o.value_text, 50);
  EXPECT_EQ(o.explanation, 60);
  EXPECT_EQ(ItemLink(o, 2), 30);
  EXPECT_EQ(ItemLink(o, 0), 0);
  // A kind outside 1 to 6 has no link: the write is dropped and the read gives 0. The check of
  // description shows that the 99 did not land in a neighbouring field.
  SetItemLink(o, 7, 99);
  EXPECT_EQ(ItemLink(o, 7), 0);
  EXPECT_EQ(o.description, 0);
}

TEST(KbObjects, LookupIgnoresCaseAndReadsOnly32Characters) {
  Harness h;
  Program& p = h.program();
  const std::string long_name = "abcdefghijklmnopqrstuvwxyz012345";  // 32
  const int a = ReferenceObject(p, "Engine Speed");
  const int b = ReferenceObject(p, long_name);
  EXPECT_EQ(FindObject(p.kb, "ENGINE SPEED"), a);
  EXPECT_EQ(FindObject(p.kb, "engine speed"), a);
  EXPECT_EQ(FindObject(p.kb, long_name + "6789abcd"), b);  // 40 characters
  // A leading part of a stored name is no match; the full 32-character field has to agree.
  EXPECT_EQ(FindObject(p.kb, "engine"), 0);
  EXPECT_EQ(FindObject(p.kb, ""), 0);
  EXPECT_EQ(FindObjectPosition(p.kb, "nothing"), 0);
  EXPECT_EQ(StoredName(p.kb, a), "engine speed");
  EXPECT_EQ(ObjectName(p.kb, a), "ENGINE SPEED");
  EXPECT_EQ(ObjectName(p.kb, 0), "");
  EXPECT_EQ(ObjectName(p.kb, 5000), "");
}

TEST(KbNames, NormaliseNameDropsEveryBlankAndClearsThePendingError) {
  Harness h;
  Program& p = h.program();
  p.shell.pending_error = 25;
  // Four blanks go: two in front, one inside "my kb" and one at the end. Letters come back in
  // upper case, unlike object names, which are stored in lower case.
  EXPECT_EQ(NormaliseName(p, "  c:\\my kb\\Motor.kbs "), "C:\\MYKB\\MOTOR.KBS");
  EXPECT_EQ(p.shell.pending_error, 0);
  EXPECT_EQ(NormaliseName(p, "   "), "");
}

TEST(KbObjects, OnlyAsciiLettersChangeCase) {
  Harness h;
  Program& p = h.program();
  // The underscore is needed to end the hex escape: a 1 directly after \x90 would be read as part
  // of the same escape.
  const int r = ReferenceObject(p, "CAFF\x90_1");  // \x90 is an upper-case E acute
  EXPECT_EQ(StoredName(p.kb, r), "caff\x90_1");
  EXPECT_EQ(ObjectName(p.kb, r), "CAFF\x90_1");
  EXPECT_EQ(FindObject(p.kb, "caff\x82_1"), 0);  // the lower-case e acute is another name
}

TEST(KbObjects, FirstObjectOfAnEmptyKnowledgeBase) {
  Harness h;
  Program& p = h.program();
  EXPECT_EQ(CreateObject(p, "Pump"), 1);
  EXPECT_EQ(p.kb.object_count, 1);
  EXPECT_EQ(p.kb.name_index[1], 1);
  EXPECT_EQ(FindObjectPosition(p.kb, "pump"), 1);
  // CreateObject leaves the count at 0; it is ReferenceObject that adds one, whether the name is
  // new or known. A record that was just created therefore still counts as free.
  EXPECT_EQ(p.kb.objects[1].references, 0);
  EXPECT_EQ(ReferenceObject(p, "PUMP"), 1);
  EXPECT_EQ(p.kb.objects[1].references, 1);
  EXPECT_EQ(ReferenceObject(p, "pump"), 1);
  EXPECT_EQ(p.kb.objects[1].references, 2);
  EXPECT_EQ(p.kb.object_count, 1);
  // The stored name is blank padded, the rest of the record zero.
  EXPECT_EQ(std::string(p.kb.objects[1].name.data(), kNameWidth), PadField("pump", kNameWidth));
  EXPECT_EQ(p.kb.objects[1].definition, 0);
}

TEST(KbObjects, NewNamesFindTheirPlaceInTheIndex) {
  // "bravo" and "delta" are stored; each case creates one more name.
  struct Case {
    const char* name;
    int record, position;
    const char* order;
  } cases[] = {
      {"alpha", 3, 1, "alpha,bravo,delta,"},
      {"charlie", 3, 2, "bravo,charlie,delta,"},
      {"echo", 3, 3, "bravo,delta,echo,"},
  };
  for (const Case& c : cases) {
    Harness h;
    Program& p = h.program();
    ReferenceObject(p, "bravo");
    ReferenceObject(p, "delta");
    // The new record is number 3 in all three cases, and just its index position differs. Record
    // numbers must not move when names are inserted, because cells and compiled code refer to
    // objects by them.
    EXPECT_EQ(CreateObject(p, c.name), c.record) << c.name;
    EXPECT_EQ(FindObjectPosition(p.kb, c.name), c.position) << c.name;
    EXPECT_EQ(IndexNames(p.kb), c.order);
    EXPECT_EQ(p.kb.object_count, 3);
    ExpectIndexSound(p.kb);
  }
}

TEST(KbObjects, FreeRecordIsReusedUnderItsNewName) {
  // Records 1..3 are "bravo", "delta", "foxtrot"; record 2 loses its last
  // reference and is taken for the new name, moving up or down the index.
  struct Case {
    const char* name;
    int position;
    const char* order;
  } cases[] = {
      {"alpha", 1, "alpha,bravo,foxtrot,"},
      {"echo", 2, "bravo,echo,foxtrot,"},
      {"golf", 3, "bravo,foxtrot,golf,"},
  };
  for (const Case& c : cases) {
    Harness h;
    Program& p = h.program();
    for (const char* n : {"bravo", "delta", "foxtrot"}) ReferenceObject(p, n);
    p.kb.objects[2].definition = 7;  // old links must not survive reuse
    // Each name was referenced once, so one release brings record 2 to zero and makes it
    // available.
    ReleaseObject(p.kb, 2);
    EXPECT_EQ(FindObject(p.kb, "delta"), 2);  // a free record is still found
    EXPECT_EQ(CreateObject(p, c.name), 2) << c.name;
    EXPECT_EQ(p.kb.object_count, 3);
    EXPECT_EQ(FindObject(p.kb, "delta"), 0);
    EXPECT_EQ(FindObjectPosition(p.kb, c.name), c.position);
    // For "alpha" the index goes from 1, 2, 3 to 2, 1, 3; for "echo" it stays as it was; for
    // "golf" it becomes 1, 3, 2.
    EXPECT_EQ(IndexNames(p.kb), c.order);
    EXPECT_EQ(p.kb.objects[2].definition, 0);
    EXPECT_EQ(p.kb.objects[2].references, 0);
    ExpectIndexSound(p.kb);
  }
}

TEST(KbObjects, ReleasedObjectIsRevivedByReference) {
  Harness h;
  Program& p = h.program();
  const int r = ReferenceObject(p, "valve");
  ReferenceObject(p, "other");
  ReleaseObject(p.kb, r);
  EXPECT_EQ(p.kb.objects[r].references, 0);
  ReleaseObject(p.kb, r);  // never below zero
  EXPECT_EQ(p.kb.objects[r].references, 0);
  EXPECT_EQ(ReferenceObject(p, "VALVE"), r);
  EXPECT_EQ(p.kb.objects[r].references, 1);
  EXPECT_EQ(p.kb.object_count, 2);
  ReleaseObject(p.kb, 0);  // "none" and stray records are ignored
  ReleaseObject(p.kb, 9999);
  EXPECT_EQ(p.kb.objects[0].references, 0);
}

TEST(KbObjects, ReusingOneOfTwoRecordsOfTheSameNameKeepsTheIndexSorted) {
  Harness h;
  Program& p = h.program();
  for (const char* n : {"b", "m", "x", "y"}) ReferenceObject(p, n);
  // CreateObject does not look for an existing name. Records 1 to 4 are still referenced, so a new
  // record is appended although "m" exists.
  ASSERT_EQ(CreateObject(p, "m"), 5);  // a second record named "m"
  // This reference goes to record 5, which leaves record 2 with its single one. The release below
  // then makes record 2 the one free record; had the reference gone to record 2, record 5 would be
  // the free one and be taken for "z".
  ReferenceObject(p, "m");
  ReleaseObject(p.kb, 2);
  // The search for the old name lands on record 5; record 2 must move.
  EXPECT_EQ(CreateObject(p, "z"), 2);
  EXPECT_EQ(IndexNames(p.kb), "b,m,x,y,z,");
  EXPECT_EQ(FindObject(p.kb, "z"), 2);
  ExpectIndexSound(p.kb);
}

TEST(KbObjects, FullObjectTableShowsMessage25) {
  Harness h;
  Program& p = h.program();
  // Room for two objects. Both get a reference, so "three" finds neither an unused record nor a
  // released one.
  p.kb.Allocate(Small(2, 10));
  EXPECT_EQ(ReferenceObject(p, "one"), 1);
  EXPECT_EQ(ReferenceObject(p, "two"), 2);
  EXPECT_EQ(p.shell.pending_error, 0);
  EXPECT_EQ(CreateObject(p, "three"), 0);
  EXPECT_EQ(p.shell.pending_error, 25);
  // Cleared so that the next check proves ReferenceObject reports the full table itself and does
  // not just pass on the earlier 25.
  p.shell.pending_error = 0;
  EXPECT_EQ(ReferenceObject(p, "three"), 0);
  EXPECT_EQ(p.shell.pending_error, 25);
  EXPECT_EQ(ReferenceObject(p, "two"), 2);  // known names still work
  EXPECT_EQ(p.kb.object_count, 2);
  ExpectIndexSound(p.kb);
}

TEST(KbObjects, ManyNamesStaySortedAndFindable) {
  Harness h;
  Program& p = h.program();
  std::vector<std::string> names;
  // 37 and 100 have no common factor, so the numbers 0 to 99 come up once each but scrambled: n0,
  // n37, n74, n11. Byte order also differs from numeric order, as "n10" sorts before "n2".
  for (int i = 0; i < 100; ++i) names.push_back("n" + std::to_string((i * 37) % 100));
  for (const std::string& n : names) ReferenceObject(p, n);
  ASSERT_EQ(p.kb.object_count, 100);
  ExpectIndexSound(p.kb);
  for (const std::string& n : names) EXPECT_NE(FindObject(p.kb, n), 0) << n;
  // Free every third record, then refill them with new names.
  for (int r = 3; r <= 100; r += 3) ReleaseObject(p.kb, r);
  // Expecting record r for each new name pins the choice of record: the lowest free one is taken
  // first, so "x3" gets record 3 and "x6" record 6.
  for (int r = 3; r <= 100; r += 3) EXPECT_EQ(ReferenceObject(p, "x" + std::to_string(r)), r);
  ExpectIndexSound(p.kb);
  for (int r = 3; r <= 100; r += 3) EXPECT_EQ(FindObject(p.kb, "x" + std::to_string(r)), r);
}

TEST(KbObjects, RandomReferencesAndReleasesKeepTheIndexSound) {
  // Reference and release at random over a small name space, so records are
  // freed, revived and reused under other names; after every step the index
  // is a sorted permutation and every referenced name is found.
  Harness h;
  Program& p = h.program();
  p.kb.Allocate(CapacitiesForModel(1));
  // The fixed seed makes a failing step repeatable with the same standard library. Another library
  // may map the same random numbers to different picks.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pick(0, 149);
  // The model to compare with: counts[n] is the number of references that "name" + n should hold.
  std::vector<int> counts(150, 0);
  for (int step = 0; step < 3000; ++step) {
    const int n = pick(random);
    const std::string name = "name" + std::to_string(n);
    // The count is tested first, so a release is tried just for a name that must exist. About half
    // of the steps on such a name release it; the others add a reference.
    if (counts[static_cast<size_t>(n)] > 0 && random() % 2) {
      ReleaseObject(p.kb, FindObject(p.kb, name));
      --counts[static_cast<size_t>(n)];
    } else if (ReferenceObject(p, name) != 0) {
      ++counts[static_cast<size_t>(n)];
    } else {
      // Reached for names without references: a name with a positive count still has its record
      // and is found even when the table is full.
      EXPECT_EQ(p.shell.pending_error, 25);  // the table is full
      p.shell.pending_error = 0;
    }
    ExpectIndexSound(p.kb);
    // Stops at the first step that breaks a rule, since later steps would fail on the same damage
    // and bury the step number.
    if (HasFailure()) FAIL() << "after step " << step;
  }
  for (int n = 0; n < 150; ++n) {
    // A name with no references may still be in its free record or may have been overwritten by
    // another name, so neither outcome is checked.
    if (counts[static_cast<size_t>(n)] == 0) continue;
    const int r = FindObject(p.kb, "name" + std::to_string(n));
    ASSERT_NE(r, 0) << n;
    EXPECT_EQ(p.kb.objects[static_cast<size_t>(r)].references, counts[static_cast<size_t>(n)]);
  }
}

TEST(KbTexts, StoreAndFetch) {
  Harness h;
  Kb& kb = h.program().kb;
  // A slot holds at most 80 characters; the last 5 of the 85 are cut off without an error.
  StoreText(kb, 3, std::string(85, 'x'));
  EXPECT_EQ(FetchText(kb, 3), std::string(80, 'x'));
  EXPECT_EQ(kb.Slot(3).length, 80);
  StoreText(kb, -5, "macro 5");
  EXPECT_EQ(FetchText(kb, -5), "macro 5");
  // The s suffix keeps all four bytes. As a plain C string the text would end at the first zero
  // byte and have length 1.
  const std::string code = "\x2a\x00\x01\x2f"s;  // compiled code holds zero bytes
  StoreText(kb, 4, code);
  EXPECT_EQ(FetchText(kb, 4), code);
  FreeText(kb, 3);
  EXPECT_EQ(kb.Slot(3).length, 0);
  EXPECT_EQ(FetchText(kb, 3), "");
  // Slots outside the pool are neither written nor read.
  StoreText(kb, -6, "no");
  StoreText(kb, kb.cap.texts + 1, "no");
  EXPECT_EQ(FetchText(kb, -6), "");
  EXPECT_EQ(FetchText(kb, kb.cap.texts + 1), "");
}

TEST(KbTexts, AllocateText) {
  const std::string code = "*\x01\x00/"s;
  // An expression needs two neighbouring slots, source first and compiled code after it; plain
  // text needs one. With 1, 2, 3, 4 and 6 in use, slot 5 is free but has no free neighbour, so the
  // expression takes 7 and 8 and the top becomes 8. With an empty source nothing is stored, even
  // if code is given.
  struct Case {
    const char* what;
    std::vector<int> used;  // slots filled beforehand
    std::string source, code;
    int slot, top;
  } cases[] = {
      {"empty source uses no slot", {}, "", "code", 0, 0},
      {"plain text takes the lowest free slot", {1, 2, 4}, "text", "", 3, 4},
      {"expression skips a lone free slot", {1, 2, 3, 4, 6}, "a > 1", code, 7, 8},
      {"expression into the last two slots", {1, 2, 3, 4, 5, 6, 7, 8}, "a", code, 9, 10},
      {"plain text into the last slot", {1, 2, 3, 4, 5, 6, 7, 8, 9}, "t", "", 10, 10},
  };
  for (const Case& c : cases) {
    Harness h;
    Program& p = h.program();
    p.kb.Allocate(Small(5, 10));
    for (int s : c.used) StoreText(p.kb, s, "used");
    // The used lists must be in ascending order, since back() is taken as the highest filled slot.
    if (!c.used.empty()) p.kb.top_text_slot = c.used.back();
    EXPECT_EQ(AllocateText(p, c.source, c.code), c.slot) << c.what;
    EXPECT_EQ(p.kb.top_text_slot, c.top) << c.what;
    EXPECT_EQ(p.shell.pending_error, 0) << c.what;
    if (c.slot != 0) {
      EXPECT_EQ(FetchText(p.kb, c.slot), c.source) << c.what;
      if (!c.code.empty()) {
        EXPECT_EQ(FetchText(p.kb, c.slot + 1), c.code) << c.what;
      }
    }
    // Goes over the whole pool to show that nothing besides the returned slot, and the one after
    // it when there is code, was filled.
    for (int s = 1; s <= 10; ++s) {
      const bool filled = std::count(c.used.begin(), c.used.end(), s) > 0 ||
                          (c.slot != 0 && (s == c.slot || (s == c.slot + 1 && !c.code.empty())));
      EXPECT_EQ(p.kb.Slot(s).length != 0, filled) << c.what << " slot " << s;
    }
  }
}

TEST(KbTexts, AllocateTextOnAFullPoolShowsMessage25) {
  // In the second case five slots are free, but each has used neighbours and slot 10 is the last,
  // so an expression finds no pair.
  struct Case {
    const char* what;
    std::vector<int> free;
    std::string code;
  } cases[] = {
      {"no slot free", {}, ""},
      {"no two adjacent slots free", {2, 4, 6, 8, 10}, "*\x01\x00/"s},
  };
  for (const Case& c : cases) {
    Harness h;
    Program& p = h.program();
    p.kb.Allocate(Small(5, 10));
    for (int s = 1; s <= 10; ++s) StoreText(p.kb, s, "used");
    for (int s : c.free) FreeText(p.kb, s);
    EXPECT_EQ(AllocateText(p, "x", c.code), 0) << c.what;
    EXPECT_EQ(p.shell.pending_error, 25) << c.what;
    // A failed allocation must not leave the source behind without its code.
    for (int s : c.free) EXPECT_EQ(p.kb.Slot(s).length, 0) << c.what;
  }
}

TEST(KbTexts, TopTextSlotOnlyGrows) {
  Harness h;
  Program& p = h.program();
  const int a = AllocateText(p, "one", "*\x01\x00/"s);
  const int b = AllocateText(p, "two", "");
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(p.kb.top_text_slot, 3);
  // FreeText empties one slot, so an expression needs two calls: one for the source and one for
  // the code after it.
  FreeText(p.kb, a);
  FreeText(p.kb, a + 1);
  FreeText(p.kb, b);
  // top_text_slot is a high-water mark: it stays at 3 with the pool empty, and reusing slot 1 does
  // not lower it either.
  EXPECT_EQ(p.kb.top_text_slot, 3);
  EXPECT_EQ(AllocateText(p, "again", ""), 1);  // freed slots are reused
  EXPECT_EQ(p.kb.top_text_slot, 3);
}

// Gives the item tests a program whose keyword texts are set, so that rendered lines can be
// compared in full. Codes missing from the list, such as KEYWORD_54, get no text here.
class KbItems : public ::testing::Test {
 protected:
  KbItems() : p(h.program()) {
    const struct {
      int code;
      const char* text;
    } keywords[] = {
        {LOGICAL, "DEFINE"},    {VALUE_DEFINITION, "VALUE DEFINE"},
        {QUESTION, "QUESTION"}, {AND_EXPRESSION, "AND"},
        {SHOW, "SHOW"},         {IF, "IF"},
        {TEXT, "TEXT"},         {FORGET_ALL, "FORGET ALL"},
        {FORGET, "FORGET"},     {ASSIGN, "LET"},
        {END_IF, "END IF"},     {END, "END"},
    };
    for (const auto& k : keywords) p.msg.Keyword(k.code) = PadField(k.text, kKeywordWidth);
  }

  // Must stay declared before p: members are initialised in declaration order, and p is bound to
  // the program that h owns.
  Harness h;
  Program& p;
};

TEST_F(KbItems, RenderCellByOperandClass) {
  const int motor = ReferenceObject(p, "Motor Hot");
  // The operand of an expression cell is the slot of the source text, and the line shows that
  // source, not the code in the next slot. Here both motor and expr are 1, so the same operand 1
  // reads "motor hot" after SHOW and "motor hot = 1" after IF; the operand class of the code
  // decides.
  const int expr = AllocateText(p, "motor hot = 1", "(\x01\x00*\x01\x00\x07/"s);
  const int text = AllocateText(p, "It is hot.  ", "");
  const int assign = AllocateText(p, "x=2", "*\x02\x00/"s);
  // Slot 0 is filled on purpose: a TEXT cell with operand 0 has no text and must render as the
  // bare keyword, not show what this slot holds.
  StoreText(p.kb, 0, "(\x01\x00/"s);  // code being run from the line editor
  struct Case {
    CodeCell cell;
    std::string line;
  } cases[] = {
      {Cell(4, AND_OBJECT, motor), "    motor hot"},
      {Cell(0, LOGICAL, motor), "DEFINE motor hot"},
      {Cell(0, VALUE_DEFINITION, motor), "VALUE DEFINE motor hot"},
      {Cell(2, AND_EXPRESSION, expr), "  AND motor hot = 1"},
      {Cell(2, SHOW, motor), "  SHOW motor hot"},
      {Cell(2, FORGET, motor), "  FORGET motor hot"},
      {Cell(1, IF, expr), " IF motor hot = 1"},
      {Cell(3, TEXT, text), "   TEXT It is hot."},
      {Cell(3, TEXT, 0), "   TEXT"},
      {Cell(0, FORGET_ALL, 0), "FORGET ALL"},
      {Cell(0, ASSIGN, assign), "LET x=2"},
      {Cell(1, END_IF, 0), " END IF"},
      {Cell(0, END, 0), "END"},
      {Cell(0, KEYWORD_54, 0), ""},  // a blank keyword text
  };
  for (const Case& c : cases) {
    p.kb.cells[1] = c.cell;
    p.kb.cell_count = 1;
    EXPECT_EQ(RenderCell(p, 1), c.line) << c.cell.code;
  }
  EXPECT_EQ(RenderCell(p, 0), "");
  EXPECT_EQ(RenderCell(p, p.kb.cap.cells + 1), "");
}

TEST_F(KbItems, RenderCellSurvivesDamagedOperands) {
  // The operands lie outside their tables: a record number far too high, a slot below -5, and a
  // code above 56 with a negative indent. A known keyword is still shown without its operand; an
  // unknown code gives an empty line.
  p.kb.cells[1] = Cell(0, SHOW, 30000);
  p.kb.cells[2] = Cell(0, TEXT, -200);
  p.kb.cells[3] = Cell(-7, 300, 1);
  p.kb.cell_count = 3;
  EXPECT_EQ(RenderCell(p, 1), "SHOW");
  EXPECT_EQ(RenderCell(p, 2), "TEXT");
  EXPECT_EQ(RenderCell(p, 3), "");
}

TEST_F(KbItems, LoadItemLinesAndWalk) {
  const int a = ReferenceObject(p, "a");
  const int b = ReferenceObject(p, "b");
  const int first = AddItem(p.kb, LOGICAL, a, {Cell(2, AND_OBJECT, b), Cell(2, SHOW, b)});
  const int second = AddItem(p.kb, QUESTION, b, {Cell(0, TEXT, 0)});
  const int third = AddItem(p.kb, VALUE_DEFINITION, b, {});
  ASSERT_EQ(first, 1);
  ASSERT_EQ(second, 5);
  ASSERT_EQ(third, 8);
  ASSERT_EQ(p.kb.cell_count, 9);

  p.kb.item_lines[4] = "left over";
  EXPECT_TRUE(LoadItemLines(p, first));
  EXPECT_EQ(p.kb.item_lines[1], "DEFINE a");
  EXPECT_EQ(p.kb.item_lines[2], "  b");
  EXPECT_EQ(p.kb.item_lines[3], "  SHOW b");
  EXPECT_EQ(p.kb.item_lines[4], "");
  EXPECT_TRUE(LoadItemLines(p, third));
  EXPECT_EQ(p.kb.item_lines[1], "VALUE DEFINE b");
  EXPECT_EQ(p.kb.item_lines[2], "");
  // Cell 0 means no item and counts as success with blank lines, whereas a negative cell number is
  // a failure.
  EXPECT_TRUE(LoadItemLines(p, 0));
  for (const std::string& line : p.kb.item_lines) EXPECT_EQ(line, "");

  struct Case {
    int cell, next, previous;
  } cases[] = {
      {first, second, 0},
      {second, third, 1},
      {third, 0, second},
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    // The next item starts one cell after the end cell: the item at 5 ends at 7, so the answer is
    // 8. The item at 8 ends at 9, which is cell_count, so nothing follows and the answer is 0.
    EXPECT_EQ(NextItem(p.kb, c.cell), c.next) << c.cell;
    EXPECT_EQ(PreviousItem(p.kb, c.cell), c.previous) << c.cell;
  }
}

TEST_F(KbItems, LoadItemLinesFailsOnItemsThatDoNotFit) {
  p.kb.Allocate(Small(5, 10));  // four item lines
  const int a = ReferenceObject(p, "a");
  const int fits = AddItem(
      p.kb, LOGICAL, a, {Cell(0, AND_OBJECT, a), Cell(0, AND_OBJECT, a), Cell(0, AND_OBJECT, a)});
  const int too_long = AddItem(
      p.kb, QUESTION, a, {Cell(0, TEXT, 0), Cell(0, TEXT, 0), Cell(0, TEXT, 0), Cell(0, TEXT, 0)});
  EXPECT_TRUE(LoadItemLines(p, fits));
  EXPECT_EQ(p.kb.item_lines[4], "a");
  EXPECT_FALSE(LoadItemLines(p, too_long));
  // An item cut off before its end cell.
  p.kb.cells[p.kb.cell_count] = CodeCell{};
  --p.kb.cell_count;
  EXPECT_FALSE(LoadItemLines(p, too_long));
  EXPECT_FALSE(LoadItemLines(p, -3));
  EXPECT_EQ(NextItem(p.kb, too_long), 0);
}

TEST_F(KbItems, ItemRefersToObject) {
  const int q = ReferenceObject(p, "goal");
  const int target = ReferenceObject(p, "pressure");
  const int longer = ReferenceObject(p, "pressure high");
  const int other = ReferenceObject(p, "other");
  // 44 is a double literal; these eight bytes contain "(" and the target's
  // record but are no reference.
  std::string literal = std::string(1, '\x2c') + "\x01(" + ObjectRef(target).substr(1) + "abcd";
  literal += "/";
  // The keyword decides as well as the operand: the weight and print cases carry the same source
  // and code, yet just the weight line counts as a reference.
  struct Case {
    const char* what;
    CodeCell line;
    std::string source, code;  // for expression lines
    bool refers;
  } cases[] = {
      {"object line", Cell(2, AND_OBJECT, target), "", "", true},
      {"or-not line", Cell(2, OR_NOT_OBJECT, target), "", "", true},
      {"select line", Cell(2, SELECT_MAXIMUM, target), "", "", true},
      {"another object", Cell(2, AND_OBJECT, other), "", "", false},
      {"show names no input", Cell(2, SHOW, target), "", "", false},
      {"forget names no input", Cell(2, FORGET, target), "", "", false},
      {"expression", Cell(2, AND_EXPRESSION, 0), "pressure > 2",
       ObjectRef(target) + "*\x02\x00\x0b/"s, true},
      {"upper-case source", Cell(2, IF, 0), "PRESSURE > 2", ObjectRef(target) + "*\x02\x00\x0b/"s,
       true},
      {"assignment", Cell(2, ASSIGN, 0), "x=pressure", ObjectRef(target) + "/", true},
      {"weight", Cell(2, WEIGHT, 0), "pressure", ObjectRef(target) + "/", true},
      {"name inside a longer name", Cell(2, IF, 0), "pressure high", ObjectRef(longer) + "/",
       false},
      {"bytes of a literal", Cell(2, VALUE, 0), "pressure + 1", literal, false},
      {"validate is no input", Cell(2, VALIDATE, 0), "pressure > 1", ObjectRef(target) + "/",
       false},
      {"print is no input", Cell(2, PRINT, 0), "pressure", ObjectRef(target) + "/", false},
  };
  for (const Case& c : cases) {
    Harness fresh;
    Program& f = fresh.program();
    // Must create the same names in the same order as above, because the case table holds record
    // numbers taken from p: goal 1, pressure 2, pressure high 3, other 4.
    for (const char* n : {"goal", "pressure", "pressure high", "other"}) ReferenceObject(f, n);
    CodeCell line = c.line;
    // The slot is known only once the text is stored in this fresh program, so it replaces the 0
    // given in the table.
    if (!c.source.empty()) line.operand = static_cast<int16_t>(AllocateText(f, c.source, c.code));
    // The line under test comes second, after one that names another object, so the search must go
    // past the first body cell.
    AddItem(f.kb, LOGICAL, q, {Cell(2, AND_OBJECT, other), line});
    // The answer is the number of the object whose definition was searched, not a flag; 0 means no
    // reference.
    EXPECT_EQ(ItemRefersToObject(f.kb, target, q), c.refers ? q : 0) << c.what;
  }

  // Only the definition item counts, and only up to its end cell.
  AddItem(p.kb, LOGICAL, q, {Cell(0, AND_OBJECT, other)});
  // This question and the next definition follow directly in the cell table and do name the
  // target. A search that ran past the end cell of goal's definition would find them and wrongly
  // answer q.
  AddItem(p.kb, QUESTION, q, {Cell(0, AND_OBJECT, target)});
  AddItem(p.kb, LOGICAL, other, {Cell(0, AND_OBJECT, target)});
  EXPECT_EQ(ItemRefersToObject(p.kb, target, q), 0);
  EXPECT_EQ(ItemRefersToObject(p.kb, target, other), other);
  EXPECT_EQ(ItemRefersToObject(p.kb, target, longer), 0);  // no definition
  EXPECT_EQ(ItemRefersToObject(p.kb, target, 0), 0);
}

TEST(KbClear, EmptiesTheTablesButNotTheRunTimeWords) {
  Harness h;
  Program& p = h.program();
  ReferenceObject(p, "a");
  AllocateText(p, "text", "");
  StoreText(p.kb, -1, "macro");
  p.kb.cells[1] = Cell(0, LOGICAL, 1);
  p.kb.cell_count = 1;
  p.kb.trail[1].object = 1;
  p.kb.value_count = 1;
  p.kb.value_head[1] = 1;
  p.kb.value_type[1] = 2;
  // " 5" differs from each of the nine defaults below, so a setting that was not reset is noticed.
  for (int s = 1; s <= 9; ++s) SetSettingValue(p.msg, s, " 5");
  SetSettingValue(p.msg, 10, " 5");

  ClearKnowledgeBase(p);
  EXPECT_EQ(p.kb.object_count, 0);
  EXPECT_EQ(p.kb.cell_count, 0);
  EXPECT_EQ(p.kb.top_text_slot, 0);
  EXPECT_EQ(p.kb.value_count, 0);
  EXPECT_EQ(FindObject(p.kb, "a"), 0);
  EXPECT_EQ(p.kb.objects[1].references, 0);
  // A cleared name is zero bytes, not the blanks that pad a stored name.
  EXPECT_EQ(p.kb.objects[1].name[0], '\0');
  EXPECT_EQ(p.kb.cells[1].code, 0);
  EXPECT_EQ(FetchText(p.kb, 1), "");
  EXPECT_EQ(FetchText(p.kb, -1), "");
  EXPECT_EQ(p.kb.trail[1].object, 0);
  // value_count goes back to 0, but the entries in value_head and value_type keep what they held.
  EXPECT_EQ(p.kb.value_head[1], 1);
  EXPECT_EQ(p.kb.value_type[1], 2);
  const char* defaults[] = {" 0", " 1", " 7", " 0", " 1", " 0", " 0", " 0", " 1"};
  for (int s = 1; s <= 9; ++s) EXPECT_EQ(SettingValue(p.msg, s), defaults[s - 1]) << s;
  // Setting 10 is outside the group that is reset and keeps its value.
  EXPECT_EQ(SettingValue(p.msg, 10), " 5");
  EXPECT_EQ(CreateObject(p, "b"), 1);
}

}  // namespace
}  // namespace sag
