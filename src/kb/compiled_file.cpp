#include "kb/compiled_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kb/items.h"
#include "kb/kb_layer.h"
#include "kb/name_entry.h"
#include "kb/objects.h"
#include "kb/opcodes.h"
#include "kb/source_file.h"
#include "kb/tables.h"
#include "platform/byte_io.h"
#include "ui/error_handler.h"
#include "ui/message_tables.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace sag {
namespace {

constexpr int kKbSettings = 9;  // settings 1..9 belong to the knowledge base
constexpr int kFirstSlot = -kMacroSlots;

// Message numbers of the load's refusals.
constexpr int kMessageFull = 25;
constexpr int kMessageNotAKnowledgeBase = 38;
constexpr int kMessageNoSourceForm = 22;

// Highest usable index of a table: its capacity, but never past what was
// actually allocated.
int Highest(int capacity, size_t size) {
  return std::min(capacity, static_cast<int>(size) - 1);
}
int ObjectLimit(const Kb& kb) {
  return Highest(kb.cap.objects, kb.objects.size());
}
int CellLimit(const Kb& kb) {
  return Highest(kb.cap.cells, kb.cells.size());
}
int TextLimit(const Kb& kb) {
  return Highest(kb.cap.texts, kb.text_pool.size() - kMacroSlots);
}

template <size_t N>
void PutBytes(std::string& out, const std::array<char, N>& field) {
  out.append(field.data(), N);
}

void PutObject(std::string& out, const ObjectRecord& o) {
  PutBytes(out, o.name);
  for (int16_t v :
       {o.definition, o.question, o.value_text, o.explanation, o.references, o.description})
    PutInt16(out, v);
}

template <size_t N>
int ReadBytes(ByteReader& in, std::array<char, N>& field) {
  std::string_view v;
  if (const int err = in.Read(N, v)) return err;
  std::copy(v.begin(), v.end(), field.begin());
  return 0;
}

int ReadObject(ByteReader& in, ObjectRecord& o) {
  ReadBytes(in, o.name);
  for (int16_t* v :
       {&o.definition, &o.question, &o.value_text, &o.explanation, &o.references, &o.description})
    in.ReadInt16(*v);
  return in.Error();
}

int ReadCell(ByteReader& in, CodeCell& c) {
  in.ReadInt16(c.indent);
  in.ReadInt16(c.code);
  in.ReadInt16(c.operand);
  return in.Error();
}

// The tables of a file are checked before anything else may index with
// them: a damaged file must be refused, never followed outside a table.
class TableCheck {
 public:
  TableCheck(const KbLayer& p, int objects, int cells, int top)
      : kb_(p.kb), objects_(objects), cells_(cells), top_(top) {}

  // 0 when the tables are sound, else the message that refuses them.
  int Run() {
    if (!NameIndexSound()) return kMessageNotAKnowledgeBase;
    if (const int m = ItemsSound()) return m;
    if (!LinksSound()) return kMessageNotAKnowledgeBase;
    return 0;
  }

 private:
  bool IsObject(int r) const { return r >= 1 && r <= objects_; }
  bool SlotInUse(int s) const { return s >= 1 && s <= top_ && kb_.Slot(s).length > 0; }
  const CodeCell& Cell(int c) const { return kb_.cells[static_cast<size_t>(c)]; }
  const ObjectRecord& Object(int r) const { return kb_.objects[static_cast<size_t>(r)]; }

  // Positions 1..count hold each record 1..count once, in name order, so
  // that the binary search finds every object.
  bool NameIndexSound() const {
    std::vector<bool> seen(static_cast<size_t>(objects_) + 1, false);
    for (int i = 1; i <= objects_; ++i) {
      const int r = kb_.name_index[static_cast<size_t>(i)];
      if (!IsObject(r) || seen[static_cast<size_t>(r)]) return false;
      seen[static_cast<size_t>(r)] = true;
      if (i > 1) {
        const int q = kb_.name_index[static_cast<size_t>(i - 1)];
        // Strictly: two records of one name would be one object read back.
        if (std::memcmp(Object(q).name.data(), Object(r).name.data(), kNameWidth) >= 0)
          return false;
      }
    }
    return true;
  }

