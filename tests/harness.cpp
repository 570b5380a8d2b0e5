/*
 * Builds a complete program on an in-memory backend so that tests can queue keys and compare what
 * the screen shows, and supplies the files, environment and texts such tests run on. The Harness
 * constructor leaves numbered placeholder messages in the program; the text loaders then overwrite
 * just the entries a test needs, so they must run after it. NewKbProgram builds on the Harness,
 * and LoadSourceLines feeds source text to the program it returns. EnvVar and ScratchDir undo
 * their effect in their destructors, so they have to outlive the code that relies on them.
 */
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "english_tables.h"
#include "kb/objects.h"
#include "kb/source_file.h"
#include "kb/tables.h"
#include "platform/cp437.h"
#include "platform/keys.h"

namespace sag::test {

Harness::Harness(std::string base_dir)
    : platform_(std::make_unique<Platform>(backend_, std::move(base_dir))),
      program_(std::make_unique<Program>(*platform_)) {
  program_->kb.Allocate(CapacitiesForModel(program_->shell.memory_model));
  LoadFixtureMessages(*program_);
  SetUpScreen(*program_);
  SelectRegion(*program_, kWorkArea);
  NormalColours(*program_);
}

void Harness::Keys(std::string_view script) {
  size_t at = 0;
  auto keys = ParseKeyScript(script, &at);
  // A failed ASSERT returns from this function alone: no key is queued, and the calling test
  // carries on unless it checks for the failure.
  ASSERT_TRUE(keys.has_value()) << "bad key script at " << at << ": " << script;
  backend_.AddKeys(*keys);
}

std::string Harness::Row(int r) const {
  std::string s = Cp437ToUtf8(program_->console().RowText(r));
  // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string is
  // erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::string Harness::Screen() const { return ScreenText(program_->console()); }

EnvVar::EnvVar(const char* name, const std::optional<std::string>& value) : name_(name) {
  // Copied before the change below, since setenv or unsetenv may invalidate the pointer getenv
  // returned.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

EnvVar::~EnvVar() {
  // No old value means the variable was unset, which differs from having been set to "".
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScratchDir::ScratchDir(std::string_view tag) {
  std::string name = "/tmp/sagrino-" + std::string(tag) + "-XXXXXX";
  // mkdtemp overwrites the six X's in place, so name holds the real path afterwards.
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("no scratch directory: " + name);
  path_ = name;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Emptying a directory takes write and search permission on it. The error_code overloads keep a
  // failed clean-up from throwing out of the destructor.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, std::string_view bytes) {
  // The temporary stream closes at the end of this statement, so the bytes can be read back as
  // soon as the function returns.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> FileNames(const std::string& dir, std::string_view extension) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (extension.empty() || e.path().extension() == extension)
      names.push_back(e.path().filename());
  // directory_iterator promises no order.
  std::sort(names.begin(), names.end());
  return names;
}

std::string Crlf(const std::vector<std::string>& lines) {
  std::string s;
  // The last line gets its CR LF too, and an empty list gives "".
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

std::unique_ptr<Harness> NewKbProgram(const std::string& dir, int model) {
  auto h = std::make_unique<Harness>(dir);
  // The constructor has already allocated for the shell's own memory model; this call sizes the
  // tables for `model` instead.
  h->program().kb.Allocate(CapacitiesForModel(model));
  LoadEnglishTables(h->program());
  ClearKnowledgeBase(h->program());
  return h;
}

void LoadSourceLines(Harness& h, const std::string& dir, const std::vector<std::string>& lines) {
  Program& p = h.program();
  WriteFile(dir + "/T.SAG", Crlf(lines));
  // The name is passed without `dir`, so `h` must have been created with that same directory as
  // its base.
  ReadNewSourceFile(p, "T.SAG");
  ASSERT_EQ(p.shell.pending_error, 0) << h.Screen();
  ASSERT_FALSE(p.kb.source_file.empty()) << h.Screen();
  p.kb.work_mode = kIdle;
  ClearRegion(p, kWorkArea);
  ClearRegion(p, kMessageLine);
  SelectRegion(p, kWorkArea);
  LocateInRegion(p, 1, 1);
}

void SetMessage(Program& p, int n, std::string_view text) {
  // Message numbers index the table directly, with no shift by one; the text is padded to the
  // fixed message width.
  p.msg.messages[static_cast<size_t>(n)] = PadField(text, kMessageWidth);
}

void LoadFixtureMessages(Program& p) {
  // Each text carries its own number, such as "M7" for message 7, so a screen shows which message
  // was used.
  for (int n = 1; n <= kMessageCount; ++n) SetMessage(p, n, "M" + std::to_string(n));
}

void LoadConsultationTexts(Program& p) {
  const std::pair<int, const char*> texts[] = {
      {54, "at your request"},
      {61, "Answer yes or no"},
      {95, ">_"},
      {113, "Stopped"},
      {114, "Press a key"},
      {117, "Answers:"},
      {119, "Conclusions:"},
      {120, "No conclusions."},
      {130, "Save point ** set."},
      {136, "Save points:_"},
      {156, "Is it true that **?_"},
      {157, "What is the value of **?_"},
      {158, "What is **?_"},
      {163, "F3 Menu"},
      {249, "Explain,e"},
      {250, "Infer,i"},
      {251, "Printer,p"},
      {252, "Answers,a"},
      {253, "How,h"},
      {254, "Mark,m"},
      {255, "Save,s"},
      {256, "Command,c"},
      {257, "Quit,q"},
      {258, "Results,r"},
      {259, "View,v"},
      {260, "Why,w"},
      {261, "Back,b"},
  };
  for (const auto& [n, text] : texts) SetMessage(p, n, text);
}

void LoadEditorMenuTexts(Program& p) {
  const char* editor_menu[] = {"Define,", "Explanation,", "Question,", "dIsplay,",
                               "First,",  "Last,",        "View,",     "Print,"};
  // Fills 185 ("Define,") to 192 ("Print,"); the array order decides the number.
  for (int i = 0; i < 8; ++i) SetMessage(p, 185 + i, editor_menu[i]);
  const char* listings[] = {"Definitions,",  "Questions,", "Value texts,",
                            "Explanations,", "All,",       "Objects,"};
  // Fills 262 ("Definitions,") to 267 ("Objects,").
  for (int i = 0; i < 6; ++i) SetMessage(p, 262 + i, listings[i]);
  SetMessage(p, 114, "Press a key");
}

}  // namespace sag::test
