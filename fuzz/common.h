// What the harnesses share: the project's own message, help and demo files
// built once per process in a scratch directory, and whole programs set up
// on them without a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "platform/headless_backend.h"

namespace sag::fuzz {

struct Assets {
  std::string dir;           // scratch directory of this process
  std::string program_path;  // where the program pretends to live (files beside it)
  std::string english_msg;   // messages/english.txt compiled
  std::string italian_msg;   // messages/italian.txt compiled
  std::string help;          // help/english.txt compiled
  std::string demo_sag;      // examples/DEMO.SAG as shipped
};
// Built on first use; the scratch directory goes at exit.
const Assets& GetAssets();
// The demo compiled by the source reader.
const std::string& DemoKbs();

// Properties that fail today only through faults another change mends are
// checked when the environment names them, e.g. SAGRINO_FUZZ_STRICT=all or
// SAGRINO_FUZZ_STRICT=item,italian.
bool Strict(std::string_view property);

// A fresh program in an emptied working directory, with the message file
// loaded (English unless `italian`), the tables allocated, the engine
// installed and the screen set up, as start-up leaves it before the main
// loop. When the keys run out, GetKey ends the run (ProgramExit).
class Rig {
 public:
  explicit Rig(std::string keys = {}, bool italian = false);
  ~Rig();
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  Program& p() { return *program_; }
  HeadlessBackend& backend() { return backend_; }
  const std::string& dir() const { return dir_; }
  // Writes a file into the working directory.
  void Put(const std::string& name, std::string_view bytes) const;
  std::string Get(const std::string& name) const;
  // Every message shown so far.
  std::vector<std::string> messages;

 private:
  std::string dir_;
  HeadlessBackend backend_;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<Program> program_;
};

// Stops the process with a report, so libFuzzer saves the input.
[[noreturn]] void Fail(const std::string& what);
#define SAG_FUZZ_CHECK(cond, what)                                      \
  do {                                                                  \
    if (!(cond)) ::sag::fuzz::Fail(std::string(#cond " -- ") + (what)); \
  } while (0)

// Reads fuzz bytes as a script of keys: each byte picks a key of a table
// that favours what the program reacts to (menu letters, Enter, Esc, F3,
// cursor keys, words the demo knows), never a path separator.
std::string KeysFromBytes(const uint8_t* data, size_t size, size_t max_keys);

}  // namespace sag::fuzz
