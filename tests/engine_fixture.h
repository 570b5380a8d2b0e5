// Knowledge bases in source form, read through the source reader, with the
// engine installed and the user's answers given by a script.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "engine/forgetting.h"
#include "engine/goal_stack.h"
#include "engine/inference.h"
#include "engine/question_asker.h"
#include "english_tables.h"
#include "harness.h"
#include "kb/objects.h"
#include "kb/source_file.h"
#include "ui/message_tables.h"
#include "ui/numbers.h"

namespace sag::test {

// The question path as it frames an answer: refused while questions are
// not allowed, for the goal and for the object just asked; on the goal
// stack while it runs; the answer stored in display mode 0. The answers
// come from a script per object name ("??" when it has none left).
class ScriptedAsker : public QuestionAsker {
 public:
  std::string AskValue(EngineLayer& p, int object, bool store) override {
    EngineState& e = p.engine;
    if (e.asking == 0 || object == p.kb.goal_object || object == e.last_asked) return "??";
    const int question = p.kb.objects[static_cast<size_t>(object)].question;
    if (PushGoal(p, question != 0 ? question : -object)) return {};
    e.asking = 0;
    const std::string name = StoredName(p.kb, object);
    asked.push_back(name);
    levels.push_back(e.goal_level);
    std::string answer = "??";
    if (auto it = answers.find(name); it != answers.end() && !it->second.empty()) {
      answer = it->second.front();
      it->second.pop_front();
    }
    // Answers mark the value as the user's.
    int16_t& type = p.kb.value_type[static_cast<size_t>(object)];
    if (type == 0 && answer != "?" && answer != "??") type = LooksNumeric(answer) ? -2 : -3;
    type = static_cast<int16_t>(-std::abs(type));
    std::string result = store ? StoreValue(p, object, answer, 0) : answer;
    e.asking = -1;
    e.last_asked = object;
    PopGoal(p);
    return result;
  }

  void Answer(const std::string& name, std::initializer_list<std::string> list) {
    for (const auto& a : list) answers[name].push_back(a);
  }

  std::map<std::string, std::deque<std::string>> answers;
  std::vector<std::string> asked;  // names in the order they were asked
  std::vector<int> levels;         // goal level of each question
};

// One directory per test and process: several build directories (and
// checkouts) may run the same test at the same time.
inline std::string TempDir() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string("sag_engine_") + info->test_suite_name() + "_" + info->name() +
                     "_" + std::to_string(getpid());
  for (char& c : name)
    if (c == '/') c = '_';
  // Test runs of other build trees may share the temporary directory.
  name += "_" + std::to_string(getpid());
  const auto dir = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

class EngineFixture : public testing::Test {
 protected:
  EngineFixture() : dir_(TempDir()), h(dir_), p(h.program()) {
    LoadEnglishTables(p);
    InstallEngine(p);
    p.engine.asker = &user;
    // Value displays in a readable form.
    SetMessage(p, 102, "^* = ^?");
    SetMessage(p, 103, "^* = ^?");
    SetMessage(p, 104, "^* = ^?");
    SetMessage(p, 105, "no");
    SetMessage(p, 106, "yes");
    SetMessage(p, 107, "unknown");
    SetMessage(p, 108, "undetermined");
  }
  ~EngineFixture() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Reads the knowledge base from source lines; the test fails on any
  // listed message.
  void Load(std::string_view source) {
    {
      std::ofstream out(dir_ + "/T.SAG", std::ios::binary);
      for (size_t at = 0; at < source.size();) {
        size_t end = source.find('\n', at);
        if (end == std::string_view::npos) end = source.size();
        out << source.substr(at, end - at) << "\r\n";
        at = end + 1;
      }
    }
    // Clearing leaves the per-object words alone; a fresh knowledge base
    // has no values.
    TruncateTrail(p, 0);
    p.kb.goal_object = 0;
    ReadNewSourceFile(p, "T.SAG");
    ASSERT_EQ(p.kb.source_file.empty(), false) << h.Screen();
    ASSERT_EQ(p.shell.pending_error, 0) << h.Screen();
    p.kb.work_mode = kConsulting;
    ClearScreen();
  }

  void ClearScreen() {
    ClearRegion(p, kWorkArea);
    ClearRegion(p, kMessageLine);
    SelectRegion(p, kWorkArea);
    LocateInRegion(p, 1, 1);
    p.screen.lines_since_pause = 0;
  }

  int Obj(std::string_view name) {
    const int o = FindObject(p.kb, name);
    EXPECT_NE(o, 0) << name;
    return o;
  }

  void Set(int n, std::string_view v) { SetSettingValue(p.msg, n, v); }

  // One run of a consultation on the object: the goal, a fresh run, its
  // value.
  std::string Consult(std::string_view name) {
    p.kb.goal_object = Obj(name);
    StartRun(p);
    return DetermineValue(p, p.kb.goal_object);
  }

  // The values of an object, first first.
  std::vector<std::string> Values(std::string_view name) {
    std::vector<std::string> out;
    int at = p.kb.value_head[static_cast<size_t>(Obj(name))];
    for (int n = 0; at > 0 && n <= p.kb.cap.values; ++n) {
      const ValueRecord& r = p.kb.trail[static_cast<size_t>(at)];
      out.push_back(TrimField(std::string_view(r.value.data(), r.value.size())));
      at = r.link;
    }
    return out;
  }

  // The trail as "name=value" records, in order; holes as "-".
  std::string Trail() {
    std::string out;
    for (int r = 1; r <= p.kb.value_count; ++r) {
      const ValueRecord& rec = p.kb.trail[static_cast<size_t>(r)];
      if (!out.empty()) out += ' ';
      if (rec.object == 0) {
        out += '-';
        continue;
      }
      out += StoredName(p.kb, rec.object) + "=" +
             TrimField(std::string_view(rec.value.data(), rec.value.size()));
    }
    return out;
  }

  // Non-empty work-area rows, trailing blanks removed.
  std::vector<std::string> Shown() {
    std::vector<std::string> out;
    for (int r = 2; r <= 23; ++r) {
      std::string row = h.Row(r);
      if (!row.empty()) out.push_back(row);
    }
    return out;
  }

  std::string dir_;
  Harness h;
  Program& p;
  ScriptedAsker user;
};

}  // namespace sag::test
