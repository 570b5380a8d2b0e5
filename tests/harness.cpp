#include "harness.h"

#include <gtest/gtest.h>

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

std::string Harness::Screen() const { return ScreenText(program_->console()); }

void SetMessage(Program& p, int n, std::string_view text) {
  p.msg.messages[static_cast<size_t>(n)] = PadField(text, kMessageWidth);
}

void LoadFixtureMessages(Program& p) {
  for (int n = 1; n <= kMessageCount; ++n) SetMessage(p, n, "M" + std::to_string(n));
}

}  // namespace sag::test
