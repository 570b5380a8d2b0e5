#include "kb/compiled_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "english_tables.h"
#include "harness.h"
#include "kb/objects.h"
#include "kb/opcodes.h"
#include "kb/tables.h"
#include "platform/byte_io.h"
#include "platform/files.h"
#include "ui/message_tables.h"

namespace sag {
namespace {

namespace fs = std::filesystem;
using test::Harness;
using namespace std::string_literals;

// Offsets in a file of the sample knowledge base below.
constexpr size_t kHeaderBytes = 14;
constexpr size_t kObjectsAt = kHeaderBytes + 9 * 32;
constexpr int kSampleObjects = 4;
constexpr int kSampleCells = 14;
constexpr size_t kCellsAt = kObjectsAt + kSampleObjects * 46;
constexpr size_t kTextsAt = kCellsAt + kSampleCells * 6;

std::string Int16(int v) {
  std::string s;
  PutInt16(s, static_cast<int16_t>(v));
  return s;
}

CodeCell Cell(int indent, int code, int operand) {
  return CodeCell{static_cast<int16_t>(indent), static_cast<int16_t>(code),
                  static_cast<int16_t>(operand)};
}

// Objects alarm (1), pump (2), level (3) and a free record spare (4) that
// keeps an explanation item; a logical definition with an object line and
// an expression, a question, a value text with a description line; macros,
// an 80-character text, changed settings. Every item reads back as source.
void BuildSample(Program& p) {
  Kb& kb = p.kb;
  ClearKnowledgeBase(p);
  const int alarm = ReferenceObject(p, "Alarm");
  const int pump = ReferenceObject(p, "pump");
  const int level = ReferenceObject(p, "level");
  const int spare = ReferenceObject(p, "spare");
  ReleaseObject(kb, spare);
  kb.objects[pump].references = 2;
  kb.objects[level].references = 2;

  const std::string code = "("s + Int16(level) + "*" + Int16(3) + static_cast<char>(op::kGreater) +
                           static_cast<char>(op::kEnd);
  const int expr = AllocateText(p, "level>3", code);
  const int question = AllocateText(p, "Is the pump on?", "");
  const int description = AllocateText(p, "the water level", "");
  AllocateText(p, std::string(80, '\xdb'), "");

  const CodeCell cells[] = {
      Cell(0, LOGICAL, alarm),
      Cell(2, AND_OBJECT, pump),
      Cell(2, AND_EXPRESSION, expr),
      Cell(0, END, 0),
      Cell(0, QUESTION, pump),
      Cell(2, TEXT, question),
      Cell(2, ASK_ONE, 0),
      Cell(0, END, 0),
      Cell(0, VALUE_TEXT, level),
      Cell(2, DESCRIPTION, description),
      Cell(0, END, 0),
      Cell(0, EXPLANATION, spare),
      Cell(1, TEXT, 0),
      Cell(0, END, 0),
  };
  for (size_t i = 0; i < std::size(cells); ++i) kb.cells[i + 1] = cells[i];
  kb.cell_count = kSampleCells;
  kb.objects[alarm].definition = 1;
  kb.objects[pump].question = 5;
  kb.objects[level].value_text = 9;
  kb.objects[level].description = 10;
  kb.objects[spare].explanation = 12;

  StoreText(kb, -1, "pump{Enter}");
  StoreText(kb, -5, "\0\x3d"s);
  SetSettingValue(p.msg, 3, " 2");
  SetSettingValue(p.msg, 5, " 0");
  SetSettingValue(p.msg, 9, " 2");
  kb.modified = -1;
}

// Everything a load may change, byte for byte.
std::string State(const Program& p) {
  const Kb& kb = p.kb;
  std::string s;
  auto raw = [&s](const auto& v) {
    s.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(v[0]));
  };
  raw(kb.objects);
  raw(kb.name_index);
  raw(kb.cells);
  // A slot is its length and that many characters; the rest is not text.
  for (int slot = -kMacroSlots; slot < static_cast<int>(kb.text_pool.size()) - kMacroSlots; ++slot)
    s += std::to_string(kb.Slot(slot).length) + ":" + FetchText(kb, slot) + "|";
  raw(kb.trail);
  for (int n = 1; n <= 9; ++n) s += SettingValue(p.msg, n) + "|";
  s += std::to_string(kb.object_count) + "," + std::to_string(kb.cell_count) + "," +
       std::to_string(kb.top_text_slot) + "," + std::to_string(kb.value_count) + "," +
       std::to_string(kb.modified) + "," + kb.kb_file + "," + kb.source_file;
  return s;
}

// Where two states differ, for a readable failure.
::testing::AssertionResult SameState(const std::string& a, const std::string& b) {
  if (a == b) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return ::testing::AssertionFailure()
         << "states differ from byte " << at << " of " << a.size()
         << "; tails: " << a.substr(a.rfind('\0') + 1) << " / " << b.substr(b.rfind('\0') + 1);
}

class CompiledFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saver_ = NewProgram();
    loader_ = NewProgram();
  }

  // Model 1 capacities, whatever the build's model.
  std::unique_ptr<Harness> NewProgram(int model = 1) { return test::NewKbProgram(dir_, model); }
  Program& saver() { return saver_->program(); }
  Program& loader() { return loader_->program(); }

  std::string Path(const std::string& rel) const { return dir_ + "/" + rel; }
  void Write(const std::string& rel, const std::string& bytes) const {
    test::WriteFile(Path(rel), bytes);
  }
  std::string Content(const std::string& rel) const { return test::ReadFile(Path(rel)); }
  std::vector<std::string> Entries() const { return test::FileNames(dir_); }

  std::string SampleBytes() {
    BuildSample(saver());
    return KnowledgeBaseBytes(saver());
  }
  // The loader holds the sample under other file names, changes unsaved.
  std::string PrepareLoader() {
    BuildSample(loader());
    loader().kb.kb_file = "OLD.KBS";
    loader().kb.source_file = "OLD.SAG";
    loader().shell.pending_error = 0;
    return State(loader());
  }
  test::ScratchDir scratch_{"kbs"};
  std::string dir_ = scratch_.path();
  std::unique_ptr<Harness> saver_;
  std::unique_ptr<Harness> loader_;
};

