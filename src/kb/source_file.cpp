#include "kb/source_file.h"

#include <algorithm>
#include <optional>

#include "kb/items.h"
#include "kb/kb_layer.h"
#include "kb/name_entry.h"
#include "kb/objects.h"
#include "kb/tables.h"
#include "platform/byte_io.h"
#include "platform/cp437.h"
#include "platform/text.h"
#include "ui/error_handler.h"
#include "ui/message_tables.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace sag {
namespace {

constexpr int kMessageFull = 25;
constexpr int kMessageItemTooLong = 58;
constexpr int kMessageLineTooLong = 59;
constexpr int kTextLine = 101;
constexpr int kTextReadWithoutErrors = 159;
constexpr int kMessageErrorsFound = 160;
constexpr int kMessageNoCp437Form = 298;
constexpr int kMessageErrorsFoundKept = 299;

// DOS editors close a text file with this mark; nothing after it is text.
constexpr char kEndOfFileMark = 26;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// No line this long fits, whatever its keyword; tabs only widen a line.
constexpr size_t kNeverFits = kSourceLineLimit + kKeywordWidth;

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

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    char32_t min = 0;
    char32_t ch = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      n = 1, min = 0x80, ch = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      n = 2, min = 0x800, ch = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      n = 3, min = 0x10000, ch = b & 0x07;
    } else {
      return false;
    }
    if (s.size() - i <= n) return false;
    for (size_t k = 1; k <= n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      ch = (ch << 6) | (c & 0x3F);
    }
    if (ch < min || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

// A line of a UTF-8 file in code page 437; characters without a form there
// become "?" and make the answer false.
bool Utf8LineToCp437(std::string_view utf8, std::string& out) {
  out.clear();
  bool whole = true;
  size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t ch = DecodeUtf8(utf8, pos);
    // Control characters are kept as they are, as in a code page 437 file;
    // the house the screen shows for code 127 stands for it too.
    const int b = ch < 0x80 ? static_cast<int>(ch) : ch == Cp437ToUnicode(0x7F) ? 0x7F
                                                                              : UnicodeToCp437(ch);
    if (b < 0) whole = false;
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return whole;
}

// Prints a line of the log. A page pause would have its prompt listed as
// one more message, so the log runs on without pausing; an over-long line
// is shown as far as a line can be.
void PrintLog(KbLayer& p, std::string_view text, int nl, bool inverse = false) {
  p.screen.lines_since_pause = 0;
  const std::string_view shown = text.substr(0, std::min(text.size(), kSourceLineLimit - 1));
  if (inverse) {
    PrintInverse(p, shown, nl);
  } else {
    PrintText(p, shown, nl);
  }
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

enum class Reading { kAdd, kNew, kCheck };

// The message of a log line, without "Line n : ".
std::string LoggedText(const KbLayer& p, const std::string& logged, int line) {
  const std::string prefix = MessageText(p, kTextLine) + IntegerText(line) + ": ";
  return logged.rfind(prefix, 0) == 0 ? logged.substr(prefix.size()) : logged;
}

class SourceReader {
 public:
  SourceReader(KbLayer& p, Reading how) : p_(p), kb_(p.kb), how_(how) {}

  void Run(std::string_view file_name, std::vector<SourceFault>* faults) {
    faults_ = faults;
    const std::string name = NormaliseName(p_, file_name);
    p_.shell.current_file = name;
    std::string bytes;
    if (const int err = p_.platform.files.ReadFile(name, bytes)) RaiseError(p_, err);
    if (p_.shell.pending_error != 0) return;
    if (const size_t mark = bytes.find(kEndOfFileMark); mark != std::string::npos)
      bytes.resize(mark);
    std::string_view text = bytes;
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    utf8_ = IsUtf8(text);

    if (how_ == Reading::kAdd) {
      before_.emplace(kb_);
    } else {
      ClearRegion(p_, kWorkArea);
      ClearKnowledgeBase(p_);
      // The knowledge base about to be read has no compiled file yet.
      kb_.kb_file.clear();
      kb_.source_file.clear();
    }
    // A list of faults takes the messages from the log.
    std::vector<std::string>* outer_sink = p_.shell.message_sink;
    std::vector<std::string> logged;
    if (faults_ != nullptr) {
      p_.shell.message_sink = &logged;
      logged_ = &logged;
    }
    ReadLines(text);
    Finish(name);
    if (faults_ != nullptr) {
      p_.shell.message_sink = outer_sink;
      if (outer_sink != nullptr) outer_sink->insert(outer_sink->end(), logged.begin(), logged.end());
    }
  }

 private:
  void ReadLines(std::string_view text) {
    kb_.work_mode = kReadingSource;
    p_.shell.error_count = 0;
    p_.shell.source_line = 0;
    SelectRegion(p_, kWorkArea);
    ClearRegion(p_, kWorkArea);
    NormalColours(p_);
    PrintLog(p_, "", 1);
    // Lines left over from an earlier item must not join the first one.
    ClearItemLines(kb_);
    line_of_.assign(kb_.item_lines.size(), 0);

    const int capacity = LineLimit(kb_);
    ByteReader in(text);
    for (;;) {
      if (in.AtEnd()) {
        if (line_count_ >= 1 && p_.shell.pending_error != kMessageFull) StoreItem();
        break;
      }
      p_.shell.source_line = ++line_number_;
      std::string raw;
      if (const int err = in.ReadLine(raw)) RaiseError(p_, err);
      // Any message of the previous line ends the reading here, unless
      // every fault is to be listed.
      if (p_.shell.pending_error != 0) {
        if (how_ != Reading::kCheck || p_.shell.pending_error == kMessageFull) break;
        p_.shell.pending_error = 0;
      }
      std::string line;
      const bool whole = !utf8_ || Utf8LineToCp437(raw, line);
      if (!utf8_) line = std::move(raw);
      if (line.size() < kNeverFits && line.find('\t') != std::string::npos) line = ExpandTabs(line);

      if (!whole) {
        ShowMessage(p_, kMessageNoCp437Form, "");
        // Not an error number of its own, yet it ends the reading.
        if (p_.shell.pending_error == 0) p_.shell.pending_error = kMessageNoCp437Form;
        LineFault(line);
      } else if (line.size() < kNeverFits && SourceLineFits(p_, line)) {
        const int code = p_.kb_services->SplitLine(line).code;
        if (code >= kFirstItemKind && code <= kLastItemKind) {
          if (line_count_ > 0) StoreItem();
          if (p_.shell.pending_error == kMessageFull) break;
          ClearItemLines(kb_, filled_);
          line_count_ = filled_ = 1;
          kb_.item_lines[1] = line;
          line_of_[1] = line_number_;
        } else if (code != kBlankLine && line_count_ >= 0) {
          if (line_count_ < capacity) {
            ++line_count_;
            filled_ = std::max(filled_, line_count_);
            kb_.item_lines[static_cast<size_t>(line_count_)] = line;
            line_of_[static_cast<size_t>(line_count_)] = line_number_;
          } else {
            ShowMessage(p_, kMessageItemTooLong, "");
            LineFault(line);
            line_count_ = -1;
          }
        }
      } else {
        ShowMessage(p_, kMessageLineTooLong, "");
        LineFault(line);
      }
      PrintLog(p_, line, 1);
    }
  }

  // Checks and stores the collected item; a fault is listed with the line it
  // is about, and that line is shown again under the message.
  void StoreItem() {
    const size_t seen = logged_ != nullptr ? logged_->size() : 0;
    int error_line = 0;
    const bool stored = p_.kb_services->CheckAndStoreItem(error_line, &line_of_);
    const int fault_line = p_.shell.source_line;
    p_.shell.source_line = line_number_;
    if (stored) return;
    std::string text;
    if (error_line >= 1 && error_line <= line_count_) {
      text = kb_.item_lines[static_cast<size_t>(error_line)];
      PrintLog(p_, text, 1, true);
    }
    Fault(fault_line, text, seen);
  }

  // A fault of the line just read, which the log echoes next anyway.
  void LineFault(const std::string& line) {
    Fault(line_number_, line, logged_ != nullptr && !logged_->empty() ? logged_->size() - 1 : 0);
  }

  void Fault(int line, const std::string& text, size_t first_message) {
    if (faults_ == nullptr) return;
    SourceFault f;
    f.line = line;
    f.text = text;
    if (logged_ != nullptr && first_message < logged_->size())
      f.message = LoggedText(p_, (*logged_)[first_message], line);
    faults_->push_back(std::move(f));
  }

  void Finish(const std::string& name) {
    if (p_.shell.error_count == 0) {
      PrintLog(p_, MessageText(p_, kTextReadWithoutErrors), 2);
      kb_.source_file = name;
      return;
    }
    p_.screen.lines_since_pause = 0;
    const std::string count = " " + std::to_string(p_.shell.error_count);
    if (before_) {
      // A failed addition must not cost what was there before it.
      ShowMessage(p_, kMessageErrorsFoundKept, count);
      p_.shell.error_count = 0;
      kb_ = std::move(*before_);
      kb_.work_mode = kReadingSource;
      return;
    }
    ShowMessage(p_, kMessageErrorsFound, count);
    p_.shell.error_count = 0;
    ClearKnowledgeBase(p_);
    kb_.kb_file.clear();
    kb_.source_file.clear();
  }

  KbLayer& p_;
  Kb& kb_;
  const Reading how_;
  std::vector<SourceFault>* faults_ = nullptr;
  std::vector<std::string>* logged_ = nullptr;
  std::optional<Kb> before_;
  bool utf8_ = false;
  int line_number_ = 0;
  int line_count_ = 0;        // -1 while the rest of an over-long item is skipped
  int filled_ = 0;            // the highest line written since the buffer was cleared
  std::vector<int> line_of_;  // the file line of each item line
};

// Whether the rendered cell would be read back as the same cell.
bool CellReadsBack(const KbLayer& p, int c) {
  const Kb& kb = p.kb;
  const CodeCell& cell = kb.cells[static_cast<size_t>(c)];
  const std::string line = RenderCell(p, c);
  // What would end or widen the line, or end the file, cannot be in it.
  if (line.find_first_of("\t\n\x1A") != std::string::npos) return false;
  if (!SourceLineFits(p, line)) return false;
  const SplitResult s = p.kb_services->SplitLine(line);
  const bool definition = cell.code >= LOGICAL && cell.code <= SELECTION;
  if (s.code != (definition ? int{LOGICAL} : cell.code) || s.indent != cell.indent) return false;
  switch (OperandClassOf(cell.code)) {
    case OperandClass::kHeader:
    case OperandClass::kObject:
      // Names are stored trimmed and in lower case, as reading makes them.
      return s.operand == StoredName(kb, cell.operand) && s.operand == Trim(s.operand) &&
             s.operand == LowerText(s.operand);
    case OperandClass::kExpression:
    case OperandClass::kAssignment:
      return s.operand == FetchText(kb, cell.operand);
    case OperandClass::kFreeText:
      return s.operand == (cell.operand == 0 ? std::string() : FetchText(kb, cell.operand));
    case OperandClass::kNone:
      return s.operand.empty();
    case OperandClass::kEnd:
    case OperandClass::kNotStored:
      return false;
  }
  return false;
}

// Whether each expression compiles in this language to the code stored
// beside it. The compiler shows its message when it cannot compile.
bool CodeReadsBack(KbLayer& p, int c) {
  const CodeCell& cell = p.kb.cells[static_cast<size_t>(c)];
  const std::string text = FetchText(p.kb, cell.operand);
  std::string_view expression = text;
  if (cell.code == ASSIGN) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos) return false;
    expression.remove_prefix(eq + 1);
  }
  int error_position = 0;
  const std::string code = p.kb_services->CompileExpression(expression, error_position,
                                             TrimField(p.msg.Keyword(cell.code)));
  // A line stored without its code gets it when it is read back.
  const std::string stored = FetchText(p.kb, cell.operand + 1);
  return !code.empty() && (code == stored || stored.empty());
}

