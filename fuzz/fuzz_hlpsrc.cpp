// The help source compiler: a source it accepts compiles to a file whose
// dump compiles to the same bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "common.h"
#include "help/help_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sag;
  const std::string source(reinterpret_cast<const char*>(data), size);
  std::string file;
  std::vector<std::string> errors;
  const bool ok = CompileHelpSource(source, file, errors);
  SAG_FUZZ_CHECK(ok == errors.empty(), "success and refusals disagree");
  if (!ok) return 0;
  std::string dumped, error;
  SAG_FUZZ_CHECK(DumpHelpFile(file, dumped, error), "a compiled source does not dump: " + error);
  std::string again;
  SAG_FUZZ_CHECK(CompileHelpSource(dumped, again, errors),
                 "the dump does not compile: " + (errors.empty() ? "" : errors[0]));
  SAG_FUZZ_CHECK(again == file, "compile, dump, compile changes the bytes");
  return 0;
}
