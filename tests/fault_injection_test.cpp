// Faults put between the program and the disk, for every kind of file it
// saves: a failing save leaves the old file whole and the knowledge base as
// it was, and says what failed; a save that succeeds leaves the new file
// whole. Reads that meet a changing, odd or huge file end in a message.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../tools/tool_files.h"
#include "engine_fixture.h"
#include "help/help_source.h"
#include "help/help_viewer.h"
#include "kb/compiled_file.h"
#include "kb/source_file.h"
#include "kb/values_file.h"
#include "ui/message_source.h"
#include "ui/messages.h"
#include "platform/files.h"

namespace sag {
namespace {

namespace fs = std::filesystem;
using test::EngineFixture;

constexpr const char* kSmall =
    "DEFINE g\n  SELECT ALL a\n  b\n  c\nDEFINE a\n  VALUE 1\nDEFINE b\n  VALUE 0\n"
    "DEFINE c\n  VALUE 2\n  TEXT the third\n";

// One fault, armed for the next operations of one program.
struct Plan : FileFaults {
  enum What {
    kNothing,
    kWriteAt,
    kShortWrites,
    kSync,
    kRename,
    kReadAt,
    kCutOnOpen,
    kRemoveOnOpen
  };
  What what = kNothing;
  int error = 0;
  size_t at = 0;

