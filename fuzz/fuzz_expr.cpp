// An expression as F2 evaluates it: typed at the prompt beside the demo,
// F2, and the line left again. Then the same text compiled as an item line
// compiles it (names referenced, so created) and evaluated from that code.
#include <cstdint>
#include <string>

#include "common.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "kb/compiled_file.h"
#include "kb/tables.h"
#include "app/startup.h"
#include "platform/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sag;
  std::string text;
  for (size_t i = 0; i < size && text.size() < 79; ++i)
    if (data[i] >= 32 && data[i] != 127) text += static_cast<char>(data[i]);

  {
    fuzz::Rig rig(text + key::F2 + key::Esc + text + key::F2 + key::Enter);
    Program& p = rig.p();
    rig.Put("DEMO.KBS", fuzz::DemoKbs());
    LoadKnowledgeBase(p, "DEMO.KBS");
    SAG_FUZZ_CHECK(p.shell.pending_error == 0, "the demo does not load");
    try {
      MainLoop(p);
    } catch (const ProgramExit&) {
    }
  }

  // A run ends when the keys do, so the rest starts afresh.
  fuzz::Rig rig;
  Program& p = rig.p();
  rig.Put("DEMO.KBS", fuzz::DemoKbs());
  LoadKnowledgeBase(p, "DEMO.KBS");
  int position = 0;
  const int objects = p.kb.object_count;
  const std::string code = CompileExpression(p, text, true, position, "TEST");
  if (code.empty()) {
    SAG_FUZZ_CHECK(position >= 1 && position <= static_cast<int>(text.size()) + 1,
                   "error position " + std::to_string(position) + " outside the text");
    return 0;
  }
  SAG_FUZZ_CHECK(code.size() <= 80, "code longer than a text slot");
  SAG_FUZZ_CHECK(p.kb.object_count >= objects, "compiling lost objects");
  try {
    EvaluateCode(p, code, 0);
  } catch (const ProgramExit&) {
  }
  return 0;
}
