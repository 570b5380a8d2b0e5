#include "kb/name_entry.h"

#include <algorithm>
#include <cstdint>

#include "kb/compiled_file.h"
#include "kb/kb_layer.h"
#include "kb/objects.h"
#include "kb/pick_list.h"
#include "platform/byte_io.h"
#include "platform/keys.h"
#include "platform/text.h"
#include "ui/error_handler.h"
#include "ui/keyboard.h"
#include "ui/line_editor.h"
#include "ui/menu.h"
#include "ui/messages.h"
#include "ui/numbers.h"
#include "ui/screen.h"

namespace sag {
namespace {

constexpr int32_t kValuesSignature = 12345679;
constexpr int kHighestDecimals = 12;

// Message numbers.
constexpr int kObjectHint = 68;
constexpr int kFileHint = 69;
constexpr int kNumberHint = 70;
constexpr int kNoSuchObject = 26;
constexpr int kNoDefinition = 35;
constexpr int kWrongFileKind = 38;
constexpr int kNoValue = 39;
constexpr int kFileWritten = 300;



bool IsFileKind(std::string_view kind) {
  return kind != kKindText && kind != kKindObject && kind != kKindNumber;
}

// A key read back for the next EditLine; it goes before anything already
// waiting, since it was the first of them.
void PutBack(KbLayer& p, std::string_view k) {
  QueueKeysFirst(p, k);
}

void ShowHint(KbLayer& p, std::string_view kind, int mode) {
  if (kind == kKindObject) {
    if (p.kb.object_count <= 0) return;
    if (mode == kPickObject) {
      PutBack(p, key::F4);
    } else {
      ShowMessage(p, kObjectHint, "");
    }
  } else if (kind == kKindNumber) {
    ShowMessage(p, kNumberHint, "");
  } else if (IsFileKind(kind)) {
    ShowMessage(p, kFileHint, "");
  }
}

bool AcceptObjectName(KbLayer& p, const std::string& answer, int mode) {
  if (!p.kb_services->CheckNewName(answer)) return false;
  if (mode == kNewObject) return FindObject(p.kb, answer) == 0;
  if (mode != kExistingObject && mode != kObjectWithValue && mode != kObjectWithDefinition &&
      mode != kPickObject)
    return true;
  const int record = FindObject(p.kb, answer);
  if (record == 0) {
    ShowMessage(p, kNoSuchObject, answer);
    return false;
  }
  if (mode == kObjectWithValue) {
    const auto r = static_cast<size_t>(record);
    if (r < p.kb.value_head.size() && p.kb.value_head[r] > 0) return true;
    ShowMessage(p, kNoValue, ObjectName(p.kb, record));
    return false;
  }
  if (mode == kObjectWithDefinition) {
    if (p.kb.objects[static_cast<size_t>(record)].definition > 0) return true;
    ShowMessage(p, kNoDefinition, ObjectName(p.kb, record));
    return false;
  }
  return true;
}

bool AcceptNumber(KbLayer& p, const std::string& answer) {
  if (!CheckNumber(p, answer)) return false;
  const double n = TextToNumber(answer);
  return n >= 0 && n <= kHighestDecimals;
}

// An existing file must open, and a compiled or values file must begin
// with its signature; one too short to hold it is left to the loader.
bool AcceptExistingFile(KbLayer& p, const std::string& answer, std::string_view kind) {
  const std::string name = NormaliseName(p, answer);
  p.shell.current_file = name;
  std::string bytes;
  if (const int err = p.platform.files.ReadFile(name, bytes)) {
    RaiseError(p, err);
    return false;
  }
  int32_t wanted = 0;
  if (kind == "KBS") {
    wanted = kKbSignature;
  } else if (kind == "VAL") {
    wanted = kValuesSignature;
  } else {
    return true;  // a source file, or a kind without a signature
  }
  if (bytes.size() < 4 || GetInt32(bytes, 0) == wanted) return true;
  ShowMessage(p, kWrongFileKind, name);
  return false;
}

// True when the name entry is done with `result`; false refuses the
// answer (a message may have been shown). A file name gets its extension
// in `answer` either way.
bool Accept(KbLayer& p, std::string& answer, std::string_view kind, int mode, std::string& result) {
  if (kind == kKindText) {
    result = answer;
    return true;
  }
  if (kind == kKindObject) {
    if (!AcceptObjectName(p, answer, mode)) return false;
    result = answer;
    return true;
  }
  if (kind == kKindNumber) {
    if (!AcceptNumber(p, answer)) return false;
    result = answer;
    return true;
  }
  answer = AddExtension(answer, kind);
  if (mode == kExistingFile && !AcceptExistingFile(p, answer, kind)) return false;
  result = answer;
  if (mode == kNewFile && ConfirmOverwrite(p, answer) != 0) result.clear();
  return true;
}

}  // namespace

size_t ExtensionDot(std::string_view name) {
  // The file's own name: a directory such as "./" or "sub.dir/" has none.
  const size_t own = name.find_last_of("\\/:");
  return name.find('.', own == std::string_view::npos ? 0 : own + 1);
}

std::string NameEntry(KbLayer& p, std::string_view title, std::string_view default_text,
                      std::string_view kind, int mode) {
  std::string answer = Trim(default_text);
  const int remembered = p.screen.current;
  Console& con = p.console();
  SelectRegion(p, kInputLine);
  NormalColours(p);
  con.ClearViewport();
  // A title filling the row would wrap and scroll the one-row region.
  const std::string shown = std::string(title) + " ";
  con.Print(std::string_view(shown).substr(0, std::min<size_t>(shown.size(), kScreenCols - 1)));
  const int row = con.CursorRow();
  const int field = con.CursorCol();
  PlainColours(p);

  std::string result;
  for (;;) {
    ShowHint(p, kind, mode);
    con.Locate(row, field);
    // The cursor starts after the proposed text, ready to go on typing.
    int cursor = static_cast<int>(answer.size()) + 1;
    EditLine(p, answer, cursor, kEditDefault);
    const std::string k = p.keys.last_key;
    if (k == key::Esc) break;
    if (k == key::CtrlY) {
      answer.clear();
      continue;
    }
    if (k == key::Down || k == key::F4) {
      // An empty list never opens; putting its key back would only reopen
      // it for ever.
      const bool opened = ListPicker(p, answer, field, kind);
      answer = TrimRight(answer);
      if (kind == kKindObject && mode == kPickObject) {
        result = answer;
        break;
      }
      if (opened) PutBack(p, p.keys.last_key);
      continue;
    }
    if (k != key::Enter) continue;
    if (answer.empty()) break;
    if (Accept(p, answer, kind, mode, result)) break;

    // Refused: the message stays until the next key, which then goes into
    // the field. The field's room, as the line editor keeps it, leaves the
    // cursor on the screen.
    con.Locate(row, field);
    con.Print(answer.substr(0, static_cast<size_t>(kScreenCols - field)));
    PutBack(p, GetKey(p));
  }

  ClearRegion(p, kInputLine);
  ClearRegion(p, kMessageLine);
  SelectRegion(p, remembered);
  return result;
}

std::string AddExtension(std::string_view name, std::string_view extension) {
  if (ExtensionDot(name) != std::string_view::npos) return std::string(name);
  return std::string(name) + "." + std::string(extension);
}

void ShowFileWritten(KbLayer& p, std::string_view name) {
  std::string done = MessageText(p, kFileWritten);
  if (const size_t at = done.find("**"); at != std::string::npos) done.replace(at, 2, Trim(name));
  const int remembered = p.screen.current;
  SelectRegion(p, kWorkArea);
  PrintText(p, done, 2);
  SelectRegion(p, remembered);
}

std::string TypedFileName(std::string_view text) {
  std::string s;
  for (char c : text)
    if (c != ' ') s += c;
  return s;
}

std::string ChangeExtension(std::string_view name, std::string_view extension) {
  const size_t dot = ExtensionDot(name);
  const std::string stem = dot == std::string_view::npos ? std::string(name) + "."
                                                         : std::string(name.substr(0, dot + 1));
  return stem + std::string(extension);
}

}  // namespace sag
