// A backend without a terminal: keys come from a script, the grid is kept for
// snapshots. When the script is used up the run ends (ProgramExit, status 0).
#pragma once

#include <string>
#include <string_view>

#include "platform/backend.h"

namespace sag {

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(std::string keys = {}, int adapter = 3);

  void Present(const Console& console) override;
  std::string ReadKey(const Console& console) override;
  int DetectAdapter() override { return adapter_; }
  bool HasTerminal() const override { return false; }

  // Appends keys (raw key strings) to the script.
  void AddKeys(std::string_view keys) { keys_.append(keys); }
  bool KeysLeft() const { return pos_ < keys_.size(); }
  int KeysRead() const { return keys_read_; }
  // The grid as last shown.
  const Console& Shown() const { return shown_; }

 private:
  std::string keys_;
  size_t pos_ = 0;
  int keys_read_ = 0;
  int adapter_;
  Console shown_;
};

// 25 lines of UTF-8 text, trailing blanks kept, each ending in "\n".
std::string ScreenText(const Console& console);
// One line per row: the attribute of every cell as two hex digits.
std::string ScreenAttributes(const Console& console);

}  // namespace sag
