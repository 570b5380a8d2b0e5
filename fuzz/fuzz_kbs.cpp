// The compiled knowledge-base loader. A file it refuses leaves no trace; a
// file it loads saves back to the same bytes, writes a source that reads
// back to the same knowledge base (the source property: strict "kbs"), and
// survives being listed and consulted.
#include <cstdint>
#include <string>

#include "common.h"
#include "engine/consultation.h"
#include "engine/explanations.h"
#include "kb/compiled_file.h"
#include "kb/objects.h"
#include "kb/source_file.h"
#include "platform/keys.h"

namespace {

using namespace sag;

// Loads the input as a knowledge base and takes its compiled and source forms before anything else
// runs. The same program then shows its rules, consults it with the scripted keys and lists its
// values. Fresh rigs afterwards reload the two forms, so nothing a consultation changed can reach
// those comparisons.
const std::string& Keys() {
  static const std::string keys = [] {
    std::string k;
    // Each answer is repeated four times in a row before the next one starts. The result is
    // dereferenced unchecked, so every script here must parse.
    for (const char* answer : {"{Enter}", "1{Enter}", "y{Enter}", "{Down}{Enter}", "{Esc}",
                               "'x{Enter}", "0.5{Enter}", "{F2}{Enter}", "n{Enter}"})
      for (int i = 0; i < 4; ++i) k += *ParseKeyScript(answer);
    return k;
  }();
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string saved, source;
  {
    fuzz::Rig rig(Keys());
    Program& p = rig.p();
    rig.Put("F.KBS", bytes);
    LoadKnowledgeBase(p, "F.KBS");
    if (p.shell.pending_error != 0) {
      SAG_FUZZ_CHECK(p.kb.object_count == 0 && p.kb.cell_count == 0 && p.kb.kb_file.empty(),
                     "a refused file left a knowledge base");
      return 0;
    }
    // Both forms must be taken before the consultations, which work on this same program.
    saved = KnowledgeBaseBytes(p);
    source = SourceFileBytes(p, false);
    try {
      for (int c = 1; c <= p.kb.cell_count; ++c)
        if (OperandClassOf(p.kb.cells[static_cast<size_t>(c)].code) == OperandClass::kHeader)
          ShowRule(p, c);
      int consulted = 0;
      // Objects without a definition do not count towards the three: with definitions 0, 4, 0, 7,
      // 9, 12, objects 2, 4 and 5 are consulted.
      for (int r = 1; r <= p.kb.object_count && consulted < 3; ++r) {
        if (p.kb.objects[static_cast<size_t>(r)].definition == 0) continue;
        ++consulted;
        RunConsultation(p, StoredName(p.kb, r), true);
        // Cleared so that an error from one consultation does not carry over into the next or into
        // the lists.
        p.shell.pending_error = 0;
      }
      ListValues(p, ValueList::kAnswers);
      ListValues(p, ValueList::kConclusions);
    } catch (const ProgramExit&) {
    }
  }
  {
    fuzz::Rig rig;
    rig.Put("G.KBS", saved);
    LoadKnowledgeBase(rig.p(), "G.KBS");
    SAG_FUZZ_CHECK(rig.p().shell.pending_error == 0, "a saved file does not load");
    // The second save is compared with the first, not with the input.
    SAG_FUZZ_CHECK(KnowledgeBaseBytes(rig.p()) == saved, "load and save change the bytes");
  }
  if (fuzz::Strict("kbs")) {
    fuzz::Rig rig;
    rig.Put("G.SAG", source);
    ReadNewSourceFile(rig.p(), "G.SAG");
    SAG_FUZZ_CHECK(rig.messages.empty(),
                   "the source of a loaded file does not read: " + rig.messages.front());
    SAG_FUZZ_CHECK(SourceFileBytes(rig.p(), false) == source, "the source reads back differently");
  }
  return 0;
}
