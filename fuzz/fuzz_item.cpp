// One item's lines, as the item editor checks and stores them line by line
// and as the source reader reads them. Always: no fault, and a line the
// editor accepted still passes once put in its stored letter case. Strict
// "item": the reader and the editor accept the same items and refuse the
// others with the same message.
#include <cstdint>
#include <string>
#include <vector>

#include "common.h"
#include "editor/item_store.h"
#include "expr/statement_line.h"
#include "kb/source_file.h"
#include "platform/cp437.h"
#include "app/program.h"

namespace {

using namespace sag;

struct Verdict {
  bool stored = false;
  std::string message;  // the first one, without the reader's line number
};

std::string Quoted(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += "  |" + l + "|\n";
  return s;
}

Verdict Editor(const std::vector<std::string>& lines) {
  fuzz::Rig rig;
  Program& p = rig.p();
  Verdict v;
  bool ok = true;
  for (size_t i = 0; i < lines.size() && ok; ++i) {
    const int n = static_cast<int>(i) + 1;
    int position = 0;
    // As the editor checks a line the user leaves.
    ok = CheckItemLine(p, lines[i], n, HeaderAbove(p, n), position);
    if (!ok) {
      SAG_FUZZ_CHECK(position >= 1 && position <= static_cast<int>(lines[i].size()) + 2,
                     "error position " + std::to_string(position) + " outside the line");
      break;
    }
    const std::string stored = NormaliseLineCase(p, lines[i]);
    int again = 0;
    SAG_FUZZ_CHECK(CheckItemLine(p, stored, n, HeaderAbove(p, n), again),
                   "the line in its stored case is refused: |" + stored + "|");
    p.kb.item_lines[static_cast<size_t>(n)] = stored;
  }
  if (ok) {
    p.kb.item_lines[0] = p.kb.item_lines[1];
    int error_line = 0;
    ok = CheckAndStoreItem(p, error_line);
  }
  v.stored = ok;
  if (!rig.messages.empty()) v.message = rig.messages.front();
  return v;
}

Verdict Reader(const std::vector<std::string>& lines) {
  fuzz::Rig rig;
  std::string text;
  // The editor's lines are code page 437 characters; written as UTF-8 as
  // the program writes sources (ASCII as it is), the reader reads the same
  // characters.
  for (const std::string& l : lines) {
    for (char c : l)
      text += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : Cp437ToUtf8({&c, 1});
    text += "\r\n";
  }
  rig.Put("F.SAG", text);
  ReadNewSourceFile(rig.p(), "F.SAG");
  Verdict v;
  v.stored = !rig.p().kb.source_file.empty() && rig.p().kb.cell_count > 0;
  if (!rig.messages.empty()) {
    const std::string& m = rig.messages.front();
    const size_t colon = m.find(": ");
    v.message = colon == std::string::npos ? m : m.substr(colon + 2);
  }
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < input.size()) {
    size_t end = input.find('\n', at);
    if (end == std::string::npos) end = input.size();
    lines.push_back(input.substr(at, end - at));
    at = end + 1;
  }
  // What the editor can hold: lines it lets the user type (no control
  // characters, at most 79 columns), one item, within the item line buffer.
  static const int capacity = [] {
    fuzz::Rig rig;
    return rig.p().kb.cap.item_lines;
  }();
  if (lines.empty() || static_cast<int>(lines.size()) > capacity) return 0;
  {
    static fuzz::Rig rig;
    bool counted = false;
    for (size_t i = 0; i < lines.size(); ++i) {
      for (char c : lines[i])
        if (static_cast<unsigned char>(c) < 32) return 0;
      if (lines[i].size() > 79) return 0;
      const int code = SplitLine(rig.p(), lines[i]).code;
      if (counted && code >= 1 && code <= 6) return 0;
      counted = counted || code != -1;
    }
    // Nothing to store: the reader reads an empty file, the editor has no item.
    if (!counted) return 0;
  }
  const Verdict editor = Editor(lines);
  const Verdict reader = Reader(lines);
  if (fuzz::Strict("item")) {
    SAG_FUZZ_CHECK(editor.stored == reader.stored,
                   std::string("the editor ") + (editor.stored ? "stores" : "refuses") +
                       " what the reader " + (reader.stored ? "stores" : "refuses") + "; editor: " +
                       editor.message + "; reader: " + reader.message + "\n" + Quoted(lines));
    SAG_FUZZ_CHECK(editor.message == reader.message, "editor: " + editor.message + "; reader: " +
                                                         reader.message + "\n" + Quoted(lines));
  }
  return 0;
}