bool ItemReadsBack(KbLayer& p, int first) {
  const Kb& kb = p.kb;
  const int last = std::min(kb.cell_count, CellLimit(kb));
  int end = first;
  while (end <= last && kb.cells[static_cast<size_t>(end)].code != END) {
    if (!CellReadsBack(p, end)) return false;
    ++end;
  }
  if (end > last || !LoadItemLines(p, first)) return false;
  ItemCheck check;
  if (!p.kb_services->CheckItem(check)) return false;
  if (check.kind != kb.cells[static_cast<size_t>(first)].code) return false;
  for (int c = first; c < end; ++c) {
    if (OperandIsExpression(kb.cells[static_cast<size_t>(c)].code) && !CodeReadsBack(p, c))
      return false;
  }
  return true;
}

}  // namespace

bool SourceLineFits(const KbLayer& p, std::string_view line) {
  if (line.size() < kSourceLineLimit) return true;
  if (line.size() >= kNeverFits) return false;
  const int code = p.kb_services->SplitLine(line).code;
  if (code <= AND_OBJECT) return false;
  const size_t keyword = TrimField(p.msg.Keyword(code)).size();
  return line.size() + 1 < kSourceLineLimit + keyword;
}

void ReadSourceFile(KbLayer& p, std::string_view file_name) {
  SourceReader(p, Reading::kAdd).Run(file_name, nullptr);
}

