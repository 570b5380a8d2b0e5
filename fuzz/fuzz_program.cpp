// The whole program on the demo, driven by a fuzzed key script of at most
// 300 keys through menus, editor, consultation, help and macros. Every run
// ends in order; the cursor stays on the screen whenever a key is awaited;
// every compiled, source and values file the run leaves reads back.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "common.h"
#include "kb/compiled_file.h"
#include "kb/source_file.h"
#include "kb/values_file.h"
#include "app/startup.h"
#include "platform/keys.h"

namespace {

using namespace sag;
namespace fs = std::filesystem;

constexpr size_t kMaxKeys = 300;

class CheckingBackend : public HeadlessBackend {
 public:
  explicit CheckingBackend(const std::string& keys)
      : HeadlessBackend(keys), script_(KeyScriptText(keys)) {}
  std::string ReadKey(const Console& c) override {
    SAG_FUZZ_CHECK(c.CursorRow() >= 1 && c.CursorRow() <= kScreenRows && c.CursorCol() >= 1 &&
                       c.CursorCol() <= kScreenCols,
                   "cursor at row " + std::to_string(c.CursorRow()) + ", column " +
                       std::to_string(c.CursorCol()) + " while a key is awaited\nkeys: " +
                       script_);
    return HeadlessBackend::ReadKey(c);
  }

 private:
  std::string script_;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file the run left reads back without a message. The user may give
// any extension, so the kind is told by the first bytes.
void CheckLeft(const fs::path& path, const std::string& script) {
  std::string ext = path.extension().string();
  if (ext != ".KBS" && ext != ".SAG" && ext != ".VAL") return;
  const std::string bytes = ReadFile(path);
  const std::string_view head = std::string_view(bytes).substr(0, 4);
  using namespace std::string_view_literals;
  ext = head == "\x4e\x61\xbc\x00"sv ? ".KBS" : head == "\x4f\x61\xbc\x00"sv ? ".VAL" : ".SAG";
  if (ext == ".KBS" && bytes == fuzz::DemoKbs()) return;
  if (ext == ".SAG" && bytes == fuzz::GetAssets().demo_sag) return;
  fuzz::Rig rig;
  Program& p = rig.p();
  rig.Put("LEFT" + ext, bytes);
  if (ext == ".KBS") LoadKnowledgeBase(p, "LEFT.KBS");
  if (ext == ".SAG") ReadNewSourceFile(p, "LEFT.SAG");
  if (ext == ".VAL") {
    rig.Put("DEMO.KBS", fuzz::DemoKbs());
    LoadKnowledgeBase(p, "DEMO.KBS");
    LoadValuesFile(p, "LEFT.VAL");
  }
  SAG_FUZZ_CHECK(p.shell.pending_error == 0 && rig.messages.empty(),
                 path.filename().string() + " left by the run does not read back: " +
                     (rig.messages.empty() ? "error " + std::to_string(p.shell.pending_error)
                                           : rig.messages.front()) +
                     "\nkeys: " + script);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Assets& a = fuzz::GetAssets();
  const std::string keys = fuzz::KeysFromBytes(data, size, kMaxKeys);
  const fs::path dir = a.dir + "/work-program";
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  fs::create_directories(dir);
  WriteFile(dir / "DEMO.KBS", fuzz::DemoKbs());
  WriteFile(dir / "DEMO.SAG", a.demo_sag);

  CheckingBackend backend(keys);
  int status = 0;
  std::string exit_message;
  {
    Platform platform(backend, dir.string());
    Program p(platform);
    p.platform.files.SetProgramPath(a.program_path);
    status = RunProgram(p, "DEMO");
    exit_message = p.shell.exit_message;
    const Console& c = p.console();
    SAG_FUZZ_CHECK(c.CursorRow() >= 1 && c.CursorRow() <= kScreenRows,
                   "cursor off the screen at the end");
  }
  const std::string script = KeyScriptText(keys);
  const bool ran_out = !backend.KeysLeft();
  SAG_FUZZ_CHECK(ran_out || (status == 0) == exit_message.empty(),
                 "an early stop with status " + std::to_string(status) + " and message \"" +
                     exit_message + "\"\nkeys: " + script);
  for (const auto& entry : fs::directory_iterator(dir)) CheckLeft(entry.path(), script);
  return 0;
}
