/*
 * Runs the file layer against a real scratch directory: DOS-style names go in, and the tests look
 * at which host file was reached, which error number came back and which bytes are on disk.
 * Reading, writing and appending return their error number directly, while scans, existence checks
 * and deletes leave it in the FileSystem object, where ErrorCode and ErrorFlag pick it up. Failure
 * cases also check that output strings, old contents and the directory listing are unchanged. The
 * last tests need no files: they cover the little-endian and fixed-width fields, and a reader
 * whose first failure sticks.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "harness.h"
#include "platform/byte_io.h"

namespace sag {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// A fresh directory per test, the base directory of its file system.
class FilesTest : public ::testing::Test {
 protected:
  // Replaces the default object, whose base is empty and would resolve names against the current
  // directory, by one based in the scratch directory.
  void SetUp() override { files_ = FileSystem(dir_); }

  std::string Path(const std::string& rel) const { return dir_ + "/" + rel; }
  // Creates missing parent directories first, because ofstream does not. The temporary stream
  // closes at the end of the statement, so the bytes are in the file before the next call looks at
  // it.
  void Make(const std::string& rel, const std::string& content = "x") const {
    fs::create_directories(fs::path(Path(rel)).parent_path());
    std::ofstream(Path(rel), std::ios::binary) << content;
  }
  std::string Content(const std::string& rel) const { return test::ReadFile(Path(rel)); }
  Names Entries() const { return test::FileNames(dir_); }
  // The base directory as the program would write it: upper case, "\".
  std::string DosDir() const {
    // For a base of "/tmp/ab" this gives "\TMP\AB": a rooted name without a drive, which finds its
    // way back only if every component is looked up regardless of case.
    std::string s = dir_;
    for (char& c : s) c = c == '/' ? '\\' : static_cast<char>(std::toupper(c));
    return s;
  }
  // Root passes permission checks, so tests that expect a refusal skip themselves when this is
  // true.
  static bool IsRoot() { return geteuid() == 0; }

  // Must be declared before dir_, which is initialised from it: members are built in declaration
  // order.
  test::ScratchDir scratch_{"files"};
  std::string dir_ = scratch_.path();
  FileSystem files_;
};

// Components are matched one by one regardless of case. From the first one that does not exist,
// the rest is kept as written, with "\" turned into "/". A drive letter is dropped, and an empty
// or overlong name gives an empty path.
TEST_F(FilesTest, HostPathMapsDosNames) {
  Make("demo.kbs");
  Make("Sub/Deep/kb.kbs");
  struct Case {
    std::string dos;
    std::string host;
  } cases[] = {
      {"DEMO.KBS", Path("demo.kbs")},
      {"demo.kbs", Path("demo.kbs")},
      {"X:DEMO.KBS", Path("demo.kbs")},  // drive without "\" stays relative
      {"SUB\\DEEP\\KB.KBS", Path("Sub/Deep/kb.kbs")},
      {"sub/deep\\Kb.Kbs", Path("Sub/Deep/kb.kbs")},
      {"SUB\\NEW.KBS", Path("Sub/NEW.KBS")},             // new file keeps its name
      {"NEWDIR\\Sub\\X.KBS", Path("NEWDIR/Sub/X.KBS")},  // nothing looked up past a gap
      {DosDir() + "\\SUB\\DEEP\\KB.KBS", Path("Sub/Deep/kb.kbs")},
      {"C:" + DosDir() + "\\DEMO.KBS", Path("demo.kbs")},
      {"X:\\TMP", "/tmp"},
      {"\\", "/"},
      {"SUB\\\\DEEP\\KB.KBS", Path("Sub/Deep/kb.kbs")},
      {"", ""},
      {std::string(65, 'A'), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(files_.HostPath(c.dos), c.host) << c.dos;
  // 60 + 4 = 64 characters is the longest name accepted; the 65 in the table is one too many. The
  // limit counts the DOS name, not the longer host path that results.
  EXPECT_EQ(files_.HostPath(std::string(60, 'A') + ".KBS"), Path(std::string(60, 'A') + ".KBS"));
}

TEST_F(FilesTest, HostPathPrefersExactSpellingThenSortedOrder) {
  Make("aB.kbs", "lower");
  Make("Ab.kbs", "upper");
  EXPECT_EQ(files_.HostPath("aB.kbs"), Path("aB.kbs"));
  EXPECT_EQ(files_.HostPath("Ab.kbs"), Path("Ab.kbs"));
  // Neither file is spelled this way, so the first in byte order wins: "A" (65) sorts before "a"
  // (97). That keeps the choice independent of the order in which the directory returns its
  // entries.
  EXPECT_EQ(files_.HostPath("AB.KBS"), Path("Ab.kbs"));
  EXPECT_EQ(files_.HostPath("ab.kbs"), Path("Ab.kbs"));
}

// The names must not exist, or the spelling found on disk would come back instead of the one
// passed in.
TEST(FilesHostPath, EmptyBaseStaysRelativeToTheCurrentDirectory) {
  FileSystem files;
  EXPECT_EQ(files.HostPath("NO-SUCH-DIR\\NO-SUCH.KBS"), "NO-SUCH-DIR/NO-SUCH.KBS");
  EXPECT_EQ(files.HostPath("X:NO-SUCH.KBS"), "NO-SUCH.KBS");
}

// A dot in the pattern can match the end of a name without an extension: "*.*" and "DEMO.*" accept
// such names, and "*." accepts nothing else. "A*A*A" against "AAAA" needs a star that can grow
// after a first try: if both stars take nothing, one "A" is left over, so one of them must take
// it.
TEST(FilesWildcard, MatchesLikeDos) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.KBS", "demo.kbs", true},
      {"*.KBS", "demo.kbs.bak", false},
      {"*.KBS", "demo.sag", false},
      {"*.KBS", ".kbs", true},
      {"D?MO.KBS", "demo.kbs", true},
      {"D?MO.KBS", "dmo.kbs", false},
      {"*", "anything", true},
      {"*.*", "README", true},
      {"*.*", "a.b", true},
      {"DEMO.*", "DEMO", true},
      {"*.", "README", true},
      {"*.", "a.kbs", false},
      {"*A*B*", "xxAyyBzz", true},
      {"*A*B*", "xxByyAzz", false},
      {"A*A*A", "AAAA", true},
      {"?", "", false},
      {"", "", true},
      {"", "a", false},
      {"DEMO.KBS", "Demo.Kbs", true},
      {"DEMO.KBS", "demo.kb", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

TEST_F(FilesTest, ScansListOrdinaryFilesWithDosNames) {
  Make("demo.kbs");
  Make("OTHER.KBS");
  Make("b.KbS");
  Make("B.kbs");  // the same DOS name twice: listed once
  Make("long_name_file.kbs");
  Make(".hidden.kbs");
  Make("notes.sag");
  fs::create_directory(Path("dir.kbs"));
  // The link is matched and listed by its own name, LINK.KBS, although its target ends in .sag;
  // the target only decides that it counts as an ordinary file.
  fs::create_symlink(Path("notes.sag"), Path("link.kbs"));
  fs::create_symlink(Path("gone"), Path("dangling.kbs"));

  // Nine entries match the pattern by name. The long name, the dot file, the directory and the
  // dangling link drop out, and the two spellings of B.KBS merge: 9 - 4 - 1 = 4. The result is in
  // upper case and sorted.
  EXPECT_EQ(files_.ListFiles("*.KBS"), (Names{"B.KBS", "DEMO.KBS", "LINK.KBS", "OTHER.KBS"}));
  EXPECT_FALSE(files_.ErrorFlag());
  EXPECT_EQ(files_.CountFiles("*.kbs"), 4);
  EXPECT_TRUE(files_.FileExists("*.kbs"));
  EXPECT_EQ(files_.ListFiles("?EMO.*"), (Names{"DEMO.KBS"}));
  // The directory part of a pattern chooses where to look and is not repeated in the names
  // returned.
  EXPECT_EQ(files_.ListFiles(DosDir() + "\\*.SAG"), (Names{"NOTES.SAG"}));
  EXPECT_EQ(files_.ListFiles("X:*.SAG"), (Names{"NOTES.SAG"}));

  // Exact names: a long name exists but is never listed; a directory is no file.
  EXPECT_TRUE(files_.FileExists("LONG_NAME_FILE.KBS"));
  EXPECT_EQ(files_.CountFiles("LONG_NAME_FILE.KBS"), 0);
  EXPECT_FALSE(files_.FileExists("DIR.KBS"));
  EXPECT_FALSE(files_.FileExists("DANGLING.KBS"));
  EXPECT_TRUE(files_.FileExists("LINK.KBS"));
  EXPECT_EQ(files_.ListFiles("demo.KBS"), (Names{"DEMO.KBS"}));
}

// An empty result is an ordinary answer for FileExists and CountFiles but error 53 for ListFiles.
// A missing directory (76) or an unusable pattern (64) is an error for all three.
TEST_F(FilesTest, NoMatchFailsOnlyForListFiles) {
  Make("demo.kbs");
  struct Case {
    std::string pattern;
    bool exists;
    int count;
    int exists_code;  // also the code CountFiles leaves
    int list_code;
  } cases[] = {
      {"*.VAL", false, 0, 0, 53},
      {"NOPE.KBS", false, 0, 0, 53},
      {"NODIR\\*.KBS", false, 0, 76, 76},
      {"NODIR\\X.KBS", false, 0, 76, 76},
      {"DEMO.KBS\\X.KBS", false, 0, 76, 76},  // a file used as a directory
      {"", false, 0, 64, 64},
      {std::string(65, '*'), false, 0, 64, 64},
      {"*.KBS", true, 1, 0, 0},
  };
  for (const Case& c : cases) {
    // The error state belongs to the latest call, so each check has to follow its own call
    // directly. The last row expects 0 after rows that failed, which shows that a successful call
    // clears the old number.
    EXPECT_EQ(files_.FileExists(c.pattern), c.exists) << c.pattern;
    EXPECT_EQ(files_.ErrorCode(), c.exists_code) << c.pattern;
    EXPECT_EQ(files_.CountFiles(c.pattern), c.count) << c.pattern;
    EXPECT_EQ(files_.ErrorCode(), c.exists_code) << c.pattern;
    EXPECT_EQ(files_.ListFiles(c.pattern).size(), static_cast<size_t>(c.count)) << c.pattern;
    EXPECT_EQ(files_.ErrorCode(), c.list_code) << c.pattern;
    EXPECT_EQ(files_.ErrorFlag(), c.list_code != 0) << c.pattern;
  }
}

TEST_F(FilesTest, UnreadableDirectoryAnswersNothing) {
  if (IsRoot()) GTEST_SKIP() << "root reads every directory";
  Make("locked/a.kbs");
  fs::permissions(Path("locked"), fs::perms::none);
  // The count alone looks like an empty directory; error 70 is what tells the two apart.
  EXPECT_EQ(files_.CountFiles("LOCKED\\*.KBS"), 0);
  EXPECT_EQ(files_.ErrorCode(), 70);
  EXPECT_TRUE(files_.ListFiles("LOCKED\\*.KBS").empty());
  EXPECT_EQ(files_.ErrorCode(), 70);
}

TEST_F(FilesTest, ReadFailuresGiveDosErrorNumbers) {
  // The length is given because the data holds a zero byte; built from the bare literal, the
  // string would end after three bytes. The CR LF at the end shows that reading does not translate
  // line ends.
  Make("demo.kbs", std::string("\x4E\x61\xBC\x00\r\n", 6));
  fs::create_directory(Path("dir"));
  std::string bytes = "untouched";
  struct Case {
    std::string name;
    int code;
  } cases[] = {
      {"NOPE.KBS", 53}, {"NODIR\\DEMO.KBS", 76},    {"DEMO.KBS\\X", 76},        {"DIR", 75},
      {"", 64},         {std::string(65, 'A'), 64}, {std::string(64, 'A'), 53},
  };
  // A failed read must leave the caller's string as it was. The 64-character name passes the
  // length check and fails later as not found (53), while 65 characters are refused at once (64).
  for (const Case& c : cases) {
    EXPECT_EQ(files_.ReadFile(c.name, bytes), c.code) << c.name;
    EXPECT_EQ(bytes, "untouched") << c.name;
  }
  EXPECT_EQ(files_.ReadFile("Demo.Kbs", bytes), 0);
  EXPECT_EQ(bytes, std::string("\x4E\x61\xBC\x00\r\n", 6));
}

TEST_F(FilesTest, UnreadableFileIsPermissionDenied) {
  if (IsRoot()) GTEST_SKIP() << "root reads every file";
  Make("secret.kbs");
  fs::permissions(Path("secret.kbs"), fs::perms::none);
  std::string bytes;
  EXPECT_EQ(files_.ReadFile("SECRET.KBS", bytes), 70);
}

// Several host errors share one DOS number, for example a full disk and an exceeded quota both
// give 61. Zero maps to zero, so success can go through the same function.
TEST(FilesErrno, MapsToDosNumbers) {
  struct Case {
    int err;
    int dos;
  } cases[] = {
      {ENOENT, 53}, {ENOTDIR, 76}, {EACCES, 70}, {EPERM, 70},        {EROFS, 70},
      {ENOSPC, 61}, {EDQUOT, 61},  {EIO, 57},    {EMFILE, 67},       {ENFILE, 67},
      {EISDIR, 75}, {EEXIST, 58},  {EBADF, 57},  {ENAMETOOLONG, 64}, {0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DosErrorFromErrno(c.err), c.dos) << c.err;
}

TEST_F(FilesTest, DeleteFileSetsTheErrorFlag) {
  Make("Demo.kbs");
  fs::create_directory(Path("dir"));
  files_.DeleteFile("DEMO.KBS");
  EXPECT_FALSE(files_.ErrorFlag());
  EXPECT_FALSE(fs::exists(Path("Demo.kbs")));
  struct Case {
    std::string name;
    int code;
  } cases[] = {{"DEMO.KBS", 53}, {"NODIR\\DEMO.KBS", 76}, {"DIR", 75}, {"", 64}, {"*.*", 53}};
  // The first row repeats the name just deleted, so it now gives 53.
  for (const Case& c : cases) {
    files_.DeleteFile(c.name);
    EXPECT_EQ(files_.ErrorCode(), c.code) << c.name;
  }
  EXPECT_TRUE(fs::is_directory(Path("dir")));
}

TEST_F(FilesTest, WriteFileReplacingReplacesTheFileItFinds) {
  // The literal is split because a hex escape takes in every hex digit after it: "\x00" followed
  // directly by "1" would be read as one longer escape. The parts add up to 4 + 4 + 2 + 1 = 11
  // bytes.
  const std::string bytes(
      "\x4E\x61\xBC\x00"
      "1.02\r\n\xFF",
      11);
  ASSERT_EQ(files_.WriteFileReplacing("NEW.KBS", bytes), 0);
  EXPECT_EQ(Content("NEW.KBS"), bytes);

  // The old text is longer than the new one, so a write that did not cut the file would leave a
  // visible tail. The group-read mode set next must survive the replacement.
  Make("demo.kbs", "old contents that are longer");
  fs::permissions(Path("demo.kbs"),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(files_.WriteFileReplacing("DEMO.KBS", "new"), 0);
  EXPECT_EQ(Content("demo.kbs"), "new");
  EXPECT_EQ(fs::status(Path("demo.kbs")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Entries(), (Names{"NEW.KBS", "demo.kbs"}));  // no temporary left over

  // Through a link the file it points to is replaced, the link stays.
  fs::create_symlink(Path("demo.kbs"), Path("link.kbs"));
  // Replacing the link itself would leave demo.kbs with its old text, which the two checks below
  // would notice.
  ASSERT_EQ(files_.WriteFileReplacing("LINK.KBS", "via link"), 0);
  EXPECT_TRUE(fs::is_symlink(Path("link.kbs")));
  EXPECT_EQ(Content("demo.kbs"), "via link");

  ASSERT_EQ(files_.WriteFileReplacing("EMPTY.KBS", ""), 0);
  EXPECT_TRUE(fs::exists(Path("EMPTY.KBS")));
  EXPECT_EQ(fs::file_size(Path("EMPTY.KBS")), 0u);
}

TEST_F(FilesTest, FailedWriteKeepsThePreviousFile) {
  Make("demo.kbs", "previous");
  fs::create_directory(Path("dir"));
  // Compared after the failures, so that a temporary file left behind shows up as an extra entry.
  const Names before = Entries();

  files_.SimulateWriteError(61);
  EXPECT_EQ(files_.WriteFileReplacing("DEMO.KBS", std::string(100000, 'n')), 61);
  EXPECT_EQ(Content("demo.kbs"), "previous");
  EXPECT_EQ(Entries(), before);
  // The simulated error stays in force until it is set back to 0; without this the codes below
  // could come from the simulation and not from the names.
  files_.SimulateWriteError(0);

  struct Case {
    std::string name;
    int code;
  } cases[] = {{"NODIR\\X.KBS", 76}, {"DIR", 75}, {"", 64}, {std::string(65, 'A'), 64}};
  for (const Case& c : cases) EXPECT_EQ(files_.WriteFileReplacing(c.name, "x"), c.code) << c.name;
  EXPECT_EQ(Entries(), before);
}

TEST_F(FilesTest, ReadOnlyFileOrDirectoryRefusesTheWrite) {
  if (IsRoot()) GTEST_SKIP() << "root writes everywhere";
  Make("ro.kbs", "read only");
  fs::permissions(Path("ro.kbs"), fs::perms::owner_read);
  // The directory is writable, and POSIX would allow a rename over a read-only file there.
  // Expecting 70 means the permission of the file itself has to be respected.
  EXPECT_EQ(files_.WriteFileReplacing("RO.KBS", "x"), 70);
  EXPECT_EQ(Content("ro.kbs"), "read only");

  Make("locked/demo.kbs", "previous");
  // Here the file is writable but its directory is not. Read and search permission remain, so the
  // name can still be looked up and the entries counted below.
  fs::permissions(Path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(files_.WriteFileReplacing("LOCKED\\DEMO.KBS", "new"), 70);
  EXPECT_EQ(Content("locked/demo.kbs"), "previous");
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("locked")), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, AppendToFileAddsOrKeepsTheOldLength) {
  ASSERT_EQ(files_.AppendToFile("LIST.TXT", "one\r\n"), 0);
  // The lower-case name must find LIST.TXT, created by the first call; otherwise a second file
  // would appear and the text would not be joined.
  ASSERT_EQ(files_.AppendToFile("list.txt", "two\r\n"), 0);
  EXPECT_EQ(Content("LIST.TXT"), "one\r\ntwo\r\n");

  files_.SimulateWriteError(61);
  // Text that reached the file before the failure must be taken off again, so the old length is
  // what counts.
  EXPECT_EQ(files_.AppendToFile("LIST.TXT", "three\r\n"), 61);
  EXPECT_EQ(Content("LIST.TXT"), "one\r\ntwo\r\n");
  files_.SimulateWriteError(0);

  fs::create_directory(Path("dir"));
  EXPECT_EQ(files_.AppendToFile("NODIR\\LIST.TXT", "x"), 76);
  EXPECT_EQ(files_.AppendToFile("DIR", "x"), 75);
  EXPECT_EQ(files_.AppendToFile("", "x"), 64);
}

// Opening a pipe with nobody at the other end normally blocks, so a wrong order of checks would
// hang this test, not just fail it. Appending is only required to fail, with no particular number.
TEST_F(FilesTest, NamedPipesFailInsteadOfWaiting) {
  ASSERT_EQ(mkfifo(Path("pipe.kbs").c_str(), 0600), 0);
  std::string bytes;
  EXPECT_EQ(files_.ReadFile("PIPE.KBS", bytes), 75);
  EXPECT_NE(files_.AppendToFile("PIPE.KBS", "x"), 0);
  EXPECT_EQ(files_.WriteFileReplacing("PIPE.KBS", "x"), 75);
  EXPECT_FALSE(files_.FileExists("PIPE.KBS"));
  EXPECT_EQ(files_.CountFiles("*.KBS"), 0);
}

TEST(FilesProgramPath, RealPathWithBackslashes) {
  FileSystem files;
  char real[PATH_MAX];
  ASSERT_NE(realpath("/proc/self/exe", real), nullptr);
  std::string expected = real;
  std::replace(expected.begin(), expected.end(), '/', '\\');
  const std::string path = files.ProgramPath();
  EXPECT_EQ(path, expected);
  EXPECT_EQ(path.find('/'), std::string::npos);
  // HostPath refuses names over the limit, and a deep build directory can exceed it, so the way
  // back is checked only for a path that fits.
  if (path.size() <= kMaxFileNameLength) {
    EXPECT_EQ(files.HostPath(path), real);
    EXPECT_TRUE(files.FileExists(path));
  }

  // A path set by hand comes back unchanged, drive and all. The empty string counts as set too and
  // does not bring the real path back.
  files.SetProgramPath("C:\\SAGRINO\\SAGRINO.EXE");
  EXPECT_EQ(files.ProgramPath(), "C:\\SAGRINO\\SAGRINO.EXE");
  files.SetProgramPath("");
  EXPECT_EQ(files.ProgramPath(), "");
}

TEST_F(FilesTest, ProgramPathInAnyCaseFindsFilesBesideIt) {
  Make("bin/sagrino");
  Make("bin/SAGRINO.MSG", "messages");
  // The program path is given in upper case while the directory on disk is "bin", so the file
  // beside the program is found only through the case-blind lookup.
  files_.SetProgramPath(DosDir() + "\\BIN\\SAGRINO");
  std::string bytes;
  EXPECT_EQ(files_.ReadFile(files_.ProgramPath() + ".MSG", bytes), 0);
  EXPECT_EQ(bytes, "messages");
}

// The low byte comes first: 0x1234 is stored as 34 12, and -5, which is 0xFFFB in 16 bits, as FB
// FF.
TEST(FilesByteIo, LittleEndianFields) {
  struct Case {
    int16_t value;
    const char* bytes;
  } cases[] = {{0, "\x00\x00"},     {1, "\x01\x00"},      {-1, "\xFF\xFF"}, {0x1234, "\x34\x12"},
               {32767, "\xFF\x7F"}, {-32768, "\x00\x80"}, {-5, "\xFB\xFF"}};
  for (const Case& c : cases) {
    std::string out;
    PutInt16(out, c.value);
    EXPECT_EQ(out, std::string(c.bytes, 2)) << c.value;
    EXPECT_EQ(GetInt16(out, 0), c.value);
  }
  std::string sig;
  PutInt32(sig, 12345678);
  EXPECT_EQ(sig, std::string("\x4E\x61\xBC\x00", 4));
  EXPECT_EQ(GetInt32(sig, 0), 12345678);
  // The Put functions append, so the second number starts at offset 4.
  PutInt32(sig, -2);
  EXPECT_EQ(GetInt32(sig, 4), -2);

  std::string field;
  // Fields have a fixed width: "demo" is padded with two spaces to 6, and "toolong" is cut to 3.
  PutField(field, "demo", 6);
  PutField(field, "toolong", 3);
  EXPECT_EQ(field, "demo  too");
}

TEST(FilesByteIo, ReadingPastTheEndIsInputPastEnd) {
  // The split keeps "abc" out of the escape before it, since all three letters are hex digits. The
  // layout is a 4-byte number, a 2-byte length of 3, the text and one spare byte.
  const std::string bytes(
      "\x4E\x61\xBC\x00\x03\x00"
      "abc\x07",
      10);
  ByteReader r(bytes);
  int32_t sig = 0;
  int16_t count = 0;
  std::string text;
  uint8_t b = 0;
  EXPECT_EQ(r.ReadInt32(sig), 0);
  EXPECT_EQ(sig, 12345678);
  EXPECT_EQ(r.ReadInt16(count), 0);
  EXPECT_EQ(r.Read(static_cast<size_t>(count), text), 0);
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(r.Remaining(), 1u);
  EXPECT_EQ(r.ReadInt16(count), 62);  // one byte short: nothing consumed
  EXPECT_EQ(count, 3);
  // One byte is left and would satisfy this read, but after the first failure nothing more is
  // delivered: b keeps its 0 and the position stays at 4 + 2 + 3 = 9.
  EXPECT_EQ(r.ReadByte(b), 62);  // the failure sticks
  EXPECT_EQ(b, 0);
  EXPECT_EQ(r.Error(), 62);
  EXPECT_EQ(r.Position(), 9u);
}

TEST(FilesByteIo, ReadsTextLines) {
  // CR LF and a lone LF both end a line, an empty line is returned as such, and the last line
  // needs no ending.
  ByteReader r("first\r\n\r\nlf only\nlast");
  Names lines;
  std::string line;
  while (r.ReadLine(line) == 0) lines.push_back(line);
  EXPECT_EQ(lines, (Names{"first", "", "lf only", "last"}));
  EXPECT_EQ(r.Error(), 62);

  ByteReader ends("a\r\n");
  EXPECT_EQ(ends.ReadLine(line), 0);
  EXPECT_EQ(ends.ReadLine(line), 62);  // no empty line after the last CR LF
  ByteReader empty("");
  EXPECT_EQ(empty.ReadLine(line), 62);
}

}  // namespace
}  // namespace sag
