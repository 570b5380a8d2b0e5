// The source reader. A source it accepts, compiled, written back as source
// and read again gives identical compiled bytes; the compiled file loads
// back to the same source; so does the code page 437 form. Strict
// "italian": a source in Italian keywords is read by the Italian program,
// and either language's source written in the other reads back the same.
#include <cstdint>
#include <optional>
#include <string>

#include "common.h"
#include "kb/compiled_file.h"
#include "kb/source_file.h"
#include "ui/messages.h"

namespace {

using namespace sag;

// The loader's message for an item that would not read back as source.
constexpr int kNoSourceForm = 22;

// Reads `text` as a source; "" when it was refused.
std::string Compiled(const std::string& text, bool italian, std::string& why) {
  fuzz::Rig rig({}, italian);
  rig.Put("F.SAG", text);
  ReadNewSourceFile(rig.p(), "F.SAG");
  if (rig.p().kb.source_file.empty()) {
    why = rig.messages.empty() ? "refused without a message" : rig.messages.front();
    SAG_FUZZ_CHECK(rig.p().kb.object_count == 0 && rig.p().kb.cell_count == 0,
                   "a refused source left a knowledge base");
    return {};
  }
  SAG_FUZZ_CHECK(rig.messages.empty(), "an accepted source listed " + rig.messages.front());
  return KnowledgeBaseBytes(rig.p());
}

// The source the program writes from `kbs`, compiled in the other language
// when `foreign`; none when that language's program refuses the file
// because an item would not read back in its words.
std::optional<std::string> SourceOf(const std::string& kbs, bool italian, bool foreign,
                                    bool cp437 = false) {
  fuzz::Rig rig({}, italian);
  rig.Put("F.KBS", kbs);
  LoadKnowledgeBase(rig.p(), "F.KBS");
  const std::string why = rig.messages.empty() ? std::string() : rig.messages.front();
  // Setting and function names are words of the language ("answer" is
  // "risposta"): the loader refuses such a file, naming the item last, after
  // the compiler's message when an expression does not compile at all.
  if (foreign && rig.p().shell.pending_error != 0) {
    const std::string refusal = MessageText(rig.p(), kNoSourceForm);
    SAG_FUZZ_CHECK(rig.p().kb.object_count == 0 && !rig.messages.empty() &&
                       rig.messages.back().starts_with(refusal.substr(0, refusal.find("**"))),
                   "a file of the other language refused, not as one that would not read back: " +
                       why);
    return std::nullopt;
  }
  SAG_FUZZ_CHECK(rig.p().shell.pending_error == 0, "a compiled source does not load: " + why);
  SAG_FUZZ_CHECK(KnowledgeBaseBytes(rig.p()) == kbs, "load and save change the bytes");
  // UTF-8 unless asked for code page 437, as the program writes a source.
  return SourceFileBytes(rig.p(), cp437);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string why;
  // A source in Italian keywords is read by the Italian program.
  bool italian = false;
  std::string kbs = Compiled(text, false, why);
  if (kbs.empty() && fuzz::Strict("italian")) kbs = Compiled(text, italian = true, why);
  if (kbs.empty()) return 0;
  const std::string written = *SourceOf(kbs, italian, false);
  SAG_FUZZ_CHECK(Compiled(written, italian, why) == kbs,
                 "the written source compiles differently: " + why + "\n" + written);
  const std::string old_form = *SourceOf(kbs, italian, false, true);
  SAG_FUZZ_CHECK(Compiled(old_form, italian, why) == kbs,
                 "the code page 437 source compiles differently: " + why + "\n" + old_form);
  if (fuzz::Strict("italian")) {
    if (const auto other = SourceOf(kbs, !italian, true))
      SAG_FUZZ_CHECK(Compiled(*other, !italian, why) == kbs,
                     "the source in the other language compiles differently: " + why + "\n" +
                         *other);
  }
  return 0;
}
