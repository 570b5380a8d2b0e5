/*
 * Carries a consultation's values between the program and a web visitor's own machine. Both
 * directions refuse with a message when the session has no file channel, and both take the file's
 * name from VisitorValuesFileName. An upload passes a size limit and a signature check, is stored
 * under that name, and only then goes to the loader.
 */
#include "kb/visitor_values.h"

#include "kb/kb_layer.h"
#include "kb/name_entry.h"
#include "kb/values_file.h"
#include "platform/byte_io.h"
#include "platform/text.h"
#include "ui/error_handler.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace sag {
namespace {

constexpr int kWrongKind = 38;
constexpr int kLoadHelp = 41;
constexpr int kSaveHelp = 43;

std::string WithArgument(KbLayer& p, int n, std::string_view argument) {
  std::string text = MessageText(p, n);
  if (const size_t at = text.find("**"); at != std::string::npos) text.replace(at, 2, argument);
  return text;
}

}  // namespace

std::string VisitorValuesFileName(const KbLayer& p) {
  std::string name = DefaultValuesFileName(p);
  // The cut falls after the last backslash, colon or slash, so "C:\KB\CAR.KB" leaves "CAR.KB" and
  // the visitor never sees the machine's directories.
  if (const size_t cut = name.find_last_of("\\:/"); cut != std::string::npos) name.erase(0, cut + 1);
  name = Trim(name);
  if (name.empty()) return "VALUES.VAL";
  return ChangeExtension(name, "VAL");
}

void DownloadValuesFile(KbLayer& p) {
  p.keys.help_context = kSaveHelp;
  if (!p.visitor.files) {
    ShowMessage(p, kVisitorRefused, "");
    return;
  }
  const std::string name = VisitorValuesFileName(p);
  p.visitor.files->Download(name, ValuesFileBytes(p));
  p.kb.values_file = name;
  SelectRegion(p, kWorkArea);
  PrintText(p, WithArgument(p, kVisitorDownloaded, name), 2);
}

void UploadValuesFile(KbLayer& p) {
  p.keys.help_context = kLoadHelp;
  if (!p.visitor.files) {
    ShowMessage(p, kVisitorRefused, "");
    return;
  }
  SelectRegion(p, kWorkArea);
  const std::string name = VisitorValuesFileName(p);
  ShowMessage(p, kVisitorUploadPrompt, "");
  p.platform.backend->Present(p.console());
  // No file this knowledge base could have saved is larger.
  const size_t max_bytes =
      kValuesHeaderBytes + kValueEntryBytes * static_cast<size_t>(std::max(p.kb.cap.values, 0));
  bool too_large = false;
  const std::optional<std::string> bytes = p.visitor.files->Upload(max_bytes, &too_large);
  ClearRegion(p, kMessageLine);
  // No bytes and no too_large flag is a cancelled upload, which ends without a message.
  if (!bytes) {
    if (too_large) ShowMessage(p, kVisitorTooLarge, name);
    return;
  }
  // As the name entry tests a values file the user picks: a short file is
  // left to the loader, which reports it.
  if (bytes->size() >= 4 && GetInt32(*bytes, 0) != kValuesFileSignature) {
    ShowMessage(p, kWrongKind, name);
    return;
  }
  p.shell.current_file = name;
  // The loader takes a name and not bytes, so nothing is loaded unless this write succeeded.
  if (const int err = p.platform.files.WriteFileReplacing(name, *bytes)) {
    RaiseError(p, err);
    return;
  }
  LoadValuesFile(p, name);
}

}  // namespace sag
