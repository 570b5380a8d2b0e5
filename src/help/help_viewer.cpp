/*
 * Finds the page a topic stands for in a help file held in memory, then shows pages and follows
 * keys until the user leaves. Help loads the bytes and marks the file open; Run resolves the topic
 * to a 1-based page position and saves the screen; PageLoop draws the current page and KeyLoop
 * waits for a key that changes it. The two loops talk through the history: KeyLoop alters the
 * current entry and returns, and PageLoop opens whatever page that entry now holds, a page of 0
 * ending the viewer. Positions and counts come from the file, and Reader checks nothing by itself,
 * so Has precedes the reads.
 */
#include "help/help_viewer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "help/help_source.h"
#include "platform/keys.h"
#include "ui/error_handler.h"
#include "ui/keyboard.h"
#include "ui/messages.h"
#include "ui/screen.h"
#include "ui/ui_layer.h"

namespace sag {
namespace {

using namespace help_file;

constexpr int kHistorySize = 20;
constexpr uint8_t kLinkAttr = 7;
constexpr uint8_t kSelectedAttr = 112;
constexpr int kFirstRow = 2;
constexpr int kLastRow = 23;

struct Link {
  int line = 0;
  int column = 0;
  int length = 0;
  int32_t target = 0;
};

struct HistoryEntry {
  int64_t page = 0;
  int link = 0;
};

// Folds ASCII letters only, so other characters in a topic name must match exactly.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string TrimBoth(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

std::string TrimRight(std::string_view s) {
  const size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

class Viewer {
 public:
  Viewer(UiLayer& p, std::string_view bytes, std::string name, bool own)
      : p_(p), b_(bytes), r_(bytes), name_(std::move(name)), own_(own) {}

  void Run(std::string_view topic) {
    // The size test comes first because S32 would read past the end of a shorter file.
    if (b_.size() < 4 || static_cast<uint32_t>(r_.S32(1)) != kSignature) {
      ShowMessage(p_, 38, name_);
      return;
    }
    if (!r_.Has(1, kHeaderSize)) return PastEnd();
    p_.keys.help_topic_name = std::string(topic);

    int64_t start = 0;
    if (!topic.empty() && ((topic[0] >= '0' && topic[0] <= '9') || topic[0] == '+')) {
      const int count = r_.S16(9);
      const double value = std::nearbyint(std::strtod(std::string(topic).c_str(), nullptr));
      // Written as a negated range so that "+nan", which strtod accepts, is refused too. With the
      // default rounding "2.6" opens topic 3.
      if (!(value >= 1 && value <= count)) {
        ShowMessage(p_, 169, TrimRight(topic));
        return;
      }
      // The topic table holds four-byte page positions: topic 3 is read 8 bytes after the table's
      // start.
      const int64_t at = r_.S32(11) + 4 * (static_cast<int64_t>(value) - 1);
      if (!r_.Has(at, 4)) return PastEnd();
      start = r_.S32(at);
    } else {
      const std::string key = Upper(TrimBoth(topic));
      const int count = r_.S16(15);
      const int64_t index = r_.S32(17);
      bool found = false;
      // The first matching record wins. A zero or negative count skips the loop and ends in the
      // not-found message.
      for (int i = 0; i < count && !found; ++i) {
        const int64_t rec = index + static_cast<int64_t>(kNameRecordSize) * i;
        if (!r_.Has(rec, kNameRecordSize)) return PastEnd();
        if (Upper(TrimBoth(b_.substr(static_cast<size_t>(rec - 1), kTopicNameWidth))) == key) {
          start = r_.S32(rec + static_cast<int64_t>(kTopicNameWidth));
          found = true;
        }
      }
      if (!found) {
        ShowMessage(p_, 170, key);
        return;
      }
    }

    Push(start);
    // Keys beyond the file's count keep the array's 0, and pushing 0 closes the viewer.
    const int marks = std::min(static_cast<int>(r_.S16(21)), kMaxBookmarks);
    for (int i = 0; i < marks; ++i) {
      const int64_t at = r_.S32(23) + 4 * static_cast<int64_t>(i);
      if (!r_.Has(at, 4)) return PastEnd();
      bookmarks_[static_cast<size_t>(i)] = r_.S32(at);
    }

    Console& con = p_.console();
    const std::vector<Cell> saved = con.SaveScreenRect(1, 1, kScreenRows, kScreenCols);
    const int region = p_.screen.current;
    SelectRegion(p_, kQuietWorkArea);
    PageLoop();
    con.RestoreScreenRect(1, 1, kScreenRows, kScreenCols, saved);
    SelectRegion(p_, region);
    // Reported over the restored screen: shown before it, the message
    // would vanish with the page.
    if (failure_ == kNoPage) ShowMessage(p_, 38, name_);
    if (failure_ == kPastEnd) PastEnd();
  }

 private:
  // A read that runs past the end of the file, as the file layer reports it.
  void PastEnd() {
    p_.shell.current_file = name_;
    RaiseError(p_, dos_error::kInputPastEnd);
  }

  // Slots 1 to 20 form a ring: after slot 20 comes 20 % 20 + 1 = 1, overwriting the oldest page.
  // Opening the page already current adds no entry.
  void Push(int64_t page) {
    if (history_[static_cast<size_t>(current_)].page != page) {
      current_ = current_ % kHistorySize + 1;
      history_[static_cast<size_t>(current_)].page = page;
    }
    history_[static_cast<size_t>(current_)].link = 1;
  }

  HistoryEntry& Current() { return history_[static_cast<size_t>(current_)]; }

  void PageLoop() {
    while (Current().page > 0) {
      const int64_t pos = Current().page;
      // A page must begin with -2; a position without that mark counts as no page, while a page
      // cut short counts as a read past the end.
      if (!r_.Has(pos, 2) || r_.S16(pos) != -2) {
        failure_ = kNoPage;
        return;
      }
      if (!r_.Has(pos, kPageHeaderSize)) {
        failure_ = kPastEnd;
        return;
      }
      const int count = r_.S16(pos + 4);
      const int length = r_.S16(pos + 6);
      // Checked before the sizes are computed: a negative count or length would become a huge
      // unsigned number there.
      if (count < 0 || count > kMaxLinks || length < 0) {
        failure_ = kNoPage;
        return;
      }
      // With pos 101 and 3 links the text starts at 101 + 8 + 21 = 130.
      const int64_t text_at = pos + static_cast<int64_t>(kPageHeaderSize + kLinkSize * count);
      if (!r_.Has(text_at, static_cast<size_t>(length))) {
        failure_ = kPastEnd;
        return;
      }
      if (count == 0) Current().link = 0;
      links_.clear();
      for (int i = 0; i < count; ++i) {
        const int64_t at = pos + static_cast<int64_t>(kPageHeaderSize + kLinkSize * i);
        links_.push_back(Link{r_.U8(at), r_.U8(at + 1), r_.U8(at + 2), r_.S32(at + 3)});
      }
      Show(b_.substr(static_cast<size_t>(text_at - 1), length > 0 ? length - 1 : 0));
      for (int i = 1; i <= count; ++i) Paint(i, kLinkAttr);
      // KeyLoop may move current_, so the slot of the page on screen is remembered here. Storing
      // the selected link in it lets Backspace return to the same link.
      const int shown = current_;
      int g = std::clamp(Current().link, 0, count);
      KeyLoop(g);
      if (history_[static_cast<size_t>(shown)].page > 0)
        history_[static_cast<size_t>(shown)].link = g;
    }
  }

  // The page text as it stands, line breaks included: CR LF, CR or LF.
  void Show(std::string_view text) {
    Console& con = p_.console();
    con.Locate(kFirstRow, 1);
    ClearRegion(p_, kQuietWorkArea);
    NormalColours(p_);
    size_t i = 0;
    while (i < text.size()) {
      const size_t br = text.find_first_of("\r\n", i);
      con.Print(text.substr(i, br == std::string_view::npos ? br : br - i));
      if (br == std::string_view::npos) break;
      con.NewLine();
      i = br + 1;
      // CR LF is one break, so the LF is skipped; otherwise each such line would be followed by a
      // blank one.
      if (text[br] == '\r' && i < text.size() && text[i] == '\n') ++i;
    }
  }

  // Links outside the work area are clipped, never painted over the bars.
  void Paint(int g, uint8_t attr) {
    const Link& l = links_[static_cast<size_t>(g - 1)];
    const int row = l.line + 1;
    const int left = std::max(l.column, 1);
    const int right = std::min(l.column + l.length - 1, kScreenCols);
    // A link of length 0 has its right edge left of its start and is dropped here.
    if (row < kFirstRow || row > kLastRow || left > right) return;
    p_.console().PaintRect(row, left, row, right, attr);
  }

  // Compares columns only, with the end excluded: a link at column 10 of length 5 meets one at 14
  // but not one at 15.
  bool Overlaps(int a, int b) const {
    const Link& x = links_[static_cast<size_t>(a - 1)];
    const Link& y = links_[static_cast<size_t>(b - 1)];
    return x.column < y.column + y.length && y.column < x.column + x.length;
  }

  // The first link after (step 1) or before (step -1) g whose columns meet g's.
  int Vertical(int g, int step) const {
    // Walks the links in file order and wraps round: with 5 links, a step of 1 from link 5 gives
    // (4 + 1 + 5) % 5 + 1 = 1. With no overlap the selection stays at g.
    const int count = static_cast<int>(links_.size());
    int h = g;
    for (int i = 1; i < count; ++i) {
      h = (h - 1 + step + count) % count + 1;
      if (Overlaps(h, g)) return h;
    }
    return g;
  }

  std::string ReadKey() {
    if (!own_) return GetKey(p_);
    // All function keys belong to the viewer here: no help inside help.
    return p_.platform.backend->ReadKey(p_.console());
  }

  // Returns only after the history has changed; other keys move g or do nothing. As g is a
  // reference, PageLoop gets the last selection.
  void KeyLoop(int& g) {
    const int count = static_cast<int>(links_.size());
    for (;;) {
      if (g != 0) Paint(g, kSelectedAttr);
      std::string k = ReadKey();
      if (g != 0) Paint(g, kLinkAttr);
      if (g == 0 && k == key::Enter) k = key::Backspace;
      if (k == key::Left || k == key::CtrlS || k == key::Tab) {
        // With 5 links, link 1 goes to (5 + 1 - 2) % 5 + 1 = 5.
        if (count > 0) g = (count + g - 2) % count + 1;
      } else if (k == key::Right || k == key::CtrlD || k == ExtendedKey(15)) {
        if (count > 0) g = g % count + 1;
      } else if (k == key::Home) {
        if (count > 0) g = 1;
      } else if (k == key::End) {
        if (count > 0) g = count;
      } else if (k == key::Up || k == key::CtrlE) {
        if (count > 1) g = Vertical(g, -1);
      } else if (k == key::Down || k == key::CtrlX) {
        if (count > 1) g = Vertical(g, 1);
      } else if (k == key::Enter) {
        // g is at least 1 here, since Enter without a selection became Backspace above.
        Push(links_[static_cast<size_t>(g - 1)].target);
        return;
      } else if (k == key::Esc) {
        Push(0);
        return;
      } else if (k == key::Backspace) {
        // Slot 1 steps back to slot 20, which holds a page only once the ring has filled. Clearing
        // the slot being left stops repeated Backspace from circling the ring endlessly.
        const int e = current_ <= 1 ? kHistorySize : current_ - 1;
        if (history_[static_cast<size_t>(e)].page > 0) {
          Current().page = 0;
          current_ = e;
          return;
        }
      } else if (k.size() == 2 && k[0] == '\0') {
        const int scan = static_cast<uint8_t>(k[1]);
        int mark = 0;
        // F1 to F10 give marks 1 to 10 and Shift-F1 to Shift-F10 give 11 to 20: scan code 86 is 86
        // - 83 + 10 = 13.
        if (scan >= 59 && scan <= 68) mark = scan - 58;
        if (scan >= 84 && scan <= 93) mark = scan - 83 + 10;
        if (mark > 0) {
          Push(bookmarks_[static_cast<size_t>(mark - 1)]);
          return;
        }
      }
    }
  }

  enum Failure { kNone, kNoPage, kPastEnd };

  UiLayer& p_;
  Failure failure_ = kNone;
  // A view of the bytes Help holds, which must outlive the viewer.
  std::string_view b_;
  help_file::Reader r_;
  std::string name_;
  bool own_;
  std::array<int32_t, kMaxBookmarks> bookmarks_{};
  std::array<HistoryEntry, kHistorySize + 1> history_{};  // entry 0: before the first page
  int current_ = 0;
  std::vector<Link> links_;
};

// Releases the help file however the viewer ends.
struct HeldFile {
  // Help refuses to start while this value is nonzero, so a second viewer cannot open inside the
  // first.
  explicit HeldFile(UiLayer& p) : p(p) { p.shell.help_file_open = -1; }
  ~HeldFile() { p.shell.help_file_open = 0; }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  UiLayer& p;
};

}  // namespace

std::string HelpFilePath(const UiLayer& p) {
  if (!p.shell.help_file.empty()) return p.shell.help_file;
  std::string path = p.platform.files.ProgramPath();
  if (path.empty()) return "SAGRINO.HLP";
  // As for the message file: the extension starts at the first "." of the
  // file's own name, not of a directory.
  const size_t slash = path.find_last_of("\\/");
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.find('.', name_start);
  if (dot == std::string::npos) return path + ".HLP";
  // "C:\A.B\TOOL.V2.EXE" becomes "C:\A.B\TOOL.HLP".
  return path.substr(0, dot + 1) + "HLP";
}

void Help(UiLayer& p, std::string_view file, std::string_view topic) {
  const bool own = file.empty();
  std::string name = own ? HelpFilePath(p) : std::string(file);
  if (!own && name.find('.') == std::string::npos) name += ".HYP";
  p.shell.current_file = name;
  FileSystem& fs = p.platform.files;

  std::string bytes;
  int error = 0;
  if (own) {
    error = fs.ReadProgramFile(name, bytes);
    // A missing program help file is reported before the already-open test; its other read errors
    // wait until after it.
    if (error == dos_error::kFileNotFound) return RaiseError(p, error);
  } else if (!fs.FileExists(name)) {
    return RaiseError(p, dos_error::kFileNotFound);
  }
  p.shell.pending_error = 0;
  if (p.shell.help_file_open) return RaiseError(p, dos_error::kFileAlreadyOpen);
  if (!own) error = fs.ReadFile(name, bytes);
  if (error != 0) return RaiseError(p, error);

  HeldFile held(p);
  Viewer(p, bytes, name, own).Run(topic);
}

}  // namespace sag
