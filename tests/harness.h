// In-process driver: a program on the headless backend, keys written in the
// script notation ("demo{Enter}{F3}{Esc}"), screens compared as text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "platform/headless_backend.h"

namespace sag::test {

class Harness {
 public:
  // A program with the fixture message tables and all tables allocated.
  explicit Harness(std::string base_dir = {});

  Program& program() { return *program_; }
  Console& console() { return program_->console(); }
  HeadlessBackend& backend() { return backend_; }

  // Appends keys in the script notation; a bad script fails the test.
  void Keys(std::string_view script);
  // Runs `step` until it returns or the keys run out; true when it returned.
  template <class F>
  bool Run(F&& step) {
    try {
      step();
      return true;
    } catch (const ProgramExit&) {
      return false;
    }
  }

  // Row r (1..25) as UTF-8 without trailing blanks.
  std::string Row(int r) const;
  std::string Screen() const;
  uint8_t Attr(int row, int col) const { return program_->console().At(row, col).attr; }

 private:
  HeadlessBackend backend_;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<Program> program_;
};

// Sets or unsets an environment variable for one test and puts the old
// value back.
class EnvVar {
 public:
  EnvVar(const char* name, const std::optional<std::string>& value);
  ~EnvVar();
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A directory of one test's own under /tmp, removed with all in it at the
// end (any permission a test took from it given back first).
class ScratchDir {
 public:
  explicit ScratchDir(std::string_view tag);  // "/tmp/sagrino-<tag>-XXXXXX"
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Whole files as bytes; a file that cannot be read reads as "".
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::string_view bytes);
// The names of the files in `dir` (only those with `extension`, ".VAL"
// say, when one is given), sorted.
std::vector<std::string> FileNames(const std::string& dir, std::string_view extension = {});
// Lines joined with CR LF, the way source files are written.
std::string Crlf(const std::vector<std::string>& lines);

// A program in `dir` with the capacities of memory model `model` (whatever
// the build's model), the English tables and an empty knowledge base.
std::unique_ptr<Harness> NewKbProgram(const std::string& dir, int model = 1);
// Reads `lines` as the source file T.SAG in `dir` (the test fails on any
// listed message) and leaves the program idle on a clear work area.
void LoadSourceLines(Harness& h, const std::string& dir, const std::vector<std::string>& lines);

// A test on a program from NewKbProgram in a scratch directory of its own;
// SetUp after TearDown starts afresh, directory and all.
class KbProgramTest : public testing::Test {
 protected:
  explicit KbProgramTest(std::string tag) : tag_(std::move(tag)) {}
  void SetUp() override {
    dir_ = scratch_.emplace(tag_).path();
    h_ = NewKbProgram(dir_);
  }
  void TearDown() override {
    h_.reset();
    scratch_.reset();
  }

  Program& p() { return h_->program(); }
  Kb& kb() { return p().kb; }
  Harness& h() { return *h_; }

 private:
  std::string tag_;
  std::optional<ScratchDir> scratch_;

 protected:
  std::string dir_;
  std::unique_ptr<Harness> h_;  // goes before the directory it works in
};

// Fills message tables with "M<n>" texts and the given overrides, enough for
// the screen and menu tests before a real message file exists.
void LoadFixtureMessages(Program& p);
void SetMessage(Program& p, int n, std::string_view text);
// Short readable texts for what a consultation shows: the questions, the
// answer menu with a hot key each, the lists of answers and conclusions.
void LoadConsultationTexts(Program& p);
// The editor menu and the listing menu, a hot key each as the message file
// gives them, and "Press a key".
void LoadEditorMenuTexts(Program& p);

}  // namespace sag::test