TEST_F(CompiledFileTest, EmptyKnowledgeBaseBytes) {
  const std::string expected = "\x4e\x61\xbc\x00"s + "1.02" + std::string(6, '\0') +
                               PadField(" 0", 32) + PadField(" 1", 32) + PadField(" 7", 32) +
                               PadField(" 0", 32) + PadField(" 1", 32) + PadField(" 0", 32) +
                               PadField(" 0", 32) + PadField(" 0", 32) + PadField(" 1", 32) +
                               std::string(6, '\0');
  WriteKnowledgeBaseFile(saver(), "empty.kbs");
  EXPECT_EQ(saver().shell.pending_error, 0);
  EXPECT_EQ(Content("empty.kbs"), expected);
}

TEST_F(CompiledFileTest, LayoutOfTheSample) {
  const std::string b = SampleBytes();
  EXPECT_EQ(b.substr(0, 8),
            "\x4e\x61\xbc\x00"
            "1.02"s);
  EXPECT_EQ(GetInt16(b, 8), kSampleObjects);
  EXPECT_EQ(GetInt16(b, 10), kSampleCells);
  EXPECT_EQ(GetInt16(b, 12), 5);                                       // top text slot
  EXPECT_EQ(b.substr(kHeaderBytes + 2 * 32, 32), PadField(" 2", 32));  // setting 3
  // Record i, then index position i: the record that sorts i-th.
  const int positions[] = {1, 3, 2, 4};  // alarm, level, pump, spare
  for (int i = 0; i < kSampleObjects; ++i) {
    const size_t at = kObjectsAt + static_cast<size_t>(i) * 46;
    EXPECT_EQ(GetInt16(b, at + 44), positions[i]) << i;
  }
  EXPECT_EQ(b.substr(kObjectsAt, 32), PadField("alarm", 32));
  EXPECT_EQ(GetInt16(b, kObjectsAt + 32), 1);            // alarm's definition link
  EXPECT_EQ(GetInt16(b, kObjectsAt + 40), 1);            // its reference count
  EXPECT_EQ(GetInt16(b, kObjectsAt + 2 * 46 + 42), 10);  // level's description link
  EXPECT_EQ(b.substr(kCellsAt, 6), "\0\0\1\0\1\0"s);
  EXPECT_EQ(b.substr(kCellsAt + 6, 6), "\2\0\0\0\2\0"s);
  // Slots -5..5: a length byte, then the text; the scratch slot is empty.
  const std::string texts = "\x02\0\x3d"s + "\0\0\0"s + "\x0bpump{Enter}" + "\0"s + "\x07level>3" +
                            "\x08(\3\0*\3\0\x0b/"s + "\x0fIs the pump on?" + "\x0fthe water level" +
                            "\x50" + std::string(80, '\xdb');
  EXPECT_EQ(b.substr(kTextsAt), texts);
}

