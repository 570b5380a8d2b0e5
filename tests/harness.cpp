#include "harness.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
  ASSERT_TRUE(keys.has_value()) << "bad key script at " << at << ": " << script;
  backend_.AddKeys(*keys);
}

std::string Harness::Row(int r) const {
  std::string s = Cp437ToUtf8(program_->console().RowText(r));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::string Harness::Screen() const {
  return ScreenText(program_->console());
}

EnvVar::EnvVar(const char* name, const std::optional<std::string>& value) : name_(name) {
  if (const char* old = std::getenv(name)) old_ = old;
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

EnvVar::~EnvVar() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

void SetMessage(Program& p, int n, std::string_view text) {
  p.msg.messages[static_cast<size_t>(n)] = PadField(text, kMessageWidth);
}

void LoadFixtureMessages(Program& p) {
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

}  // namespace sag::test
