// The message file: the binary reader of the message tool, whose accepted
// files must dump as sources that compile back to the same bytes, and the
// program's own start-up, which reads whatever lies beside it and must then
// run the demo through its menus, editor, consultation and help without a
// fault.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "common.h"
#include "ui/message_source.h"
#include "app/startup.h"
#include "platform/keys.h"

namespace {

using namespace sag;

void Write(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const std::string& Keys() {
  static const std::string keys = *ParseKeyScript(
      "plant{Enter}{Enter}y{Enter}3{Enter}n{Enter}{Enter}{Esc}"
      "{F2}1+2*3{F2}{Esc}sqrt(2){F2}{Esc}"
      "{F3}{Enter}{Esc}{F3}{Right}{Enter}{Enter}{Down}{Enter}{Esc}{Esc}{Esc}"
      "{F3}eF{Enter}{Down}{Down}{Enter}{F3}{Esc}{Esc}{Esc}"
      "{F3}ev{Enter}{Esc}{Esc}"
      "{F3}ca{Esc}{F3}cr{Esc}{F3}ch{Enter}{Esc}{Esc}"
      "{F1}{Right}{Enter}{Esc}{Alt-F1}{Esc}"
      "{F3}fw{Enter}{Enter}{Esc}{Esc}{F3}oi{Esc}{Esc}{Esc}");
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  MessageSource read;
  if (ReadMessageFile(bytes, read).empty()) {
    std::string error;
    const std::string dumped = DumpMessageSource(read, error);
    if (error.empty()) {
      MessageSource again;
      const auto errors = ParseMessageSource(dumped, again);
      SAG_FUZZ_CHECK(errors.empty(),
                     "a file the reader accepts dumps as a source that does not "
                     "compile: line " +
                         std::to_string(errors[0].line) + ": " + errors[0].message);
      SAG_FUZZ_CHECK(CompileMessageFile(again) == bytes, "read, dump, compile changes the bytes");
    }
  }

  const fuzz::Assets& a = fuzz::GetAssets();
  const std::string prog = a.dir + "/prog-msg";
  const std::string work = a.dir + "/work-msg";
  std::error_code ignored;
  std::filesystem::remove_all(work, ignored);
  std::filesystem::create_directories(work);
  std::filesystem::create_directories(prog);
  Write(prog + "/SAGRINO.MSG", bytes);
  Write(prog + "/SAGRINO.HLP", a.help);
  Write(work + "/DEMO.KBS", fuzz::DemoKbs());
  HeadlessBackend backend(Keys());
  Platform platform(backend, work);
  Program p(platform);
  p.platform.files.SetProgramPath(prog + "/SAGRINO");
  RunProgram(p, "DEMO");
  SAG_FUZZ_CHECK(backend.KeysRead() <= static_cast<int>(Keys().size()),
                 "more keys read than typed");
  return 0;
}