TEST_F(CompiledFileTest, RoundTripRestoresEveryTable) {
  BuildSample(saver());
  WriteKnowledgeBaseFile(saver(), " sam ple.kbs ");
  ASSERT_EQ(saver().shell.pending_error, 0);
  EXPECT_EQ(saver().kb.kb_file, "SAMPLE.KBS");
  EXPECT_EQ(saver().kb.modified, 0);

  loader().kb.value_head[2] = 7;  // run-time words survive a load
  loader().kb.trail[1].object = 2;
  loader().kb.value_count = 1;
  loader().kb.modified = -1;
  loader_->console().Locate(2, 1);
  loader_->console().Print("old output");
  LoadKnowledgeBase(loader(), "sample.kbs");
  EXPECT_EQ(loader().shell.pending_error, 0);
  EXPECT_EQ(loader_->Row(2), "");
  EXPECT_EQ(loader().kb.value_head[2], 7);
  loader().kb.value_head[2] = 0;
  saver().kb.modified = 0;
  // The sample's spare claims no reference although its header names it:
  // the load counts that one.
  EXPECT_EQ(loader().kb.objects[4].references, 1);
  saver().kb.objects[4].references = 1;
  EXPECT_TRUE(
      SameState(State(loader()), State(saver())));  // trail emptied, names, counts, settings

  // A record that claimed to be free is still found by name and keeps its item.
  const int spare = FindObject(loader().kb, "SPARE");
  ASSERT_EQ(spare, 4);
  EXPECT_EQ(loader().kb.objects[spare].explanation, 12);
}

// A count lower than the cells and expressions that name an object would
// free a record still in use: the next new object would take over its name,
// and every item naming it would name the newcomer.
TEST_F(CompiledFileTest, LowReferenceCountsAreRaisedOnLoad) {
  struct Case {
    const char* what;
    int record;
    int stored;
    int loaded;
  } cases[] = {
      {"header and object line", 2, 0, 2},           // pump: question header, alarm's AND line
      {"header and compiled expression", 3, 1, 2},  // level: value text header, alarm's TEST
      {"a higher count stays", 1, 5, 5},             // alarm: its definition header only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuildSample(saver());
    saver().kb.objects[c.record].references = static_cast<int16_t>(c.stored);
    Write("LOW.KBS", KnowledgeBaseBytes(saver()));
    PrepareLoader();
    LoadKnowledgeBase(loader(), "low.kbs");
    ASSERT_EQ(loader().shell.pending_error, 0);
    EXPECT_EQ(loader().kb.objects[c.record].references, c.loaded);
    const std::string name = StoredName(loader().kb, c.record);
    // Three new objects: more than the sample's one free record.
    for (const char* fresh : {"fresh1", "fresh2", "fresh3"}) {
      const int r = ReferenceObject(loader(), fresh);
      EXPECT_NE(r, c.record) << fresh;
    }
    EXPECT_EQ(StoredName(loader().kb, c.record), name);
  }
}