  // Compiled code: whole instructions, object references inside the
  // object table, settings inside the settings table, closed by the end.
  bool CodeSound(std::string_view code) const {
    size_t at = 0;
    while (at < code.size()) {
      const auto opcode = static_cast<uint8_t>(code[at++]);
      if (opcode == op::kEnd) return true;
      if (opcode == 0 || opcode == op::kOpenBracket || opcode > op::kEnd) return false;
      size_t operand = 0;
      if (opcode == op::kString) {
        if (at >= code.size()) return false;
        operand = 1 + static_cast<uint8_t>(code[at]);
      } else {
        operand = static_cast<size_t>(op::OperandBytes(opcode));
      }
      if (code.size() - at < operand) return false;
      if (opcode == op::kObject && !IsObject(GetInt16(code, at))) return false;
      if (opcode == op::kSetting) {
        const int n = GetInt16(code, at);
        if (n < 0 || n > kSettingCount) return false;
      }
      at += operand;
    }
    return false;
  }

  bool OperandSound(const CodeCell& c) const {
    switch (OperandClassOf(c.code)) {
      case OperandClass::kHeader:
      case OperandClass::kObject:
        return IsObject(c.operand);
      case OperandClass::kExpression:
      case OperandClass::kAssignment: {
        if (!SlotInUse(c.operand) || c.operand + 1 > TextLimit(kb_)) return false;
        const std::string code = FetchText(kb_, c.operand + 1);
        return code.empty() || CodeSound(code);
      }
      case OperandClass::kFreeText:
        return c.operand == 0 || SlotInUse(c.operand);
      case OperandClass::kNone:
      case OperandClass::kEnd:
        // Removing an item frees these operands as texts.
        return c.operand == 0;
      case OperandClass::kNotStored:
        return false;
    }
    return false;
  }

  // Cells 1..count are whole items one after another: a header, body lines,
  // an end cell; no item longer than the item line buffer. Remembers each
  // cell's header for the link check.
  int ItemsSound() {
    header_of_.assign(static_cast<size_t>(cells_) + 1, 0);
    int header = 0;
    for (int c = 1; c <= cells_; ++c) {
      const CodeCell& cell = Cell(c);
      if (cell.code < AND_OBJECT || cell.code > END || cell.indent < 0)
        return kMessageNotAKnowledgeBase;
      const bool is_header = OperandClassOf(cell.code) == OperandClass::kHeader;
      if (is_header != (header == 0)) return kMessageNotAKnowledgeBase;
      if (!OperandSound(cell)) return kMessageNotAKnowledgeBase;
      if (is_header) header = c;
      header_of_[static_cast<size_t>(c)] = header;
      if (cell.code == END) {
        if (cell.indent != 0) return kMessageNotAKnowledgeBase;
        if (c - header > Highest(kb_.cap.item_lines, kb_.item_lines.size())) return kMessageFull;
        header = 0;
      }
    }
    return header == 0 ? 0 : kMessageNotAKnowledgeBase;
  }

  // Each item link leads to a header of its kind that names the object, and
  // the description link to a DESCRIPTION line in one of the object's items:
  // removing and moving items relies on both.
  bool LinksSound() const {
    for (int r = 1; r <= objects_; ++r) {
      const ObjectRecord& o = Object(r);
      for (int kind : {LOGICAL, QUESTION, VALUE_TEXT, EXPLANATION}) {
        const int link = ItemLink(o, kind);
        if (link == 0) continue;
        if (link < 1 || link > cells_) return false;
        const CodeCell& h = Cell(link);
        const bool kind_matches =
            kind == LOGICAL ? h.code >= LOGICAL && h.code <= SELECTION : h.code == kind;
        if (!kind_matches || h.operand != r) return false;
      }
      if (o.description != 0) {
        const int d = o.description;
        if (d < 1 || d > cells_ || Cell(d).code != DESCRIPTION) return false;
        if (Cell(header_of_[static_cast<size_t>(d)]).operand != r) return false;
      }
    }
    return true;
  }

