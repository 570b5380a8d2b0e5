// The help file: the help viewer on a damaged or hostile file, walked by
// keys from the input's tail, and the dump, whose accepted files must give
// sources that compile.
//
// Input: the file, then up to 31 key bytes, then one byte that tells how
// many of the bytes before it are keys.
#include <cstdint>
#include <string>
#include <vector>

#include "common.h"
#include "help/help_source.h"
#include "help/help_viewer.h"
#include "platform/keys.h"

namespace {

using namespace sag;

// Splits the input into a help file and viewer keys, then puts the file through two separate
// trials. The dump trial goes dump, compile, dump and applies only to a file that DumpHelpFile
// accepts. The viewer trial opens several topics on accepted and refused files alike. ViewerKeys
// picks a table entry by remainder, so reordering or resizing the table changes which keys a
// stored input presses.
std::string ViewerKeys(std::string_view bytes) {
  // Enter fills three of the 28 entries, so it comes up about three times as often as a key listed
  // once.
  static const std::vector<std::string> table = {key::Left,
                                                 key::Right,
                                                 key::Up,
                                                 key::Down,
                                                 key::Home,
                                                 key::End,
                                                 key::Enter,
                                                 key::Enter,
                                                 key::Enter,
                                                 key::Backspace,
                                                 key::Tab,
                                                 ExtendedKey(15),
                                                 key::CtrlS,
                                                 key::CtrlD,
                                                 key::CtrlE,
                                                 key::CtrlX,
                                                 FunctionKey(1),
                                                 FunctionKey(2),
                                                 FunctionKey(3),
                                                 FunctionKey(10),
                                                 ShiftFunctionKey(1),
                                                 ShiftFunctionKey(10),
                                                 key::AltF1,
                                                 key::Esc,
                                                 "x",
                                                 FunctionKey(5),
                                                 FunctionKey(6),
                                                 ShiftFunctionKey(5)};
  std::string keys;
  // The cast gives the same index whether char is signed or not; byte 30 gives entry 2, Up.
  for (char c : bytes) keys += table[static_cast<uint8_t>(c) % table.size()];
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t key_count = 0;
  if (!input.empty()) {
    // The cap keeps the count byte itself out of the keys. With 100 bytes ending in 37, 37 % 32
    // gives 5 keys, and the file is the first 94 bytes.
    key_count = std::min<size_t>(static_cast<uint8_t>(input.back()) % 32, input.size() - 1);
    input.remove_suffix(1);
  }
  const std::string_view file = input.substr(0, input.size() - key_count);
  const std::string keys = ViewerKeys(input.substr(input.size() - key_count));

  std::string source, error;
  if (DumpHelpFile(file, source, error)) {
    std::string compiled;
    std::vector<std::string> errors;
    SAG_FUZZ_CHECK(CompileHelpSource(source, compiled, errors),
                   "a dumped file does not compile: " + (errors.empty() ? "" : errors[0]));
    std::string again;
    SAG_FUZZ_CHECK(DumpHelpFile(compiled, again, error), "the recompiled file does not dump");
    // The sources are compared, not the compiled bytes with the input, so an accepted file may
    // differ in bytes from its recompiled form.
    SAG_FUZZ_CHECK(again == source, "dump, compile, dump changes the source");
  }

  fuzz::Rig rig(keys);
  rig.Put("F.HYP", file);
  try {
    // One rig serves the six topics, so state left by one call meets the next. The try encloses
    // the loop, so a ProgramExit skips the remaining topics but not the cursor check.
    for (const char* topic : {"1", "+2", "3", "help", "0", "x"}) Help(rig.p(), "F", topic);
  } catch (const ProgramExit&) {
  }
  const Console& c = rig.p().console();
  SAG_FUZZ_CHECK(c.CursorRow() >= 1 && c.CursorRow() <= kScreenRows, "cursor off the screen");
  return 0;
}