TEST_F(CompiledFileTest, SavingTwiceGivesTheSameFile) {
  BuildSample(saver());
  StoreText(saver().kb, 0, "scratch code");
  WriteKnowledgeBaseFile(saver(), "twice.kbs");
  const std::string first = Content("twice.kbs");
  EXPECT_EQ(FetchText(saver().kb, 0), "");
  saver().kb.modified = -1;
  // The first save's name is offered; Enter takes it and overwriting is allowed.
  saver_->Keys("{Enter}{Right}{Enter}");
  ASSERT_TRUE(saver_->Run([&] { SaveKnowledgeBase(saver()); }));
  EXPECT_EQ(saver().shell.pending_error, 0);
  EXPECT_EQ(saver().kb.modified, 0);
  // The file keeps the name it was created with; the second save finds it.
  EXPECT_EQ(Content("twice.kbs"), first);
  EXPECT_EQ(Entries(), std::vector<std::string>{"twice.kbs"});
}

TEST_F(CompiledFileTest, DefaultNameForSaving) {
  struct Case {
    std::string kb_file, source_file, expected;
  } cases[] = {
      {"A.KBS", "B.SAG", "A.KBS"},
      {"", "DIR\\B.SAG", "DIR\\B.KBS"},
      {"", "NOEXT", "NOEXT.KBS"},
      {"", "A.B.SAG", "A.KBS"},  // from the first "."
      {"", "./SUB.DIR/B.SAG", "./SUB.DIR/B.KBS"},  // of the file's own name
      {"", "", ""},
  };
  for (const Case& c : cases) {
    saver().kb.kb_file = c.kb_file;
    saver().kb.source_file = c.source_file;
    EXPECT_EQ(DefaultKnowledgeBaseName(saver()), c.expected) << c.kb_file << "|" << c.source_file;
  }
  // Nothing to offer: no file is written.
  saver().kb.kb_file.clear();
  saver().kb.source_file.clear();
  saver_->Keys("{Enter}");
  ASSERT_TRUE(saver_->Run([&] { SaveKnowledgeBase(saver()); }));
  EXPECT_TRUE(Entries().empty());
}

// Refusals before the tables are read leave the knowledge base as it was.
TEST_F(CompiledFileTest, RefusedFilesLeaveTheKnowledgeBase) {
  const std::string good = SampleBytes();
  auto with16 = [&good](size_t at, int v) {
    std::string b = good;
    b.replace(at, 2, Int16(v));
    return b;
  };
  fs::create_directory(Path("FOLDER.KBS"));
  struct Case {
    const char* what;
    std::string bytes;  // written to BAD.KBS unless name says otherwise
    std::string name;
    int pending;
    int message;
  } cases[] = {
      {"missing", "", "NONE.KBS", 53, 30},
      {"a directory", "", "FOLDER.KBS", 53, 30},
      {"empty file", "", "BAD.KBS", 62, 28},
      {"cut in the signature", good.substr(0, 3), "BAD.KBS", 62, 28},
      {"cut in the counts", good.substr(0, 11), "BAD.KBS", 62, 28},
      {"wrong signature", "\x4f" + good.substr(1), "BAD.KBS", 38, 38},
      {"object count above capacity", with16(8, 101), "BAD.KBS", 25, 25},
      {"cell count above capacity", with16(10, 151), "BAD.KBS", 25, 25},
      {"top text slot above capacity", with16(12, 151), "BAD.KBS", 25, 25},
      {"negative object count", with16(8, -1), "BAD.KBS", 38, 38},
      {"negative cell count", with16(10, -2), "BAD.KBS", 38, 38},
      {"negative top text slot", with16(12, -32768), "BAD.KBS", 38, 38},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.name == "BAD.KBS") Write(c.name, c.bytes);
    const std::string before = PrepareLoader();
    LoadKnowledgeBase(loader(), c.name);
    EXPECT_EQ(loader().shell.pending_error, c.pending);
    EXPECT_EQ(loader_->Row(25).substr(0, 3), "M" + std::to_string(c.message));
    EXPECT_TRUE(SameState(State(loader()), before));
    EXPECT_EQ(loader().shell.current_file, c.name);
  }
}

TEST_F(CompiledFileTest, MessagesNameTheFile) {
  test::SetMessage(loader(), 30, "** not found");
  test::SetMessage(loader(), 38, "** is no knowledge base");
  LoadKnowledgeBase(loader(), "sub dir.kbs");
  EXPECT_EQ(loader_->Row(25), "SUBDIR.KBS not found");
  Write("WRONG.KBS",
        "\x4f\x61\xbc\x00"
        "1.02"s +
            std::string(300, '\0'));
  LoadKnowledgeBase(loader(), "wrong.kbs");
  EXPECT_EQ(loader_->Row(25), "WRONG.KBS is no knowledge base");
}

