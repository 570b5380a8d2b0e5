// The message source compiler: a source it accepts compiles to a file the
// binary reader accepts, which dumps as a source that compiles to the same
// bytes.
#include <cstdint>
#include <string>

#include "common.h"
#include "ui/message_source.h"

// Carries an accepted source through compile, read, dump, parse and compile again, checking each
// stage before its result feeds the next. A refused source is tested only for the order of its
// errors.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sag;
  const std::string text(reinterpret_cast<const char*>(data), size);
  MessageSource source;
  const auto errors = ParseMessageSource(text, source);
  // Equal line numbers pass: 3, 3, 7 is in order, 3, 7, 5 is not.
  for (size_t i = 1; i < errors.size(); ++i)
    SAG_FUZZ_CHECK(errors[i - 1].line <= errors[i].line, "refusals out of line order");
  if (!errors.empty()) return 0;

  const std::string bytes = CompileMessageFile(source);
  MessageSource read;
  const std::string why = ReadMessageFile(bytes, read);
  SAG_FUZZ_CHECK(why.empty(), "the reader refuses a compiled source: " + why);
  // Comparing entries here catches a loss that a later byte comparison could miss, since both
  // files would lack the same thing.
  SAG_FUZZ_CHECK(read == source, "the reader gives other entries than the source");
  std::string error;
  const std::string dumped = DumpMessageSource(read, error);
  SAG_FUZZ_CHECK(error.empty(), "the dump refuses a compiled source: " + error);
  MessageSource again;
  const auto again_errors = ParseMessageSource(dumped, again);
  SAG_FUZZ_CHECK(again_errors.empty(), "the dump does not compile: line " +
                                           std::to_string(again_errors[0].line) + ": " +
                                           again_errors[0].message);
  SAG_FUZZ_CHECK(CompileMessageFile(again) == bytes, "compile, dump, compile changes the bytes");
  return 0;
}
