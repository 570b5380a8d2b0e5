#include "kb/source_file.h"

#include <algorithm>

#include "editor/item_store.h"
#include "expr/statement_line.h"
#include "kb/items.h"
#include "kb/objects.h"
#include "kb/tables.h"
#include "shell/error_handler.h"
#include "shell/messages.h"
#include "shell/program.h"
#include "ui/byte_io.h"
#include "ui/screen.h"

namespace sag {
namespace {

constexpr int kMessageFull = 25;
constexpr int kMessageItemTooLong = 58;
constexpr int kMessageLineTooLong = 59;
constexpr int kTextReadWithoutErrors = 159;
constexpr int kMessageErrorsFound = 160;

// DOS editors close a text file with this mark; nothing after it is text.
constexpr char kEndOfFileMark = 26;

int LineLimit(const Kb& kb) {
  return std::min(kb.cap.item_lines, static_cast<int>(kb.item_lines.size()) - 1);
}
int CellLimit(const Kb& kb) {
  return std::min(kb.cap.cells, static_cast<int>(kb.cells.size()) - 1);
}

// Tab stops every 4 columns, counted from 0.
std::string ExpandTabs(std::string_view line) {
  std::string out;
  for (char c : line) {
    if (c == '\t') {
      out.append(4 - out.size() % 4, ' ');
    } else {
      out += c;
    }
  }
  return out;
}

// Prints a line of the log. A page pause would have its prompt listed as
// one more message, so the log runs on without pausing; an over-long line
// is shown as far as a line can be.
void PrintLog(Program& p, std::string_view text, int nl) {
  p.screen.lines_since_pause = 0;
  PrintText(p, text.substr(0, std::min(text.size(), kSourceLineLimit - 1)), nl);
}

void StoreCollectedItem(Program& p) {
  int error_line = 0;
  CheckAndStoreItem(p, error_line);
}

void ClearItemLines(Kb& kb) {
  std::fill(kb.item_lines.begin(), kb.item_lines.end(), std::string());
}

// Lines 1..filled only: the lines above were left empty by the last clear.
void ClearItemLines(Kb& kb, int filled) {
  const auto end = std::min(static_cast<size_t>(std::max(filled, 0)) + 1, kb.item_lines.size());
  std::fill(kb.item_lines.begin() + 1, kb.item_lines.begin() + static_cast<std::ptrdiff_t>(end),
            std::string());
}

}  // namespace

void ReadSourceFile(Program& p, std::string_view file_name) {
  const std::string name = NormaliseName(p, file_name);
  p.shell.current_file = name;
  std::string bytes;
  if (const int err = p.platform.files.ReadFile(name, bytes)) RaiseError(p, err);
  if (p.shell.pending_error != 0) return;
  if (const size_t mark = bytes.find(kEndOfFileMark); mark != std::string::npos) bytes.resize(mark);

  Kb& kb = p.kb;
  kb.work_mode = kReadingSource;
  p.shell.error_count = 0;
  p.shell.source_line = 0;
  SelectRegion(p, kWorkArea);
  ClearRegion(p, kWorkArea);
  NormalColours(p);
  PrintLog(p, "", 1);
  // Lines left over from an earlier item must not join the first one.
  ClearItemLines(kb);

  const int capacity = LineLimit(kb);
  int line_count = 0;  // -1 while the rest of an over-long item is skipped
  int filled = 0;      // the highest line written since the buffer was cleared
  ByteReader in(bytes);
  for (;;) {
    if (in.AtEnd()) {
      if (line_count >= 1 && p.shell.pending_error != kMessageFull) StoreCollectedItem(p);
      break;
    }
    ++p.shell.source_line;
    std::string line;
    if (const int err = in.ReadLine(line)) RaiseError(p, err);
    // Any message of the previous line ends the reading here.
    if (p.shell.pending_error != 0) break;
    // Tabs only widen a line, so a line already too long stays too long.
    if (line.size() < kSourceLineLimit && line.find('\t') != std::string::npos)
      line = ExpandTabs(line);

    if (line.size() < kSourceLineLimit) {
      const int code = SplitLine(p, line).code;
      if (code >= kFirstItemKind && code <= kLastItemKind) {
        if (line_count > 0) StoreCollectedItem(p);
        if (p.shell.pending_error == kMessageFull) break;
        ClearItemLines(kb, filled);
        line_count = filled = 1;
        kb.item_lines[1] = line;
      } else if (code != kBlankLine && line_count >= 0) {
        if (line_count < capacity) {
          kb.item_lines[static_cast<size_t>(++line_count)] = line;
          filled = std::max(filled, line_count);
        } else {
          ShowMessage(p, kMessageItemTooLong, "");
          line_count = -1;
        }
      }
    } else {
      ShowMessage(p, kMessageLineTooLong, "");
    }
    PrintLog(p, line, 1);
  }

  if (p.shell.error_count > 0) {
    p.screen.lines_since_pause = 0;
    ShowMessage(p, kMessageErrorsFound, " " + std::to_string(p.shell.error_count));
    p.shell.error_count = 0;
    ClearKnowledgeBase(p);
    kb.kb_file.clear();
    kb.source_file.clear();
  } else {
    PrintLog(p, MessageText(p, kTextReadWithoutErrors), 2);
    kb.source_file = name;
  }
}

void ReadNewSourceFile(Program& p, std::string_view file_name) {
  ClearRegion(p, kWorkArea);
  ClearKnowledgeBase(p);
  // The knowledge base about to be read has no compiled file yet.
  p.kb.kb_file.clear();
  p.kb.source_file.clear();
  ReadSourceFile(p, file_name);
}

std::string SourceText(const Program& p) {
  const int cells = std::clamp(p.kb.cell_count, 0, CellLimit(p.kb));
  std::string out;
  for (int c = 1; c <= cells; ++c) {
    out += RenderCell(p, c);
    out += "\r\n";
  }
  return out;
}

void WriteSourceFile(Program& p, std::string_view file_name) {
  const std::string name = NormaliseName(p, file_name);
  p.shell.current_file = name;
  if (const int err = p.platform.files.WriteFileReplacing(name, SourceText(p))) RaiseError(p, err);
}

std::string DefaultSourceName(const Program& p) {
  const std::string& kb_file = p.kb.kb_file;
  if (kb_file.empty()) return {};
  // The extension belongs to the file's own name, not to a directory.
  const size_t name_start = kb_file.find_last_of("\\/:");
  const size_t dot = kb_file.find('.', name_start == std::string::npos ? 0 : name_start + 1);
  return (dot == std::string::npos ? kb_file + "." : kb_file.substr(0, dot + 1)) + "SAG";
}

}  // namespace sag