TEST_F(CompiledFileTest, ModelThreeFileRefusedByModelOne) {
  auto big = NewProgram(3);
  for (int i = 1; i <= 300; ++i)
    ASSERT_EQ(ReferenceObject(big->program(), "o" + std::to_string(i)), i);
  WriteKnowledgeBaseFile(big->program(), "big.kbs");
  ASSERT_EQ(big->program().shell.pending_error, 0);
  const std::string before = PrepareLoader();
  LoadKnowledgeBase(loader(), "big.kbs");
  EXPECT_EQ(loader().shell.pending_error, 25);
  EXPECT_TRUE(SameState(State(loader()), before));
  // The model that wrote it reads it back.
  auto again = NewProgram(3);
  LoadKnowledgeBase(again->program(), "big.kbs");
  EXPECT_EQ(again->program().shell.pending_error, 0);
  EXPECT_EQ(again->program().kb.object_count, 300);
  EXPECT_EQ(FindObject(again->program().kb, "O123"), 123);
}

// A file cut anywhere leaves the knowledge base as it was, with its files.
TEST_F(CompiledFileTest, FileCutAtEveryByte) {
  const std::string good = SampleBytes();
  for (size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    Write("CUT.KBS", good.substr(0, n));
    const std::string before = PrepareLoader();
    LoadKnowledgeBase(loader(), "CUT.KBS");
    ASSERT_EQ(loader().shell.pending_error, 62);
    ASSERT_TRUE(SameState(State(loader()), before));
  }
  Write("CUT.KBS", good);
  LoadKnowledgeBase(loader(), "CUT.KBS");
  EXPECT_EQ(loader().shell.pending_error, 0);
}

TEST_F(CompiledFileTest, TextLengthPastTheEnd) {
  std::string b = SampleBytes();
  b.back() = '\x7f';
  b.replace(b.size() - 81, 1, "\xff");  // slot 5 claims 255 bytes, 80 are left
  Write("LONG.KBS", b);
  const std::string before = PrepareLoader();
  LoadKnowledgeBase(loader(), "long.kbs");
  EXPECT_EQ(loader().shell.pending_error, 62);
  EXPECT_EQ(loader_->Row(25), "M28");
  EXPECT_TRUE(SameState(State(loader()), before));
}

TEST_F(CompiledFileTest, LongTextsKeepTheirFirstEightyCharacters) {
  std::string b = SampleBytes();
  b.replace(b.size() - 81, 1, "\x5a");  // slot 5: 90 bytes
  b += std::string(10, 'z');
  Write("LONG.KBS", b);
  LoadKnowledgeBase(loader(), "long.kbs");
  EXPECT_EQ(loader().shell.pending_error, 0);
  EXPECT_EQ(FetchText(loader().kb, 5), std::string(80, '\xdb'));
}

