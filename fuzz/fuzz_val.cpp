// The values file loader, beside the demo: whatever it loads saves back to
// a file that loads to the same values, and the consultation menu then
// lists, explains, infers and consults on those values without a fault.
#include <cstdint>
#include <string>

#include "common.h"
#include "engine/consultation.h"
#include "kb/compiled_file.h"
#include "kb/values_file.h"
#include "platform/keys.h"

namespace {

using namespace sag;

const std::string& Keys() {
  static const std::string keys = *ParseKeyScript(
      "{F3}ca{Enter}{Esc}{F3}cr{Enter}{Esc}"
      "{F3}ch{Enter}{Enter}{Esc}{F3}chlight{Enter}{Enter}{Esc}"
      "{F3}ci{Enter}{Enter}{Esc}{F3}cg{Enter}{Enter}{Enter}{Esc}"
      "{F3}cc{Enter}{Enter}y{Enter}3{Enter}{Enter}{Esc}{Esc}"
      "{F3}cf{Enter}{Esc}{Esc}");
  return keys;
}

std::string Loaded(fuzz::Rig& rig, const std::string& values) {
  Program& p = rig.p();
  rig.Put("DEMO.KBS", fuzz::DemoKbs());
  LoadKnowledgeBase(p, "DEMO.KBS");
  SAG_FUZZ_CHECK(p.shell.pending_error == 0, "the demo does not load");
  rig.Put("F.VAL", values);
  LoadValuesFile(p, "F.VAL");
  return ValuesFileBytes(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string saved;
  {
    fuzz::Rig rig(Keys());
    saved = Loaded(rig, bytes);
    try {
      ConsultationMenu(rig.p());
    } catch (const ProgramExit&) {
    }
  }
  std::string again;
  {
    fuzz::Rig rig;
    again = Loaded(rig, saved);
    SAG_FUZZ_CHECK(rig.p().shell.pending_error == 0, "a saved values file does not load");
  }
  // Storing normalises a number to 16 digits, which is not always a fixed
  // point: " 1D+23" reads as the double nearest 1E23, which shows as
  // " 9.999999999999999D+22". The second round must be stable.
  if (again != saved) {
    saved = again;
    fuzz::Rig rig;
    again = Loaded(rig, saved);
  }
  auto shown = [](const std::string& file) {
    std::string out;
    for (size_t at = kValuesHeaderBytes; at + kValueEntryBytes <= file.size(); at += kValueEntryBytes)
      out += "\n  " + file.substr(at, 32) + "|" + file.substr(at + 32, 32) + "|";
    return out;
  };
  SAG_FUZZ_CHECK(again == saved, "load and save change the values:" + shown(saved) + "\nthen:" +
                                     shown(again));
  return 0;
}
