/*
 * Prepares what a fuzz harness runs on: compiled message and help files in a scratch directory,
 * the demo knowledge base, and complete programs fed from a script of keys. The first use of
 * GetAssets builds the files; Tables loads the messages from them once, and each Rig copies those
 * tables instead of reading the files again. All Rigs of a process use one work directory, and
 * constructing a Rig empties it, so a second Rig wipes the files of one still alive. Any failure
 * on the way ends the process through Fail.
 */
#include "common.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/startup.h"
#include "engine/inference.h"
#include "help/help_source.h"
#include "kb/compiled_file.h"
#include "kb/objects.h"
#include "kb/source_file.h"
#include "ui/message_source.h"
#include "ui/messages.h"
#include "platform/keys.h"
#include "ui/screen.h"

namespace sag::fuzz {
namespace {

namespace fs = std::filesystem;

// An empty file gives an empty string; only a file that cannot be opened ends the run.
std::string ReadOrDie(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteOrDie(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write " + path);
}

std::string CompileMessages(const std::string& path) {
  MessageSource source;
  const auto errors = ParseMessageSource(ReadOrDie(path), source);
  if (!errors.empty()) Fail(path + ":" + std::to_string(errors[0].line) + ": " + errors[0].message);
  return CompileMessageFile(source);
}

std::string g_scratch;  // removed at exit

// Works from g_scratch and not from GetAssets().dir: this handler is registered while the assets
// are still being built, so at exit their destructor runs before it. After Fail it does not run at
// all, as abort skips exit handlers.
void RemoveScratch() {
  std::error_code ignored;
  if (!g_scratch.empty()) fs::remove_all(g_scratch, ignored);
}

Assets MakeAssets() {
  Assets a;
  // Questions and commands of a fuzzed run must never start a real shell.
  setenv("COMSPEC", "/bin/true", 1);
  // /dev/shm is held in memory on Linux, which spares the disk the files that are rewritten for
  // every Rig.
  const char* base = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  std::string templ = std::string(base) + "/sagrino-fuzz-XXXXXX";
  // mkdtemp replaces the six X's in place, so templ holds the real name only after this call.
  if (!mkdtemp(templ.data())) Fail("cannot make a scratch directory");
  a.dir = templ;
  g_scratch = a.dir;
  std::atexit(RemoveScratch);
  // One program directory per language, since the message file is looked up beside the program
  // path. Both get the same help file.
  fs::create_directories(a.dir + "/prog");
  fs::create_directories(a.dir + "/prog-it");
  a.program_path = a.dir + "/prog/SAGRINO";

  const std::string src = SAGRINO_SOURCE_DIR;
  a.english_msg = CompileMessages(src + "/messages/english.txt");
  a.italian_msg = CompileMessages(src + "/messages/italian.txt");
  std::vector<std::string> errors;
  if (!CompileHelpSource(ReadOrDie(src + "/help/english.txt"), a.help, errors))
    Fail("help/english.txt: " + errors[0]);
  WriteOrDie(a.dir + "/prog/SAGRINO.MSG", a.english_msg);
  WriteOrDie(a.dir + "/prog/SAGRINO.HLP", a.help);
  WriteOrDie(a.dir + "/prog-it/SAGRINO.MSG", a.italian_msg);
  WriteOrDie(a.dir + "/prog-it/SAGRINO.HLP", a.help);
  a.demo_sag = ReadOrDie(src + "/examples/DEMO.SAG");
  return a;
}

// Compares whole entries between commas, without trimming spaces: in "item,italian" the pieces are
// 0-4 and 5-12, so "italian" matches and "ital" does not. The <= also tests the empty piece of an
// empty list or after a last comma.
bool ContainsWord(std::string_view list, std::string_view word) {
  size_t at = 0;
  while (at <= list.size()) {
    size_t end = list.find(',', at);
    if (end == std::string_view::npos) end = list.size();
    if (list.substr(at, end - at) == word) return true;
    at = end + 1;
  }
  return false;
}

// An entry's chance grows with the number of times it is added, so Enter at 12 comes up far more
// often than a single letter. Adding, removing or moving entries changes the keys a saved input
// stands for, and entries beyond the 256th could not be reached by a byte.
std::vector<std::string> MakeKeyTable() {
  std::vector<std::string> t;
  auto add = [&](int times, const std::string& k) {
    for (int i = 0; i < times; ++i) t.push_back(k);
  };
  for (char c = 'a'; c <= 'z'; ++c) add(1, std::string(1, c));
  for (char c : std::string("ACDEFINOQSTVW")) add(1, std::string(1, c));
  for (char c = '0'; c <= '9'; ++c) add(1, std::string(1, c));
  for (char c : std::string(".='()+-*<>,^?_&|@%\"!#$;[]{}~")) add(1, std::string(1, c));
  add(3, " ");
  add(12, key::Enter);
  add(6, key::Esc);
  add(5, key::F3);
  for (int n = 1; n <= 10; ++n) add(n == 2 ? 2 : 1, FunctionKey(n));
  for (const std::string& k : {key::ShiftF1,
                               key::AltF1,
                               ShiftFunctionKey(3),
                               key::Up,
                               key::Down,
                               key::Left,
                               key::Right,
                               key::Home,
                               key::End,
                               key::PgUp,
                               key::PgDn,
                               key::Ins,
                               key::Del,
                               key::CtrlHome,
                               key::CtrlEnd,
                               key::CtrlPgUp,
                               key::CtrlPgDn,
                               key::CtrlLeft,
                               key::CtrlRight,
                               key::Backspace,
                               key::Tab,
                               ExtendedKey(15),
                               ExtendedKey(200),
                               std::string("\x7f"),
                               std::string("\x82"),
                               std::string("\xe1"),
                               std::string("\xfe")})
    add(1, k);
  for (char c = 'A'; c <= 'Z'; ++c)
    if (c != 'H' && c != 'I' && c != 'M') add(1, std::string(1, static_cast<char>(c - '@')));
  for (const char* w :
       {"plant",      "cactus",  "light",    "window",        "skill",
        "years",      "pets",    "wishes",   "fern",          "humid_room",
        "away_often", "y",       "n",        "yes",           "no",
        "south",      "demo",    "'bright",  "light='bright", "IF ",
        "ELSE",       "END IF",  "TEXT ",    "DEFINE ",       "QUESTION ",
        "ASK ",       "VALUE ",  "WEIGHT ",  "AND ",          "OR ",
        "NOT ",       "SELECT ", "FORGET ",  "SHOW ",         "HELP ",
        "EXIT",       "TEST ",   "DEFAULT ", "CHOICES ",      "COMMAND ",
        "MARK",       "sqrt(",   "log(",     "1e308",         "99999999999999999999",
        "X.KBS",      "X.SAG",   "X.VAL",    "DEMO.KBS",      "DEMO.SAG",
        "*.*",        "?"})
    add(1, w);
  return t;
}

// The tables a message file fills, read once per language: every rig then
// starts from a copy, as if it had read the file itself.
const MessageTables& Tables(bool italian) {
  // Builds its Program by hand because the Rig constructor calls Tables, and entering a static's
  // initialisation again from within itself is undefined. The tables are returned by value, as the
  // Program ends with the lambda.
  auto load = [](const std::string& program_path) {
    HeadlessBackend backend;
    Platform platform(backend);
    Program p(platform);
    p.platform.files.SetProgramPath(program_path);
    if (!LoadMessageFile(p)) Fail("the message file does not load: " + p.shell.exit_message);
    BuildLookupStrings(p);
    return p.msg;
  };
  // Both languages load on the first call, whichever is asked for.
  static const MessageTables english = load(GetAssets().program_path);
  static const MessageTables italian_tables = load(GetAssets().dir + "/prog-it/SAGRINO");
  return italian ? italian_tables : english;
}

}  // namespace

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "\nFUZZ PROPERTY FAILED: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

const Assets& GetAssets() {
  static const Assets assets = MakeAssets();
  return assets;
}

// The first call constructs a Rig and so empties the work directory, even that of a Rig already
// alive; get the bytes before putting other files there. A message shown while reading counts as
// failure, just like a pending error.
const std::string& DemoKbs() {
  static const std::string kbs = [] {
    Rig rig;
    rig.Put("DEMO.SAG", GetAssets().demo_sag);
    ReadNewSourceFile(rig.p(), "DEMO.SAG");
    if (rig.p().shell.pending_error != 0 || !rig.messages.empty())
      Fail("the demo does not read: " + (rig.messages.empty() ? "" : rig.messages[0]));
    return KnowledgeBaseBytes(rig.p());
  }();
  return kbs;
}

// With the variable unset no property is strict; "all" in the list turns on every one.
bool Strict(std::string_view property) {
  const char* env = std::getenv("SAGRINO_FUZZ_STRICT");
  if (env == nullptr) return false;
  return ContainsWord(env, "all") || ContainsWord(env, property);
}

Rig::Rig(std::string keys, bool italian) : backend_(std::move(keys)) {
  const Assets& a = GetAssets();
  // Emptied and made again so that no file of an earlier run can influence this one.
  dir_ = a.dir + "/work";
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
  fs::create_directories(dir_);
  platform_ = std::make_unique<Platform>(backend_, dir_);
  program_ = std::make_unique<Program>(*platform_);
  Program& p = *program_;
  p.platform.files.SetProgramPath(italian ? a.dir + "/prog-it/SAGRINO" : a.program_path);
  // As loading the message file leaves the program.
  p.msg = Tables(italian);
  p.kb.cap = CapacitiesForModel(p.shell.memory_model);
  p.shell.colour = -1;
  p.screen.rows = kScreenRows;
  p.screen.cols = kScreenCols;
  // The tables, capacities and screen size are in place before StartProgram. The sink is attached
  // after it, so messages collects only what is shown once start-up is over.
  StartProgram(p);
  p.shell.message_sink = &messages;
}

// Members go in reverse order of declaration: program, platform, backend, each before what it was
// built on. The messages vector, declared first, outlives the program that points to it.
Rig::~Rig() = default;

void Rig::Put(const std::string& name, std::string_view bytes) const {
  WriteOrDie(dir_ + "/" + name, bytes);
}

std::string Rig::Get(const std::string& name) const {
  return ReadOrDie(dir_ + "/" + name);
}

// Byte 0 gives "a", 25 "z" and 26 "A"; values past the table's end wrap round to its start.
// max_keys counts table entries, not characters, so a whole word such as "DEMO.KBS" uses up one.
std::string KeysFromBytes(const uint8_t* data, size_t size, size_t max_keys) {
  static const std::vector<std::string> table = MakeKeyTable();
  std::string keys;
  for (size_t i = 0; i < size && i < max_keys; ++i) keys += table[data[i] % table.size()];
  return keys;
}

}  // namespace sag::fuzz