  int BeforeWrite(const std::string&, size_t offset, size_t& size) override {
    if (what == kShortWrites) size = 1 + offset % 3;
    if (what != kWriteAt) return 0;
    if (offset >= at) return error;
    size = std::min(size, at - offset);
    return 0;
  }
  int BeforeSync(const std::string&) override { return what == kSync ? error : 0; }
  int BeforeRename(const std::string&, const std::string&) override {
    return what == kRename ? error : 0;
  }
  void AfterOpen(const std::string& path) override {
    if (what == kCutOnOpen) truncate(path.c_str(), static_cast<off_t>(at));
    if (what == kRemoveOnOpen) unlink(path.c_str());
  }
  int BeforeRead(const std::string&, size_t offset, size_t& size) override {
    if (what != kReadAt) return 0;
    if (offset >= at) return error;
    size = std::min(size, at - offset);
    return 0;
  }
};

std::string Content(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadSource(const char* rel) {
  return Content(std::string(SAGRINO_SOURCE_DIR) + "/" + rel);
}

// One kind of saved file: how to save it, what it holds once saved, and
// what the program holds that a failed save must leave alone.
struct Kind {
  std::string name;
  std::string file;                        // host path of the target
  bool appends = false;                    // the printer adds to what is there
  std::function<std::string()> bytes;      // what the save writes
  std::function<bool(std::string&)> save;  // true on success, else why
  std::function<std::string()> state;      // the program's side
};

class FaultInjection : public EngineFixture {
 protected:
  FaultInjection() {
    p.platform.SetFileFaults(&plan_);
    p.shell.message_sink = &messages_;
    Load(kSmall);
    p.kb.goal_object = Obj("g");
    Consult("g");
    p.kb.kb_file = "NAMED.KBS";
    p.kb.modified = -1;
  }

  std::string Path(const std::string& rel) const { return dir_ + "/" + rel; }

  // The program's memory as a save must leave it when it fails.
  std::string Memory() {
    return KnowledgeBaseBytes(p) + ValuesFileBytes(p) + SourceText(p) + "|" +
           std::to_string(p.kb.modified) + "|" + p.kb.kb_file + "|" + p.kb.values_file + "|" +
           p.kb.source_file;
  }

  // Whatever the program reports: the pending error and a message shown.
  bool ProgramSave(const std::function<void()>& save, std::string& why) {
    messages_.clear();
    p.shell.pending_error = 0;
    save();
    if (p.shell.pending_error == 0 && messages_.empty()) return true;
    why = std::to_string(p.shell.pending_error) + (messages_.empty() ? "" : " " + messages_[0]);
    return false;
  }

  std::vector<Kind> Kinds() {
    std::vector<Kind> kinds;
    auto program_kind = [&](const char* name, const char* file, std::function<std::string()> bytes,
                            std::function<void()> save) {
      kinds.push_back({name, Path(file), false, bytes,
                       [this, save](std::string& why) { return ProgramSave(save, why); },
                       [this] { return Memory(); }});
    };
    program_kind(
        "compiled file", "K.KBS", [this] { return KnowledgeBaseBytes(p); },
        [this] { WriteKnowledgeBaseFile(p, "K.KBS"); });
    program_kind(
        "values file", "V.VAL", [this] { return ValuesFileBytes(p); },
        [this] { WriteValuesFile(p, "V.VAL"); });
    program_kind(
        "source file", "S.SAG", [this] { return SourceText(p); },
        [this] { WriteSourceFile(p, "S.SAG"); });
    kinds.push_back({"printer file", p.platform.printer.Path(), true,
                     [] { return std::string("one whole line of a listing\r\n"); },
                     [this](std::string& why) {
                       const int err = p.platform.printer.Send("one whole line of a listing\r\n");
                       why = std::to_string(err);
                       return err == 0;
                     },
                     [this] { return Memory(); }});

    MessageSource messages;
    EXPECT_TRUE(ParseMessageSource(ReadSource("messages/english.txt"), messages).empty());
    const std::string msg = CompileMessageFile(messages);
    std::string help;
    std::vector<std::string> errors;
    EXPECT_TRUE(CompileHelpSource("@page a\n@topic 1\nA page of help.\n", help, errors));
    auto tool_kind = [&](const char* name, const char* file, std::string out) {
      const std::string path = Path(file);
      kinds.push_back({name, path, false, [out] { return out; },
                       [this, path, out](std::string& why) {
                         return tools::WriteWholeFile(path, out, why, &plan_);
                       },
                       [] { return std::string(); }});
    };
    tool_kind("message compiler", "OUT.MSG", msg);
    tool_kind("help compiler", "OUT.HLP", help);
    return kinds;
  }

  // Runs one save under the plan and checks the promise; true when it
  // succeeded.
  bool SaveUnder(Kind& k, const std::string& old_bytes, const std::string& label) {
    WriteFile(k.file, old_bytes);
    const std::string expected = k.appends ? old_bytes + k.bytes() : k.bytes();
    const std::string before = k.state();
    std::string why;
    const bool ok = k.save(why);
    const std::string now = Content(k.file);
    if (ok) {
      EXPECT_EQ(now, expected) << k.name << ", " << label << ": the new file is not whole";
    } else {
      EXPECT_EQ(now, old_bytes) << k.name << ", " << label << ": the old file is damaged";
      EXPECT_FALSE(why.empty()) << k.name << ", " << label << ": nothing says what failed";
      EXPECT_EQ(k.state(), before) << k.name << ", " << label << ": memory changed";
    }
    for (const auto& e : fs::directory_iterator(dir_))
      EXPECT_NE(e.path().extension(), ".tmp")
          << k.name << ", " << label << ": left " << e.path().filename();
    return ok;
  }

  Plan plan_;
  std::vector<std::string> messages_;
};

TEST_F(FaultInjection, EverySaveKeepsTheOldFileOrWritesTheNewOneWhole) {
  const std::string old_bytes = "the previous file, which must survive whole";
  for (Kind& k : Kinds()) {
    SCOPED_TRACE(k.name);
    const size_t size = k.bytes().size();
    // A write that fails at every byte position of the file (of every
    // 4096th part of a bigger one).
    const size_t step = std::max<size_t>(1, size / 4096);
    for (const int error : {ENOSPC, EIO}) {
      for (size_t at = 0; at < size; at += step) {
        plan_ = {};
        plan_.what = Plan::kWriteAt;
        plan_.error = error;
        plan_.at = at;
        EXPECT_FALSE(SaveUnder(k, old_bytes, std::to_string(error) + " at " + std::to_string(at)));
      }
    }
    const struct {
      const char* label;
      Plan::What what;
      int error;
      bool succeeds;
    } cases[] = {
        {"short writes", Plan::kShortWrites, 0, true},
        {"failing sync", Plan::kSync, EIO, false},
        {"failing rename", Plan::kRename, EXDEV, false},
        {"no fault", Plan::kNothing, 0, true},
    };
    for (const auto& c : cases) {
      plan_ = {};
      plan_.what = c.what;
      plan_.error = c.error;
      // The printer appends in place: it has no sync or rename to fail.
      const bool succeeds =
          c.succeeds || (k.appends && c.what != Plan::kShortWrites && c.what != Plan::kNothing);
      EXPECT_EQ(SaveUnder(k, old_bytes, c.label), succeeds) << c.label;
    }
    plan_ = {};
  }
}

TEST_F(FaultInjection, SavesRefuseADirectoryOrAFifoAsTheTarget) {
  for (Kind& k : Kinds()) {
    SCOPED_TRACE(k.name);
    for (const bool fifo : {false, true}) {
      fs::remove_all(k.file);
      if (fifo) {
        ASSERT_EQ(mkfifo(k.file.c_str(), 0600), 0);
      } else {
        fs::create_directory(k.file);
      }
      const std::string before = k.state();
      std::string why;
      EXPECT_FALSE(k.save(why)) << (fifo ? "fifo" : "directory");
      EXPECT_FALSE(why.empty());
      EXPECT_EQ(k.state(), before);
      EXPECT_EQ(fifo ? fs::is_fifo(k.file) : fs::is_directory(k.file), true);
      fs::remove_all(k.file);
    }
  }
}

// The loaders: a file cut, removed or failing while it is read, a directory
// or a FIFO in its place, a file larger than anything the tables hold.
TEST_F(FaultInjection, LoadsMeetChangingOddAndHugeFilesWithAMessage) {
  WriteKnowledgeBaseFile(p, "GOOD.KBS");
  WriteValuesFile(p, "GOOD.VAL");
  WriteSourceFile(p, "GOOD.SAG");
  ASSERT_EQ(p.shell.pending_error, 0);
  const std::string good_kbs = KnowledgeBaseBytes(p);
  struct Loader {
    const char* name;
    const char* file;
    std::function<void(const char*)> load;
    bool sees_cuts;  // a text cut between its lines reads as a shorter text
    bool keeps_kb;   // reading a new source drops the knowledge base first
  } loaders[] = {
      {"compiled file", "GOOD.KBS", [this](const char* f) { LoadKnowledgeBase(p, f); }, true, true},
      {"values file", "GOOD.VAL", [this](const char* f) { LoadValuesFile(p, f); }, true, true},
      {"source file", "GOOD.SAG", [this](const char* f) { ReadNewSourceFile(p, f); }, false, false},
      {"help file", "GOOD.HYP", [this](const char* f) { Help(p, f, "1"); }, true, true},
  };
  std::string help;
  std::vector<std::string> errors;
  ASSERT_TRUE(CompileHelpSource("@page a\n@topic 1\nhelp\n", help, errors));
  WriteFile(Path("GOOD.HYP"), help);
  const std::string kbs = Content(Path("GOOD.KBS"));
  const std::string huge_name = "HUGE.BIN";
  {
    // Sparse: far larger than the largest file the program reads.
    const int fd = open(Path(huge_name).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kMaxReadBytes) + 1), 0);
    close(fd);
  }
  for (const Loader& l : loaders) {
    SCOPED_TRACE(l.name);
    const std::string original = Content(Path(l.file));
    const struct {
      const char* label;
      Plan::What what;
      int error;
      size_t at;
    } cases[] = {
        {"cut to nothing on open", Plan::kCutOnOpen, 0, 0},
        {"cut in the middle on open", Plan::kCutOnOpen, 0, original.size() / 2},
        {"read error at the start", Plan::kReadAt, EIO, 0},
        {"read error in the middle", Plan::kReadAt, EIO, original.size() / 2},
        {"removed on open", Plan::kRemoveOnOpen, 0, 0},
    };
    for (const auto& c : cases) {
      WriteFile(Path(l.file), original);
      plan_ = {};
      plan_.what = c.what;
      plan_.error = c.error;
      plan_.at = c.at;
      messages_.clear();
      p.shell.pending_error = 0;
      h.Run([&] { l.load(l.file); });
      plan_ = {};
      // A removed file is still whole for whoever opened it; a source cut
      // between lines is a shorter source.
      const bool cut_between_lines = c.what == Plan::kCutOnOpen && !l.sees_cuts;
      if (c.what != Plan::kRemoveOnOpen && !cut_between_lines) {
        EXPECT_TRUE(p.shell.pending_error != 0 || !messages_.empty()) << c.label;
      }
      if (p.kb.cell_count > 0) {
        EXPECT_EQ(KnowledgeBaseBytes(p), good_kbs) << c.label;
      }
      // What got loaded in the meantime is set back for the next case.
      WriteFile(Path("GOOD.KBS"), kbs);
      LoadKnowledgeBase(p, "GOOD.KBS");
    }
    for (const char* odd : {"dir", "fifo", "huge"}) {
      const std::string odd_name =
          std::string("ODD.") + fs::path(l.file).extension().string().substr(1);
      fs::remove_all(Path(odd_name));
      if (std::string(odd) == "dir") fs::create_directory(Path(odd_name));
      if (std::string(odd) == "fifo") {
        ASSERT_EQ(mkfifo(Path(odd_name).c_str(), 0600), 0);
      }
      if (std::string(odd) == "huge") fs::copy_file(Path(huge_name), Path(odd_name));
      messages_.clear();
      p.shell.pending_error = 0;
      h.Run([&] { l.load(odd_name.c_str()); });
      EXPECT_TRUE(p.shell.pending_error != 0 || !messages_.empty()) << odd;
      if (l.keeps_kb) {
        EXPECT_EQ(KnowledgeBaseBytes(p), good_kbs) << odd << ": the knowledge base changed";
      }
      fs::remove_all(Path(odd_name));
      LoadKnowledgeBase(p, "GOOD.KBS");
    }
  }
}

}  // namespace
}  // namespace sag