// Files that are not what the program itself writes, though their header is
// sound: refused, since later code indexes the tables with these numbers,
// and the knowledge base in memory stays as it was.
TEST_F(CompiledFileTest, DamagedTablesAreRefused) {
  using Damage = std::function<void(Kb&)>;
  struct Case {
    const char* what;
    Damage damage;
    int message;
  } cases[] = {
      {"index repeats a record", [](Kb& kb) { kb.name_index[2] = kb.name_index[1]; }, 38},
      {"index out of order", [](Kb& kb) { std::swap(kb.name_index[1], kb.name_index[2]); }, 38},
      {"index past the count", [](Kb& kb) { kb.name_index[4] = 5; }, 38},
      {"index holds 0", [](Kb& kb) { kb.name_index[4] = 0; }, 38},
      {"keyword code 57", [](Kb& kb) { kb.cells[2].code = 57; }, 38},
      {"negative keyword code", [](Kb& kb) { kb.cells[2].code = -1; }, 38},
      {"negative indentation", [](Kb& kb) { kb.cells[2].indent = -3; }, 38},
      {"object line naming record 0", [](Kb& kb) { kb.cells[2].operand = 0; }, 38},
      {"object line past the count", [](Kb& kb) { kb.cells[2].operand = 5; }, 38},
      {"header past the count", [](Kb& kb) { kb.cells[1].operand = 99; }, 38},
      {"text past the top slot", [](Kb& kb) { kb.cells[6].operand = 6; }, 38},
      {"text in a free slot",
       [](Kb& kb) {
         FreeText(kb, 5);
         kb.cells[6].operand = 5;
       },
       38},
      {"macro slot as operand", [](Kb& kb) { kb.cells[6].operand = -1; }, 38},
      {"expression at the last slot",
       [](Kb& kb) {
         StoreText(kb, 150, "x>1");
         kb.top_text_slot = 150;
         kb.cells[3].operand = 150;
       },
       38},
      {"code names record 99", [](Kb& kb) { StoreText(kb, 2, "("s + Int16(99) + "/"); }, 38},
      {"code names record 0", [](Kb& kb) { StoreText(kb, 2, "("s + Int16(0) + "/"); }, 38},
      {"code reads setting 20", [](Kb& kb) { StoreText(kb, 2, ")"s + Int16(20) + "/"); }, 38},
      {"unknown opcode", [](Kb& kb) { StoreText(kb, 2, "0/"); }, 38},
      {"opcode 0", [](Kb& kb) { StoreText(kb, 2, "\0/"s); }, 38},
      {"code without its end", [](Kb& kb) { StoreText(kb, 2, "("s + Int16(3)); }, 38},
      {"operand cut off",
       [](Kb& kb) {
         StoreText(kb, 2,
                   "-\x05"
                   "ab");
       },
       38},
      {"end cell with an operand", [](Kb& kb) { kb.cells[4].operand = 3; }, 38},
      // An end cell is written as a line of its indentation, which reads
      // back as no line at all.
      {"indented end cell", [](Kb& kb) { kb.cells[4].indent = 46; }, 38},
      {"end cell indented past the line", [](Kb& kb) { kb.cells[4].indent = 4096; }, 38},
      {"last item without its end", [](Kb& kb) { kb.cell_count = 13; }, 38},
      {"header inside an item", [](Kb& kb) { kb.cells[2].code = QUESTION; }, 38},
      {"item starting with a body line",
       [](Kb& kb) {
         kb.cells[5] = Cell(0, TEXT, 3);
         kb.objects[2].question = 0;
       },
       38},
      {"link to a body line", [](Kb& kb) { kb.objects[1].definition = 2; }, 38},
      {"link past the cell count", [](Kb& kb) { kb.objects[1].definition = 20; }, 38},
      {"negative link", [](Kb& kb) { kb.objects[2].question = -5; }, 38},
      {"link to a header of another kind", [](Kb& kb) { kb.objects[1].definition = 5; }, 38},
      {"link to another object's item", [](Kb& kb) { kb.objects[1].question = 5; }, 38},
      {"description link to a header", [](Kb& kb) { kb.objects[3].description = 9; }, 38},
      {"description in another object's item", [](Kb& kb) { kb.objects[2].description = 10; }, 38},
      // Sound tables, but the code is not what its text compiles to, so
      // the item would not read back from source.
      {"code with every operand kind, not its text's",
       [](Kb& kb) {
         const std::string code = "("s + Int16(1) + ")" + Int16(19) + "*" + Int16(-4) + "+" +
                                  std::string(4, '\0') + "," + std::string(8, '\0') +
                                  "-\x02"
                                  "ab" +
                                  "." + static_cast<char>(op::kJoin) + "/";
         StoreText(kb, 2, code);
       },
       22},
      {"item longer than the line buffer",
       [](Kb& kb) {
         kb.cells[15] = Cell(0, QUESTION, 1);
         for (int c = 16; c <= 65; ++c) kb.cells[c] = Cell(2, TEXT, 0);
         kb.cells[66] = Cell(0, END, 0);
         kb.cell_count = 66;
         kb.objects[1].question = 15;
       },
       25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuildSample(saver());
    c.damage(saver().kb);
    Write("DAMAGED.KBS", KnowledgeBaseBytes(saver()));
    const std::string before = PrepareLoader();
    LoadKnowledgeBase(loader(), "damaged.kbs");
    EXPECT_EQ(loader().shell.pending_error, c.message);
    EXPECT_TRUE(SameState(State(loader()), before));
  }
}

// Gives record r another name and files the index in name order again.
void Rename(Kb& kb, int r, std::string_view name) {
  kb.objects[static_cast<size_t>(r)].name = {};
  std::fill(kb.objects[r].name.begin(), kb.objects[r].name.end(), ' ');
  std::copy(name.begin(), name.end(), kb.objects[r].name.begin());
  std::sort(kb.name_index.begin() + 1, kb.name_index.begin() + kb.object_count + 1,
            [&kb](int16_t a, int16_t b) {
              return std::memcmp(kb.objects[a].name.data(), kb.objects[b].name.data(),
                                 kNameWidth) < 0;
            });
}

// Sound tables whose items the source reader would not read back as they
// are: refused with the item named (message 22, after the message of the
// line check when there is one), and the knowledge base stays as it was.
TEST_F(CompiledFileTest, ItemsThatWouldNotReadBackAreRefused) {
  using Damage = std::function<void(Kb&)>;
  const struct {
    const char* what;
    Damage damage;
    int pending;  // the first message shown
  } cases[] = {
      {"a name with a blank", [](Kb& kb) { Rename(kb, 2, "my pump"); }, 8},
      {"a name starting with a digit", [](Kb& kb) { Rename(kb, 2, "9pump"); }, 8},
      {"a name in capitals", [](Kb& kb) { Rename(kb, 3, "lEvel"); }, 22},
      {"a name with a blank before it", [](Kb& kb) { Rename(kb, 1, " alarm"); }, 22},
      {"the name of a setting", [](Kb& kb) { Rename(kb, 2, "decimals"); }, 3},
      {"an object line that is a keyword", [](Kb& kb) { Rename(kb, 2, "exit"); }, 22},
      {"indentation past the line", [](Kb& kb) { kb.cells[2].indent = 200; }, 22},
      {"indentation that runs the line past 79 columns",
       [](Kb& kb) { kb.cells[6].indent = 70; }, 22},
      {"a text with a line end", [](Kb& kb) { StoreText(kb, 3, "Is the\npump on?"); }, 22},
      {"a text with a tab", [](Kb& kb) { StoreText(kb, 3, "Is\tthe pump on?"); }, 22},
      {"a text with the end-of-file mark", [](Kb& kb) { StoreText(kb, 3, "Is it\x1a"); }, 22},
      {"a text ending in blanks", [](Kb& kb) { StoreText(kb, 3, "Is the pump on?  "); }, 22},
      {"a definition kind its body does not decide",
       [](Kb& kb) { kb.cells[1].code = SELECTION; }, 22},
      {"a line its item may not hold", [](Kb& kb) { kb.cells[3] = Cell(2, EXIT, 0); }, 20},
      {"a weight out of range",
       [](Kb& kb) {
         kb.cells[3].code = WEIGHT;
         StoreText(kb, 1, "1.8");
       },
       16},
      {"a keyword with no text in this language",
       [](Kb& kb) { kb.cells[13].code = KEYWORD_37; }, 22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BuildSample(saver());
    c.damage(saver().kb);
    Write("ODD.KBS", KnowledgeBaseBytes(saver()));
    const std::string before = PrepareLoader();
    test::SetMessage(loader(), 22, "Not loaded: **");
    LoadKnowledgeBase(loader(), "odd.kbs");
    EXPECT_EQ(loader().shell.pending_error, c.pending);
    EXPECT_EQ(loader_->Row(25).rfind("Not loaded: ", 0), 0u) << loader_->Row(25);
    EXPECT_TRUE(SameState(State(loader()), before));
  }
  // The item is named by its header line.
  BuildSample(saver());
  saver().kb.cells[6].indent = 70;
  Write("ODD.KBS", KnowledgeBaseBytes(saver()));
  LoadKnowledgeBase(loader(), "odd.kbs");
  EXPECT_EQ(loader_->Row(25), "Not loaded: QUESTION PUMP");
}

// What the program itself can leave in its tables still loads.
TEST_F(CompiledFileTest, SoundVariantsLoad) {
  struct Case {
    const char* what;
    std::function<void(std::string&, Kb&)> change;
  } cases[] = {
      {"another version text", [](std::string& b, Kb&) { b.replace(4, 4, "9.99"); }},
      {"bytes after the last text", [](std::string& b, Kb&) { b += "trailing"; }},
      {"item of exactly the line buffer's size",
       [](std::string& b, Kb& kb) {
         kb.cells[15] = Cell(0, QUESTION, 1);
         for (int c = 16; c <= 63; ++c) kb.cells[c] = Cell(2, TEXT, 0);
         kb.cells[64] = Cell(2, ASK_ONE, 0);
         kb.cells[65] = Cell(0, END, 0);
         kb.cell_count = 65;
         kb.objects[1].question = 15;
         b.clear();
       }},
      {"expression without code",
       [](std::string& b, Kb& kb) {
         FreeText(kb, 2);
         b.clear();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuildSample(saver());
    std::string bytes = KnowledgeBaseBytes(saver());
    c.change(bytes, saver().kb);
    if (bytes.empty()) bytes = KnowledgeBaseBytes(saver());
    Write("FINE.KBS", bytes);
    PrepareLoader();
    LoadKnowledgeBase(loader(), "fine.kbs");
    EXPECT_EQ(loader().shell.pending_error, 0);
    EXPECT_EQ(loader().kb.kb_file, "FINE.KBS");
    EXPECT_EQ(loader().kb.source_file, "OLD.SAG");  // a load does not touch it
    EXPECT_EQ(loader().kb.modified, 0);
    EXPECT_EQ(loader().kb.cell_count, saver().kb.cell_count);
  }
}

// A failed write keeps the previous file and leaves the flag and the
// current file as they were.
TEST_F(CompiledFileTest, FailedWritesKeepTheOldFile) {
  const std::string old_bytes = "previous contents";
  Write("KEEP.KBS", old_bytes);
  fs::create_directory(Path("FOLDER.KBS"));
  struct Case {
    const char* what;
    std::string name;
    int simulated;
    bool read_only_dir;
    int pending;
    int message;
  } cases[] = {
      {"disk full", "KEEP.KBS", dos_error::kDiskFull, false, 61, 29},
      {"device error", "KEEP.KBS", dos_error::kDeviceIo, false, 57, 27},
      {"a directory as target", "FOLDER.KBS", 0, false, 75, 33},
      {"bad name", std::string(65, 'A'), 0, false, 64, 31},
      {"read-only directory", "KEEP.KBS", 0, true, 70, 42},
      {"a device as target", "\\DEV\\FULL", 0, false, 75, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.read_only_dir && geteuid() == 0) continue;  // root writes anyway
    if (c.name == "\\DEV\\FULL" && !fs::exists("/dev/full")) continue;
    BuildSample(saver());
    saver().kb.kb_file = "OLD.KBS";
    saver().platform.files.SimulateWriteError(c.simulated);
    if (c.read_only_dir) chmod(dir_.c_str(), 0555);
    WriteKnowledgeBaseFile(saver(), c.name);
    chmod(dir_.c_str(), 0755);
    saver().platform.files.SimulateWriteError(0);
    EXPECT_EQ(saver().shell.pending_error, c.pending);
    EXPECT_EQ(saver_->Row(25).substr(0, 3), "M" + std::to_string(c.message));
    EXPECT_EQ(saver().kb.modified, -1);
    EXPECT_EQ(saver().kb.kb_file, "OLD.KBS");
    EXPECT_EQ(Content("KEEP.KBS"), old_bytes);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"FOLDER.KBS", "KEEP.KBS"}));
  }
}

TEST_F(CompiledFileTest, SaveReplacesAnOlderFile) {
  Write("KEEP.KBS", "previous contents");
  BuildSample(saver());
  WriteKnowledgeBaseFile(saver(), "keep.kbs");
  EXPECT_EQ(saver().shell.pending_error, 0);
  EXPECT_EQ(Content("KEEP.KBS"), KnowledgeBaseBytes(saver()));
}

}  // namespace
}  // namespace sag
