// The key-script reader (--play files): whatever it reads, the keys'
// printed form reads back as the same keys.
#include <cstdint>
#include <string>

#include "common.h"
#include "platform/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sag;
  const std::string script(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  const auto keys = ParseKeyScript(script, &at);
  if (keys) {
    const auto back = ParseKeyScript(KeyScriptText(*keys));
    SAG_FUZZ_CHECK(back && *back == *keys, KeyScriptText(*keys));
  } else {
    SAG_FUZZ_CHECK(at < size, "the error offset lies outside the script");
  }
  // The same bytes taken as raw keys, as the monkey test prints them.
  const auto raw = ParseKeyScript(KeyScriptText(script));
  SAG_FUZZ_CHECK(raw && *raw == script, KeyScriptText(script));
  if (const auto named = KeyFromName(script)) {
    const auto again = ParseKeyScript(KeyScriptText(*named));
    SAG_FUZZ_CHECK(again && *again == *named, KeyScriptText(*named));
  }
  return 0;
}