void ReadNewSourceFile(KbLayer& p, std::string_view file_name, std::vector<SourceFault>* faults) {
  SourceReader(p, Reading::kNew).Run(file_name, faults);
}

bool CheckSourceFile(KbLayer& p, std::string_view file_name, std::vector<SourceFault>& faults) {
  const size_t before = faults.size();
  SourceReader(p, Reading::kCheck).Run(file_name, &faults);
  return faults.size() == before && p.shell.pending_error == 0;
}

std::string SourceText(const KbLayer& p) {
  const int cells = std::clamp(p.kb.cell_count, 0, CellLimit(p.kb));
  std::string out;
  for (int c = 1; c <= cells; ++c) {
    out += RenderCell(p, c);
    out += "\r\n";
  }
  return out;
}

std::string SourceFileBytes(const KbLayer& p, bool cp437) {
  const std::string text = SourceText(p);
  if (!cp437) return Cp437TextToUtf8(text);
  // Code page 437 bytes that happen to form UTF-8 (such as "├⌐") would be
  // read back as UTF-8 ("é"); a comment holding a byte UTF-8 never has
  // keeps the file read as code page 437.
  const bool high = std::any_of(text.begin(), text.end(),
                                [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  return high && IsUtf8(text) ? text + "'\xFF\r\n" : text;
}

void WriteSourceFile(KbLayer& p, std::string_view file_name, bool cp437) {
  const std::string name = NormaliseName(p, file_name);
  p.shell.current_file = name;
  if (const int err =
          p.platform.files.WriteFileReplacing(TypedFileName(file_name), SourceFileBytes(p, cp437)))
    RaiseError(p, err);
}

std::string DefaultSourceName(const KbLayer& p) {
  const std::string& kb_file = p.kb.kb_file;
  if (kb_file.empty()) return {};
  // The extension belongs to the file's own name, not to a directory.
  const size_t name_start = kb_file.find_last_of("\\/:");
  const size_t dot = kb_file.find('.', name_start == std::string::npos ? 0 : name_start + 1);
  return (dot == std::string::npos ? kb_file + "." : kb_file.substr(0, dot + 1)) + "SAG";
}

int ItemNotReadingBack(KbLayer& p) {
  Kb& kb = p.kb;
  int first = kb.cell_count >= 1 ? 1 : 0;
  while (first != 0 && ItemReadsBack(p, first)) first = NextItem(kb, first);
  ClearItemLines(kb);
  return first;
}

}  // namespace sag
