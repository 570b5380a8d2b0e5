#include "app/file_menu.h"

#include <string>

#include "app/program.h"
#include "engine/external_command.h"
#include "kb/compiled_file.h"
#include "kb/name_entry.h"
#include "kb/objects.h"
#include "kb/source_file.h"
#include "platform/backend.h"
#include "platform/byte_io.h"
#include "platform/text.h"
#include "ui/menu.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace sag {
namespace {

// Message numbers.
constexpr int kFileMenu = 193;
constexpr int kFileMenuEntries = 8;
constexpr int kFileMenuHelp = 9;
constexpr int kUnsavedMenu = 246;
constexpr int kUnsavedMenuEntries = 3;
constexpr int kReadSourceTitle = 96;
constexpr int kWriteSourceTitle = 97;
constexpr int kLoadTitle = 98;
constexpr int kAddSourceTitle = 99;

enum Entry : int {
  kNewFromSource = 1,
  kWriteSource = 2,
  kLoad = 3,
  kAddSource = 4,
  kNew = 5,
  kExternalCommand = 6,
  kQuit = 7,
  kSave = 8,
};

// The existing file to read, "" when none was given or the changes in
// memory are to be kept.
std::string AskFileToRead(Program& p, int title, const char* kind) {
  std::string name = NameEntry(p, MessageText(p, title), "", kind, kExistingFile);
  if (name.empty() || UnsavedChangesPrompt(p) != 0) return {};
  return name;
}

void WriteSource(Program& p) {
  const std::string name =
      NameEntry(p, MessageText(p, kWriteSourceTitle), DefaultSourceName(p), "SAG", kNewFile);
  if (name.empty()) return;
  WriteSourceFile(p, name);
  if (p.shell.pending_error == 0) ShowFileWritten(p, p.shell.current_file);
}

// By the extension of the file's own name, else by its content: text, and
// not a compiled file.
bool IsSourceFile(Program& p, std::string_view name) {
  const size_t dot = ExtensionDot(name);
  if (dot != std::string_view::npos && UpperText(name.substr(dot + 1)) == "SAG") return true;
  std::string bytes;
  if (p.platform.files.ReadFile(NormaliseName(p, name), bytes) != 0) return false;
  if (bytes.size() >= 4 && GetInt32(bytes, 0) == kKbSignature) return false;
  return bytes.find('\0') == std::string::npos;
}

}  // namespace

int UnsavedChangesPrompt(Program& p) {
  // A visitor's changes (macros, settings) go with the session: there is
  // nothing of theirs to save.
  if (p.visitor.on) return 0;
  if (p.kb.object_count == 0 || p.kb.modified == 0) return 0;
  switch (ChooseMenu(p, kUnsavedMenu, kUnsavedMenuEntries, p.keys.help_context)) {
    case 2:
      return 0;  // the changes are dropped
    case 3:
      // A save that was cancelled or failed must not let the changes go.
      SaveKnowledgeBase(p);
      return p.kb.modified == 0 ? 0 : -1;
    default:
      return -1;
  }
}

void LoadStartFile(Program& p, std::string_view name) {
  if (IsSourceFile(p, name)) {
    ReadNewSourceFile(p, name);
  } else {
    LoadKnowledgeBase(p, name);
  }
}

void FileMenu(Program& p) {
  // A visitor may only leave: every other entry reads or writes the
  // machine's files or runs a command.
  const unsigned visitor_hidden = ~MenuEntryBit(kQuit);
  const int entry = ChooseMenu(p, kFileMenu, kFileMenuEntries, kFileMenuHelp,
                               p.visitor.on ? visitor_hidden : 0);
  p.keys.help_context = entry + 26;
  if (p.visitor.on && entry != kQuit && entry != 0) {
    ShowMessage(p, kVisitorRefused, "");
    return;
  }
  switch (entry) {
    case kNewFromSource:
      if (const std::string name = AskFileToRead(p, kReadSourceTitle, "SAG"); !name.empty())
        ReadNewSourceFile(p, name);
      break;
    case kWriteSource:
      WriteSource(p);
      break;
    case kLoad:
      if (const std::string name = AskFileToRead(p, kLoadTitle, "KBS"); !name.empty()) {
        ClearRegion(p, kWorkArea);
        LoadKnowledgeBase(p, name);
      }
      break;
    case kAddSource:
      if (const std::string name = AskFileToRead(p, kAddSourceTitle, "SAG"); !name.empty()) {
        ClearRegion(p, kWorkArea);
        ReadSourceFile(p, name);
      }
      break;
    case kNew:
      if (UnsavedChangesPrompt(p) == 0) {
        ClearRegion(p, kWorkArea);
        p.kb.kb_file.clear();
        ClearKnowledgeBase(p);
        p.editor.last_name.clear();
      }
      break;
    case kExternalCommand:
      RunExternal(p, "");
      break;
    case kQuit:
      if (UnsavedChangesPrompt(p) == 0) throw ProgramExit{0, {}};
      break;
    case kSave:
      SaveKnowledgeBase(p);
      break;
    default:
      break;  // Esc
  }
}

}  // namespace sag
