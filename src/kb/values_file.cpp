#include "kb/values_file.h"

#include <algorithm>

#include "kb/kb_layer.h"
#include "kb/name_entry.h"
#include "kb/objects.h"
#include "kb/tables.h"
#include "platform/byte_io.h"
#include "platform/text.h"
#include "ui/error_handler.h"
#include "ui/message_tables.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace sag {
namespace {

// Message numbers and help contexts.
constexpr int kSaveTitle = 149;
constexpr int kLoadTitle = 150;
constexpr int kLoaded = 151;
constexpr int kSaveHelp = 43;
constexpr int kLoadHelp = 41;

constexpr std::string_view kExtension = "VAL";

// Value types run from -3 (a text the user gave) to 3.
constexpr int kHighestValueType = 3;

// Highest object record that holds a knowledge-base object.
int ObjectLimit(const Kb& kb) {
  return std::min({kb.object_count, kb.cap.objects, static_cast<int>(kb.objects.size()) - 1,
                   static_cast<int>(kb.value_type.size()) - 1});
}

int ValueLimit(const Kb& kb) {
  return std::min({kb.value_count, kb.cap.values, static_cast<int>(kb.trail.size()) - 1});
}


// Stores one entry of a file as the consultation had it. A "?" stays "?":
// a DEFAULT line met in some earlier run must not replace a saved answer.
// A type word no consultation writes is left for the store to derive.
void StoreEntry(KbLayer& p, int object, std::string_view field, int16_t type) {
  const std::string text = TrimField(field);
  // Never stored by a consultation, so never saved: nothing to load.
  if (text.empty() || text == "??") return;
  Kb& kb = p.kb;
  const auto o = static_cast<size_t>(object);
  const int16_t old_type = kb.value_type[o];
  const int16_t default_link = kb.default_link[o];
  kb.value_type[o] = type >= -kHighestValueType && type <= kHighestValueType ? type : int16_t{0};
  kb.default_link[o] = 0;
  p.kb_services->StoreValueSilently(object, text);
  kb.default_link[o] = default_link;
  // A store refused (a full trail) leaves no type without a value.
  if (kb.value_head[o] <= 0) kb.value_type[o] = old_type;
}

}  // namespace

std::string ValuesFileBytes(const KbLayer& p) {
  const Kb& kb = p.kb;
  const int objects = ObjectLimit(kb);
  const int goal = kb.goal_object >= 1 && kb.goal_object <= objects ? kb.goal_object : 0;

  std::string out;
  PutInt32(out, kValuesFileSignature);
  out.append(kValuesFileVersion);
  PutField(out, ObjectName(kb, goal), kNameWidth);
  for (int r = 1; r <= ValueLimit(kb); ++r) {
    const ValueRecord& rec = kb.trail[static_cast<size_t>(r)];
    // Holes are left out; so is a record whose owner is no object, since
    // its entry could never be loaded back.
    if (rec.object < 1 || rec.object > objects) continue;
    PutField(out, ObjectName(kb, rec.object), kNameWidth);
    out.append(rec.value.data(), rec.value.size());
    PutInt16(out, kb.value_type[static_cast<size_t>(rec.object)]);
  }
  return out;
}

void WriteValuesFile(KbLayer& p, std::string_view file_name) {
  const std::string name = NormaliseName(p, file_name);
  p.shell.current_file = name;
  if (const int err = p.platform.files.WriteFileReplacing(TypedFileName(file_name),
                                                          ValuesFileBytes(p)))
    RaiseError(p, err);
  if (p.shell.pending_error == 0) p.kb.values_file = name;
}

std::string DefaultValuesFileName(const KbLayer& p) {
  if (!p.kb.values_file.empty()) return p.kb.values_file;
  if (!p.kb.kb_file.empty()) return ChangeExtension(p.kb.kb_file, kExtension);
  return {};
}

void SaveValuesFile(KbLayer& p) {
  p.keys.help_context = kSaveHelp;
  const std::string name =
      NameEntry(p, MessageText(p, kSaveTitle), DefaultValuesFileName(p), kExtension, kNewFile);
  if (name.empty()) return;
  WriteValuesFile(p, AddExtension(name, kExtension));
  if (p.shell.pending_error == 0) ShowFileWritten(p, p.kb.values_file);
}

void LoadValuesFile(KbLayer& p, std::string_view file_name) {
  const std::string name = NormaliseName(p, file_name);
  p.shell.current_file = name;
  std::string bytes;
  if (const int err = p.platform.files.ReadFile(name, bytes)) {
    RaiseError(p, err);
    return;
  }

  // Neither the signature nor the version is compared: the name entry
  // tests the signature when the user picks the file.
  ByteReader in(bytes);
  int32_t signature = 0;
  std::string_view version;
  std::string_view goal_name;
  in.ReadInt32(signature);
  in.Read(kValuesFileVersion.size(), version);
  in.Read(kNameWidth, goal_name);
  if (in.Error()) {
    RaiseError(p, in.Error());
    return;
  }

  ClearRegion(p, kWorkArea);
  p.kb_services->TruncateTrail(-1);
  Kb& kb = p.kb;
  if (const std::string goal = TrimField(goal_name); !goal.empty()) {
    if (const int o = FindObject(kb, goal)) kb.goal_object = o;
  }

  while (!in.AtEnd() && p.shell.pending_error == 0) {
    std::string_view object_name;
    std::string_view text;
    int16_t type = 0;
    if (in.Read(kNameWidth, object_name)) break;
    if (in.Read(kNameWidth, text) || in.ReadInt16(type)) break;
    const std::string wanted = TrimField(object_name);
    const int o = wanted.empty() ? 0 : FindObject(kb, wanted);
    if (o == 0 || o > ObjectLimit(kb)) continue;  // not in this knowledge base
    StoreEntry(p, o, text, type);
  }
  if (in.Error()) RaiseError(p, in.Error());

  if (p.shell.pending_error != 0) return;
  kb.values_file = name;
  std::string done = MessageText(p, kLoaded);
  if (const size_t at = done.find("**"); at != std::string::npos) done.replace(at, 2, Trim(name));
  PrintText(p, done, 2);
}

void AskAndLoadValuesFile(KbLayer& p) {
  p.keys.help_context = kLoadHelp;
  SelectRegion(p, kWorkArea);
  const std::string name =
      NameEntry(p, MessageText(p, kLoadTitle), DefaultValuesFileName(p), kExtension, kExistingFile);
  if (name.empty()) return;
  LoadValuesFile(p, name);
}

}  // namespace sag