  const Kb& kb_;
  int objects_;
  int cells_;
  int top_;
  std::vector<int> header_of_;
};

// Reads settings, objects, cells and texts into the cleared tables; stops at
// the first failure. 0, the read error, or the message refusing the tables.
int ReadTables(KbLayer& p, ByteReader& in, int objects, int cells, int top) {
  Kb& kb = p.kb;
  for (int s = 1; s <= kKbSettings && !in.Error(); ++s)
    ReadBytes(in, p.msg.settings[static_cast<size_t>(s)].value.Write());
  for (int i = 1; i <= objects && !in.Error(); ++i) {
    ReadObject(in, kb.objects[static_cast<size_t>(i)]);
    in.ReadInt16(kb.name_index[static_cast<size_t>(i)]);
  }
  for (int c = 1; c <= cells && !in.Error(); ++c) ReadCell(in, kb.cells[static_cast<size_t>(c)]);
  for (int slot = kFirstSlot; slot <= top && !in.Error(); ++slot) {
    uint8_t n = 0;
    std::string_view text;
    if (in.ReadByte(n) || in.Read(n, text)) break;
    if (n > 0) StoreText(kb, slot, text);  // a free slot stays as clearing left it
  }
  if (in.Error()) return in.Error();
  return TableCheck(p, objects, cells, top).Run();
}

// ".KBS" in place of the extension of the file's own name, or added.
std::string WithKbsExtension(std::string_view name) {
  return std::string(name.substr(0, ExtensionDot(name))) + ".KBS";
}

// A new file: overwriting an existing one needs consent.
std::string AskKnowledgeBaseName(KbLayer& p, const std::string& default_name) {
  return NameEntry(p, MessageText(p, 100), default_name, "KBS", kNewFile);
}

}  // namespace

void LoadKnowledgeBase(KbLayer& p, std::string_view file_name) {
  const std::string name = NormaliseName(p, file_name);
  p.shell.current_file = name;
  if (!p.platform.files.FileExists(name)) {
    // A name the file system refuses (too long, say) is not a missing file.
    const int err = p.platform.files.ErrorCode();
    RaiseError(p, err != 0 ? err : dos_error::kFileNotFound);
    return;
  }
  std::string bytes;
  if (const int err = p.platform.files.ReadFile(name, bytes)) {
    RaiseError(p, err);
    return;
  }

  // The header: a short one is a read error that leaves everything as it was.
  ByteReader in(bytes);
  int32_t signature = 0;
  std::string_view version;
  int16_t objects = 0;
  int16_t cells = 0;
  int16_t top = 0;
  in.ReadInt32(signature);
  in.Read(kKbVersion.size(), version);  // read, never compared
  if (in.Error()) {
    RaiseError(p, in.Error());
    return;
  }
  if (signature != kKbSignature) {
    ShowMessage(p, kMessageNotAKnowledgeBase, name);
    return;
  }
  in.ReadInt16(objects);
  in.ReadInt16(cells);
  in.ReadInt16(top);
  if (in.Error()) {
    RaiseError(p, in.Error());
    return;
  }
  if (objects < 0 || cells < 0 || top < 0) {
    ShowMessage(p, kMessageNotAKnowledgeBase, name);
    return;
  }
  Kb& kb = p.kb;
  if (objects > ObjectLimit(kb) || cells > CellLimit(kb) || top > TextLimit(kb)) {
    ShowMessage(p, kMessageFull, "");
    return;
  }

  // A file refused from here on must not cost the knowledge base in memory
  // either: the tables are read over a copy kept aside.
  Kb before = kb;
  const auto settings_before = p.msg.settings;
  ClearKnowledgeBase(p);
  int failure = ReadTables(p, in, objects, cells, top);
  if (failure == 0) {
    kb.object_count = objects;
    kb.cell_count = cells;
    kb.top_text_slot = top;
    // What loads must be what could be edited, written as source and read
    // back in this language.
    if (const int item = ItemNotReadingBack(p)) {
      ShowMessage(p, kMessageNoSourceForm, RenderCell(p, item));
      failure = kMessageNoSourceForm;
    }
  }
  if (failure == dos_error::kInputPastEnd) {
    RaiseError(p, failure);
  } else if (failure == kMessageNoSourceForm) {
    // Shown with the item it is about.
  } else if (failure == kMessageNotAKnowledgeBase) {
    ShowMessage(p, failure, name);
  } else if (failure != 0) {
    ShowMessage(p, failure, "");
  }

  if (failure != 0 || p.shell.pending_error != 0) {
    kb = std::move(before);
    p.msg.settings = settings_before;
  } else {
    RaiseReferenceCounts(kb);
    kb.kb_file = name;
    kb.modified = 0;
  }
  DefinitionsChanged(kb);
  ClearRegion(p, kWorkArea);
}

