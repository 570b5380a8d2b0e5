/*
 * Turns message numbers into text on the screen and fills the tables those texts come from.
 * LoadMessageFile finds the binary message file, has ReadMessageFile check it, then unpacks it
 * into p.msg; BuildLookupStrings must run after that, because it works on the loaded operator and
 * setting records. From then on ShowMessage gets its texts through MessageText and picks region,
 * colours and side effects by number range alone, so renumbering a message changes its behaviour.
 * The texts for a failed load are built into the code, as the tables cannot supply them then.
 */
#include "ui/messages.h"

#include <algorithm>
#include <cstring>

#include "platform/text.h"
#include "ui/message_source.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/ui_layer.h"

namespace sag {
namespace {


// Message-line classes print straight into the row: no wrap, no pause.
void ShowOnMessageLine(UiLayer& p, int fg, int bg, std::string_view text) {
  SelectRegion(p, kMessageLine);
  SetColours(p, fg, bg);
  p.console().ClearViewport();
  p.console().Print(text.substr(0, std::min<size_t>(text.size(), kScreenCols)));
}

// The options exist in memory model 3 only: the other models' usage line
// leaves out every bracketed option that starts with "/".
std::string UsageForModel(const UiLayer& p, std::string text) {
  if (p.shell.memory_model == 3) return text;
  // The search resumes at the same position because the erase moves the following text there. The
  // blanks after "]" go too: "A [/x] [/y] B" becomes "A [/y] B", then "A B". An option with no "]"
  // ends the loop and stays.
  for (size_t at = text.find("[/"); at != std::string::npos; at = text.find("[/", at)) {
    size_t end = text.find(']', at);
    if (end == std::string::npos) break;
    end = text.find_first_not_of(' ', end + 1);
    text.erase(at, end == std::string::npos ? std::string::npos : end - at);
  }
  return text;
}

bool IsErrorClass(int n) {
  return (n >= 1 && n <= 42) || (n >= 58 && n <= 65) || n == 169 || n == 170;
}

}  // namespace

// The order matters: trimming first lets "_" keep a blank at the end, and kRealUnderscore is
// turned into "_" last, or it would become a blank as well. A number outside 0..300 gives "".
std::string MessageText(const UiLayer& p, int n) {
  if (n < 0 || n > kMessageCount) return {};
  std::string s = TrimField(p.msg.messages[static_cast<size_t>(n)]);
  std::replace(s.begin(), s.end(), '_', ' ');
  std::replace(s.begin(), s.end(), kRealUnderscore, '_');
  return s;
}

void ShowMessage(UiLayer& p, int n, std::string_view argument) {
  std::string text = MessageText(p, n);
  // Only the first "**" is filled in; an empty argument just removes it.
  if (size_t at = text.find("**"); at != std::string::npos)
    text.replace(at, 2, UpperText(TrimField(argument)));
  if (n >= 2 && n <= 21) text = MessageText(p, 1) + ": " + text;
  // The first error stays pending: later ones don't replace it until the field is 0 again.
  if ((n <= 65 || n == 169 || n == 170) && p.shell.pending_error == 0) p.shell.pending_error = n;

  const int remembered = p.screen.current;
  if (p.ui_services->ReadingSource()) {
    SelectRegion(p, kWorkArea);
    // The log never pauses: the pause prompt would be one more log line.
    p.screen.lines_since_pause = 0;
    // While a source is read, every message is logged with its line number and counted as an
    // error, whatever its class.
    const std::string line = MessageText(p, 101) + IntegerText(p.shell.source_line) + ": " + text;
    if (p.shell.message_sink) p.shell.message_sink->push_back(line);
    PrintText(p, line, 1);
    ++p.shell.error_count;
    return;
  }

  // The sink gets the text before the additions below, so without messages 113, 72 and 73, and
  // with the usage line unshortened.
  if (p.shell.message_sink) p.shell.message_sink->push_back(text);
  if (IsErrorClass(n)) {
    ShowOnMessageLine(p, 7, 4, text);
  } else if (n >= 43 && n <= 53) {
    if (!argument.empty()) {
      SelectRegion(p, kWorkArea);
      PrintInverse(
          p,
          MessageText(p, 113) + ": " + TrimField(text) + MessageText(p, 72) + std::string(argument),
          1);
    } else {
      ShowOnMessageLine(p, 7, 4, text + MessageText(p, 73));
      SetColours(p, 2, 0);
    }
  } else if (n == 54) {
    SelectRegion(p, kWorkArea);
    PrintInverse(p, MessageText(p, 113) + ": " + TrimField(text), 1);
  } else if (n == 160) {
    PrintInverse(p, text, 2);
  } else if (n == 161) {
    // Message 161 ends the program: the screen is presented before the throw, since control
    // doesn't come back here.
    text = UsageForModel(p, text);
    Console& con = p.console();
    if (con.CursorCol() != 1) con.NewLine();
    con.Print(text);
    con.NewLine();
    p.platform.backend->Present(con);
    throw ProgramExit{1, text};
  } else if (n == 163) {
    ShowOnMessageLine(p, 0, 7, text);
  } else {
    ShowOnMessageLine(p, 0, 2, text);
    if (n == 114) GetKey(p);
  }
  SelectRegion(p, remembered);
}

std::string MissingMessageFileText(int language) {
  return language == 1 ? "File di configurazione non trovato." : "Configuration file not found.";
}

std::string DamagedMessageFileText(int language, std::string_view why) {
  return (language == 1 ? "File di configurazione danneggiato: " : "Configuration file damaged: ") +
         std::string(why);
}

std::string MessageFilePath(const UiLayer& p) {
  if (!p.shell.message_file.empty()) return p.shell.message_file;
  std::string path = p.platform.files.ProgramPath();
  if (path.empty()) return "SAGRINO.MSG";
  // The extension starts at the first "." of the file's own name, so a
  // directory such as ".local" leaves it alone.
  const size_t name_start =
      path.find_last_of("\\/") == std::string::npos ? 0 : path.find_last_of("\\/") + 1;
  // With "tools.d/run.old.exe" the result is "tools.d/run.MSG": everything after the first dot of
  // the name is replaced.
  const size_t dot = path.find('.', name_start);
  if (dot == std::string::npos) return path + ".MSG";
  return path.substr(0, dot + 1) + "MSG";
}

bool LoadMessageFile(UiLayer& p) {
  const std::string name = MessageFilePath(p);
  std::string bytes;
  if (p.platform.files.ReadProgramFile(name, bytes) != 0) return false;
  // What the message tools refuse would misbehave here (a menu item without
  // a comma, a blank hot key in a menu that blanks move through), so the
  // start-up refuses it too.
  MessageSource checked;
  // Only the verdict is used; the tables are filled from the same bytes below. An unreadable file
  // returns false without setting exit_message, a damaged one sets it.
  if (const std::string why = ReadMessageFile(bytes, checked); !why.empty()) {
    p.shell.exit_message = DamagedMessageFileText(p.shell.language, why);
    return false;
  }

  size_t pos = 0;
  // Moves pos only on success, so pos never passes the end and the subtraction can't wrap.
  auto take = [&](size_t n, std::string_view& out) {
    if (bytes.size() - pos < n) return false;
    out = std::string_view(bytes).substr(pos, n);
    pos += n;
    return true;
  };
  auto int16 = [](std::string_view b, size_t at) {
    // Low byte first: 2C 01 reads as 300.
    return static_cast<int16_t>(static_cast<uint8_t>(b[at]) |
                                (static_cast<uint8_t>(b[at + 1]) << 8));
  };

  MessageTables& t = p.msg;
  std::string_view field;
  for (int n = 1; n <= kMessageCount; ++n) {
    if (!take(1, field)) return false;
    const auto len = static_cast<uint8_t>(field[0]);
    if (!take(len, field)) return false;
    // A length byte of 0 leaves 80 blanks, which MessageText returns as "".
    t.messages[static_cast<size_t>(n)] = PadField(field, kMessageWidth);
  }
  for (int k = 0; k <= kLastKeyword; ++k) {
    if (!take(kKeywordWidth + 2, field)) return false;
    t.Keyword(k) = std::string(field.substr(0, kKeywordWidth));
    t.keyword_help[static_cast<size_t>(k + 1)] = int16(field, kKeywordWidth);
  }
  t.Keyword(-1) = "";
  for (int r = 1; r <= kOperatorCount; ++r) {
    if (!take(16, field)) return false;
    OperatorRecord& o = t.operators[static_cast<size_t>(r)];
    std::memcpy(o.name.data(), field.data(), o.name.size());
    o.code = int16(field, 10);
    o.precedence = int16(field, 12);
    o.arguments = int16(field, 14);
  }
  for (int s = 1; s <= kSettingCount; ++s) {
    if (!take(64, field)) return false;
    SettingRecord& rec = t.settings[static_cast<size_t>(s)];
    std::memcpy(rec.name.data(), field.data(), 32);
    // Write() raises the change count, so SettingAsNumber parses the new text instead of returning
    // a number kept from the old one.
    std::memcpy(rec.value.Write().data(), field.data() + 32, 32);
  }

  p.ui_services->MessageFileLoaded();
  p.shell.colour = p.platform.backend->DetectAdapter() >= 3 ? -1 : 0;
  p.screen.rows = kScreenRows;
  p.screen.cols = kScreenCols;
  return true;
}

void BuildLookupStrings(UiLayer& p) {
  MessageTables& t = p.msg;
  // Records 1..37 get their own index as code, replacing the one from the file; 38 and 39 keep
  // theirs.
  for (int r = 1; r <= 37; ++r) t.operators[static_cast<size_t>(r)].code = static_cast<int16_t>(r);
  t.operator_names = ".";
  for (int r = 1; r <= 37; ++r) {
    const auto& name = t.operators[static_cast<size_t>(r)].name;
    // Names go in at full width, blanks included, so entries are evenly spaced: operator r starts
    // at 1 + (r - 1) * 11, which is 23 for r = 3. Setting names are 33 apart.
    t.operator_names.append(name.data(), name.size());
    t.operator_names += '.';
  }
  t.setting_names = ".";
  for (int s = 1; s <= kSettingCount; ++s) {
    const auto& name = t.settings[static_cast<size_t>(s)].name;
    t.setting_names.append(name.data(), name.size());
    t.setting_names += '.';
  }
}

}  // namespace sag