namespace sag {
namespace {

// A program killed at a random moment of its saves leaves each file whole:
// the one before or the one after, never a mixture. The child saves two
// versions in turn for ever; the parent kills it and reads the files back.
TEST_F(FaultInjection, KilledDuringSavesEveryFileReadsBackWhole) {
  p.platform.SetFileFaults(nullptr);
  const std::string piece = "one whole line of a listing\r\n";
  auto version = [&](int v) {
    SetSettingValue(p.msg, 3, v ? " 3" : " 7");
    p.kb.cells[2].indent = static_cast<int16_t>(v ? 4 : 2);
    p.kb.goal_object = Obj(v ? "g" : "a");
  };
  std::string kbs[2], val[2], sag[2];
  for (int v : {0, 1}) {
    version(v);
    kbs[v] = KnowledgeBaseBytes(p);
    val[v] = ValuesFileBytes(p);
    sag[v] = SourceText(p);
  }
  ASSERT_NE(kbs[0], kbs[1]);
  ASSERT_NE(val[0], val[1]);
  ASSERT_NE(sag[0], sag[1]);
  std::mt19937 random(17);
  int saved = 0;  // rounds in which the child got a save done
  for (int round = 0; round < 40; ++round) {
    WriteFile(Path("K.KBS"), kbs[0]);
    WriteFile(Path("V.VAL"), val[0]);
    WriteFile(Path("S.SAG"), sag[0]);
    WriteFile(p.platform.printer.Path(), "");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 1;; ++i) {
        version(i % 2);
        WriteKnowledgeBaseFile(p, "K.KBS");
        WriteValuesFile(p, "V.VAL");
        WriteSourceFile(p, "S.SAG");
        p.platform.printer.Send(piece);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string k = Content(Path("K.KBS")), v = Content(Path("V.VAL")),
                      s = Content(Path("S.SAG")), listing = Content(p.platform.printer.Path());
    EXPECT_TRUE(k == kbs[0] || k == kbs[1]) << "round " << round;
    if (k == kbs[1] || !listing.empty()) ++saved;
    EXPECT_TRUE(v == val[0] || v == val[1]) << "round " << round;
    EXPECT_TRUE(s == sag[0] || s == sag[1]) << "round " << round;
    std::string whole;
    while (whole.size() < listing.size()) whole += piece;
    EXPECT_EQ(listing, whole) << "round " << round;
    // The killed saves' temporary files carry the dead process's number;
    // they are hidden and replace nothing.
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().extension() == ".tmp") fs::remove(e.path());
  }
  // Else the kills all came before the first save and proved nothing.
  EXPECT_GT(saved, 10);
  RecordProperty("rounds_with_saves", saved);
}

}  // namespace
}  // namespace sag