std::string KnowledgeBaseBytes(const KbLayer& p) {
  const Kb& kb = p.kb;
  // Counts never exceed the tables, whatever a caller left in them.
  const int objects = std::clamp(kb.object_count, 0, ObjectLimit(kb));
  const int cells = std::clamp(kb.cell_count, 0, CellLimit(kb));
  const int top = std::clamp(kb.top_text_slot, 0, TextLimit(kb));

  std::string out;
  PutInt32(out, kKbSignature);
  out.append(kKbVersion);
  PutInt16(out, static_cast<int16_t>(objects));
  PutInt16(out, static_cast<int16_t>(cells));
  PutInt16(out, static_cast<int16_t>(top));
  for (int s = 1; s <= kKbSettings; ++s)
    PutBytes(out, p.msg.settings[static_cast<size_t>(s)].value.bytes());
  for (int i = 1; i <= objects; ++i) {
    PutObject(out, kb.objects[static_cast<size_t>(i)]);
    PutInt16(out, kb.name_index[static_cast<size_t>(i)]);
  }
  for (int c = 1; c <= cells; ++c) {
    const CodeCell& cell = kb.cells[static_cast<size_t>(c)];
    PutInt16(out, cell.indent);
    PutInt16(out, cell.code);
    PutInt16(out, cell.operand);
  }
  for (int slot = kFirstSlot; slot <= top; ++slot) {
    const std::string text = slot == 0 ? std::string() : FetchText(kb, slot);
    out += static_cast<char>(text.size());
    out += text;
  }
  return out;
}

void WriteKnowledgeBaseFile(KbLayer& p, std::string_view file_name) {
  const std::string name = NormaliseName(p, file_name);
  p.shell.current_file = name;
  StoreText(p.kb, 0, "");
  if (const int err =
          p.platform.files.WriteFileReplacing(TypedFileName(file_name), KnowledgeBaseBytes(p)))
    RaiseError(p, err);
  if (p.shell.pending_error != 0) return;
  p.kb.modified = 0;
  p.kb.kb_file = name;
}

std::string DefaultKnowledgeBaseName(const KbLayer& p) {
  if (!p.kb.kb_file.empty()) return p.kb.kb_file;
  if (!p.kb.source_file.empty()) return WithKbsExtension(p.kb.source_file);
  return {};
}

void SaveKnowledgeBase(KbLayer& p) {
  const std::string name = AskKnowledgeBaseName(p, DefaultKnowledgeBaseName(p));
  if (name.empty()) return;
  WriteKnowledgeBaseFile(p, name);
  if (p.shell.pending_error == 0) ShowFileWritten(p, p.kb.kb_file);
}

}  // namespace sag
