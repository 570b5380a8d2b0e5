/*
 * Turns the text source of a help file into its binary form and back. Compiling reads the source
 * line by line into pages, links by label, and tables of topics, names and bookmarks; it then
 * resolves links, checks reachability and writes the file, stopping at the first stage that leaves
 * errors. Dumping starts from the binary tables, follows links from page to page, labels the pages
 * in file order and writes them as source. Both directions must keep to one layout: file positions
 * count from 1, and text is code page 437 in the file but UTF-8 in the source.
 */
#include "help/help_source.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "platform/cp437.h"

namespace sag {
namespace {

using namespace help_file;

// Line and column count from 1. Column and length refer to the shown text in code page 437,
// without the link markup.
struct Link {
  int line = 0;
  int column = 0;
  int length = 0;
  std::string label;  // compile: the target label
  // dump: the file position of the target page. The compiler leaves it 0 and goes by the label.
  int32_t target = 0;
};

struct Page {
  std::string label;
  // Line of the @page directive, where errors about the page as a whole are reported.
  int source_line = 0;
  std::vector<std::string> lines;  // code page 437
  std::vector<Link> links;
};

// Low byte first, in two's complement: -2 is written as FE FF.
void Put16(std::string& out, int v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void Put32(std::string& out, int64_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string Trim(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  const size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

// Folds a to z alone, so two names that differ in the case of an accented letter count as
// different.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// A label ends at "]]" in a link and follows a "|", so it can hold neither of these signs.
bool ValidLabel(std::string_view s) {
  if (s.empty()) return false;
  return s.find_first_of(" []|") == std::string_view::npos;
}

// 1..20 for F1..F10 and Shift-F1..Shift-F10, else 0.
int BookmarkNumber(std::string_view key) {
  int base = 0;
  // Case does not matter: "shift-f3" becomes "SHIFT-F3", sets the base to 10 and gives 13.
  std::string k = Upper(std::string(key));
  if (k.rfind("SHIFT-", 0) == 0) {
    base = 10;
    k.erase(0, 6);
  }
  if (k.size() < 2 || k[0] != 'F') return 0;
  int n = 0;
  auto [ptr, ec] = std::from_chars(k.data() + 1, k.data() + k.size(), n);
  // The whole rest must be the number: "F1x" stops early and fails, "F11" is out of range.
  if (ec != std::errc() || ptr != k.data() + k.size() || n < 1 || n > 10) return 0;
  return base + n;
}

// The inverse of BookmarkNumber for 1..20: 13 gives "Shift-F3".
std::string BookmarkKey(int n) {
  return n <= 10 ? "F" + std::to_string(n) : "Shift-F" + std::to_string(n - 10);
}

// Whether the source form can hold the text: no control characters, and
// not 127, whose glyph is no character typed in UTF-8.
bool Writable(std::string_view cp437) {
  return std::none_of(cp437.begin(), cp437.end(), [](char c) {
    return static_cast<uint8_t>(c) < 32 || static_cast<uint8_t>(c) == 127;
  });
}

// UTF-8 to code page 437; false on a character the screen cannot show.
bool ToCp437(std::string_view utf8, std::string& out) {
  // The output is replaced, not appended to; after a failure it holds just the part converted so
  // far.
  out.clear();
  size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t ch = DecodeUtf8(utf8, pos);
    const int b = UnicodeToCp437(ch);
    if (b < 32) return false;
    out.push_back(static_cast<char>(b));
  }
  return true;
}

// Serves one compilation, as pages and tables are never reset. Errors go to the caller's list, and
// reading goes on after one so that a single run reports as many as it can.
class Compiler {
 public:
  explicit Compiler(std::vector<std::string>& errors) : errors_(errors) {}

  bool Run(std::string_view source, std::string& file) {
    int number = 0;
    size_t pos = 0;
    // With <=, an empty source and the rest after a final line end still count as one empty line.
    // Inside a page FinishPage drops that line again.
    while (pos <= source.size()) {
      size_t end = source.find('\n', pos);
      if (end == std::string_view::npos) end = source.size();
      std::string_view line = source.substr(pos, end - pos);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ++number;
      Line(number, line);
      if (end == source.size()) break;
      pos = end + 1;
    }
    // The last page has no following @page to close it.
    FinishPage();
    if (pages_.empty()) Error(number, "no page");
    if (!errors_.empty()) return false;
    // CheckReachable and Emit look labels up with at(), which throws on an unknown one, so links
    // have to be resolved first.
    ResolveLinks();
    if (!errors_.empty()) return false;
    CheckReachable();
    if (!errors_.empty()) return false;
    Emit(file);
    return errors_.empty();
  }

 private:
  void Error(int line, const std::string& why) {
    errors_.push_back("line " + std::to_string(line) + ": " + why);
  }

  void Line(int n, std::string_view line) {
    // A single "@" starts a directive, while "@@" stands for a text line that begins with "@".
    if (line.size() >= 1 && line[0] == '@' && !(line.size() >= 2 && line[1] == '@')) {
      Directive(n, line.substr(1));
      return;
    }
    // Blank lines and "#" comments are allowed before the first page. Inside a page "#" is
    // ordinary text, and a comment there has to start with "@#".
    if (pages_.empty()) {
      if (!line.empty() && line[0] != '#' && !Trim(line).empty())
        Error(n, "text before the first page");
      return;
    }
    // Just the doubled "@" gets this far, so one is taken off: "@@page" shows as "@page".
    if (line.size() >= 2 && line[0] == '@') line.remove_prefix(1);
    TextLine(n, line);
  }

  void Directive(int n, std::string_view rest) {
    if (!rest.empty() && rest[0] == '#') return;
    const size_t sp = rest.find(' ');
    const std::string word(rest.substr(0, sp));
    const std::string arg = sp == std::string_view::npos ? "" : Trim(rest.substr(sp + 1));
    if (word == "page") {
      // The page before must be checked while it is still the last one in pages_.
      FinishPage();
      if (!ValidLabel(arg)) Error(n, "a page needs a label without blanks, [, ] or |");
      // The index is the place the page takes in the push_back below. A label used twice keeps
      // pointing to its first page.
      if (!labels_.emplace(arg, static_cast<int>(pages_.size())).second)
        Error(n, "the label " + arg + " is used twice");
      // The page is added even after a label error, so the lines that follow have a page to belong
      // to.
      pages_.push_back(Page{arg, n, {}, {}});
      return;
    }
    if (pages_.empty()) {
      Error(n, "@" + word + " before the first page");
      return;
    }
    const int page = static_cast<int>(pages_.size()) - 1;
    if (word == "topic") {
      int t = 0;
      // The number must fill the whole argument: "12a" leaves ptr short of the end and is refused.
      auto [ptr, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), t);
      if (arg.empty() || ec != std::errc() || ptr != arg.data() + arg.size() || t < 1 ||
          t > kMaxTopic) {
        Error(n, "a topic number is 1 to 32767");
      } else if (!topics_.emplace(t, page).second) {
        Error(n, "topic " + arg + " is given twice");
      }
    } else if (word == "name") {
      std::string name;
      if (arg.empty() || !ToCp437(arg, name)) {
        Error(n, "a topic name needs characters the screen can show");
      } else if (name.size() > kTopicNameWidth) {
        // The width is checked after conversion, when each character is one byte; in UTF-8 an
        // accented letter would count as two.
        Error(n, "a topic name has at most 32 characters");
      } else if (!name_keys_.insert(Upper(name)).second) {
        // Names are compared in upper case but stored as typed, so "Setup" and "SETUP" clash.
        Error(n, "the topic name " + arg + " is given twice");
      } else {
        names_.emplace_back(name, page);
      }
    } else if (word == "bookmark") {
      const int b = BookmarkNumber(arg);
      if (b == 0) {
        Error(n, "a bookmark is F1..F10 or Shift-F1..Shift-F10");
      } else if (!bookmarks_.emplace(b, page).second) {
        Error(n, "the bookmark " + arg + " is given twice");
      }
    } else {
      Error(n, "unknown directive @" + word);
    }
  }

  // Splits a line into plain pieces and links, collecting in `text` what the screen shows. "See
  // [[Setup|p2]] now" gives "See Setup now" and a link to p2 at column 5 with length 5.
  void TextLine(int n, std::string_view line) {
    Page& page = pages_.back();
    std::string text;
    std::string piece;
    size_t pos = 0;
    while (pos < line.size()) {
      const size_t open = line.find("[[", pos);
      if (!ToCp437(line.substr(pos, open == std::string_view::npos ? line.npos : open - pos),
                   piece)) {
        Error(n, "a character the screen cannot show");
        return;
      }
      text += piece;
      if (open == std::string_view::npos) break;
      const size_t close = line.find("]]", open + 2);
      if (close == std::string_view::npos) {
        Error(n, "a link without ]]");
        return;
      }
      std::string_view inner = line.substr(open + 2, close - open - 2);
      // Without a "|" the label is also the shown text: "[[p2]]" shows p2 and leads to p2.
      std::string_view shown = inner;
      std::string_view label = inner;
      if (const size_t bar = inner.find('|'); bar != std::string_view::npos) {
        shown = inner.substr(0, bar);
        label = inner.substr(bar + 1);
      }
      if (!ToCp437(shown, piece) || piece.empty()) {
        Error(n, "a link needs a text the screen can show");
        return;
      }
      if (!ValidLabel(label)) {
        Error(n, "a link needs the label of a page");
        return;
      }
      // The line is added to the page after this loop, hence the + 1 on its number. The column is
      // taken before the link's own text is appended.
      page.links.push_back(Link{static_cast<int>(page.lines.size()) + 1,
                                static_cast<int>(text.size()) + 1, static_cast<int>(piece.size()),
                                std::string(label), 0});
      text += piece;
      pos = close + 2;
    }
    // Measured without markup, so a source line with links may be longer than 80 characters.
    if (text.size() > static_cast<size_t>(kPageColumns))
      Error(n, "a line has at most 80 characters");
    page.lines.push_back(text);
  }

  // Drops blank lines at the end, then checks the size, so the blank lines before the next @page
  // do not count. A blank line that carries a link stays; links are added in line order, so
  // looking at the last one is enough.
  void FinishPage() {
    if (pages_.empty()) return;
    Page& page = pages_.back();
    while (!page.lines.empty() && Trim(page.lines.back()).empty() &&
           (page.links.empty() || page.links.back().line < static_cast<int>(page.lines.size()))) {
      page.lines.pop_back();
    }
    if (page.lines.size() > static_cast<size_t>(kPageRows))
      Error(page.source_line, "page " + page.label + " has more than 22 lines");
    if (page.links.size() > static_cast<size_t>(kMaxLinks))
      Error(page.source_line, "page " + page.label + " has more than 200 links");
  }

  // Waits until every page is read, since a link may lead to a page further down.
  void ResolveLinks() {
    for (Page& page : pages_)
      for (Link& link : page.links)
        if (!labels_.count(link.label))
          Error(page.source_line,
                "page " + page.label + " links to " + link.label + ", which is no page");
  }

  // A page nothing leads to could never be shown, and a dump (which
  // follows the tables and links) could not give it back.
  void CheckReachable() {
    // A page is marked when it is queued, so each is visited once and pages that link to each
    // other do not loop.
    std::vector<bool> reached(pages_.size(), false);
    std::vector<int> pending;
    auto reach = [&](int page) {
      if (!reached[static_cast<size_t>(page)]) {
        reached[static_cast<size_t>(page)] = true;
        pending.push_back(page);
      }
    };
    // Topics, names and bookmarks are the ways in from outside; links then spread from the pages
    // these open.
    for (const auto& [topic, page] : topics_) reach(page);
    // A topic number without a page of its own opens the first page.
    if (!topics_.empty() && static_cast<int>(topics_.size()) < topics_.rbegin()->first) reach(0);
    for (const auto& name : names_) reach(name.second);
    for (const auto& [key, page] : bookmarks_) reach(page);
    while (!pending.empty()) {
      const Page& page = pages_[static_cast<size_t>(pending.back())];
      pending.pop_back();
      for (const Link& link : page.links) reach(labels_.at(link.label));
    }
    for (size_t i = 0; i < pages_.size(); ++i)
      if (!reached[i])
        Error(pages_[i].source_line, "nothing leads to page " + pages_[i].label +
                                         ": no topic, name, bookmark or link of a page shown");
  }

  // Line ends stand between lines, not after the last, so a page without lines is the final byte
  // alone.
  static std::string PageText(const Page& page) {
    std::string text;
    for (size_t i = 0; i < page.lines.size(); ++i) {
      if (i) text += "\r\n";
      text += page.lines[i];
    }
    text += '\n';  // the byte the viewer does not show
    return text;
  }

  // Works in two passes: the first computes where each page will start, because tables and links
  // point forward to pages not yet written. The sizes added up there must match the bytes written
  // below exactly.
  void Emit(std::string& file) {
    // The tables are indexed by number and run up to the highest one used: topics 1 and 4 give
    // four entries.
    const int count_topics = topics_.empty() ? 0 : topics_.rbegin()->first;
    const int count_bookmarks = bookmarks_.empty() ? 0 : bookmarks_.rbegin()->first;
    const size_t topic_at = kHeaderSize;
    const size_t names_at = topic_at + 4 * static_cast<size_t>(count_topics);
    const size_t marks_at = names_at + kNameRecordSize * names_.size();
    size_t page_at = marks_at + 4 * static_cast<size_t>(count_bookmarks);
    std::vector<int64_t> positions;
    for (const Page& page : pages_) {
      // The + 1 turns an offset into a position counted from 1, which leaves 0 free to mean no
      // page.
      positions.push_back(static_cast<int64_t>(page_at) + 1);
      page_at += kPageHeaderSize + kLinkSize * page.links.size() + PageText(page).size();
    }
    // Positions are read back as signed 32-bit numbers. The test comes before the file is cleared,
    // so a failed compilation leaves the caller's `file` as it was.
    if (page_at > 0x7FFFFFFF) {
      Error(0, "the help file would be larger than 2 GB");
      return;
    }

    file.clear();
    // The header written here is 26 bytes long and must agree with kHeaderSize. DumpHelpFile reads
    // its counts at 9, 15 and 21 and its table positions at 11, 17 and 23.
    Put32(file, kSignature);
    Put32(file, 0);
    Put16(file, count_topics);
    Put32(file, static_cast<int64_t>(topic_at) + 1);
    Put16(file, static_cast<int>(names_.size()));
    Put32(file, static_cast<int64_t>(names_at) + 1);
    Put16(file, count_bookmarks);
    Put32(file, static_cast<int64_t>(marks_at) + 1);
    for (int t = 1; t <= count_topics; ++t) {
      auto it = topics_.find(t);
      // A gap in the topic numbers opens the first page, whereas a gap in the bookmarks below is
      // stored as 0.
      Put32(file, positions[it == topics_.end() ? 0 : static_cast<size_t>(it->second)]);
    }
    for (const auto& [name, page] : names_) {
      // Padded with blanks to a fixed width, so that records can be found by number; Directive has
      // refused longer names, for which the subtraction would wrap.
      file += name + std::string(kTopicNameWidth - name.size(), ' ');
      Put32(file, positions[static_cast<size_t>(page)]);
    }
    for (int b = 1; b <= count_bookmarks; ++b) {
      auto it = bookmarks_.find(b);
      Put32(file, it == bookmarks_.end() ? 0 : positions[static_cast<size_t>(it->second)]);
    }
    for (const Page& page : pages_) {
      const std::string text = PageText(page);
      // Marks the start of a page; the dump accepts no position without it.
      Put16(file, -2);
      Put16(file, 0);
      Put16(file, static_cast<int>(page.links.size()));
      // Includes the final byte. A full page has 22*80 + 21*2 + 1 = 1803 bytes, well within 16
      // bits.
      Put16(file, static_cast<int>(text.size()));
      for (const Link& link : page.links) {
        // Line, column and length fit in a byte each, as FinishPage and TextLine have held them to
        // 22 lines and 80 columns.
        file.push_back(static_cast<char>(link.line));
        file.push_back(static_cast<char>(link.column));
        file.push_back(static_cast<char>(link.length));
        Put32(file, positions[static_cast<size_t>(labels_.at(link.label))]);
      }
      file += text;
    }
  }

  std::vector<std::string>& errors_;
  std::vector<Page> pages_;
  // These tables hold indexes into pages_, not pointers, which would break as pages_ grows.
  std::map<std::string, int> labels_;
  // Sorted by number, so the last key is the size of the table to write.
  std::map<int, int> topics_;
  // Kept in source order, which becomes the order in the file.
  std::vector<std::pair<std::string, int>> names_;
  std::set<std::string> name_keys_;
  std::map<int, int> bookmarks_;
};

}  // namespace

bool CompileHelpSource(std::string_view source, std::string& file,
                       std::vector<std::string>& errors) {
  // Run takes any entry in the list as a failure, so old ones must go first.
  errors.clear();
  return Compiler(errors).Run(source, file);
}

// Collects all pages that can be reached, then writes them as source that CompileHelpSource
// accepts, and fails where the source form cannot express the file. `source` counts only when the
// result is true, since a late failure leaves it partly written.
bool DumpHelpFile(std::string_view bytes, std::string& source, std::string& error) {
  const Reader r(bytes);
  if (!r.Has(1, kHeaderSize) || static_cast<uint32_t>(r.S32(1)) != kSignature) {
    error = "not a help file";
    return false;
  }
  const int n = r.S16(9), m = r.S16(15), k = r.S16(21);
  const int64_t topic_at = r.S32(11), names_at = r.S32(17), marks_at = r.S32(23);
  // A bookmark above 20 would be given a key such as Shift-F11, which the compiler refuses.
  if (n < 0 || m < 0 || k < 0 || k > kMaxBookmarks) {
    error = "a table count out of range";
    return false;
  }
  // The position of an empty table is never used and therefore not checked.
  if ((n && !r.Has(topic_at, 4 * static_cast<size_t>(n))) ||
      (m && !r.Has(names_at, kNameRecordSize * static_cast<size_t>(m))) ||
      (k && !r.Has(marks_at, 4 * static_cast<size_t>(k)))) {
    error = "a table runs past the end of the file";
    return false;
  }

  struct Entry {
    std::vector<int> topics;
    std::vector<std::string> names;
    std::vector<int> bookmarks;
    std::vector<Link> links;
    std::string text;
  };
  // Keyed by file position and thus sorted by it, which decides the order and labels of the pages
  // in the source.
  std::map<int64_t, Entry> pages;
  std::vector<int64_t> pending;
  std::set<std::string> name_keys;
  // Queues a page the first time something points to it, so shared pages and circles of links are
  // read once.
  auto want = [&](int64_t pos) {
    if (!pages.count(pos)) {
      pages[pos];
      pending.push_back(pos);
    }
  };
  for (int t = 1; t <= n; ++t) {
    const int64_t pos = r.S32(topic_at + 4 * (t - 1));
    if (pos <= 0) {
      error = "topic " + std::to_string(t) + " opens no page";
      return false;
    }
    want(pos);
    // Each number is listed, including those that filled a gap, so compiling the source again
    // needs no default page for them.
    pages[pos].topics.push_back(t);
  }
  for (int i = 0; i < m; ++i) {
    const int64_t rec = names_at + static_cast<int64_t>(kNameRecordSize) * i;
    const int64_t pos = r.S32(rec + static_cast<int64_t>(kTopicNameWidth));
    if (pos <= 0) {
      error = "a named topic opens no page";
      return false;
    }
    // Takes off the padding. A name of blanks alone becomes empty and is refused, as @name needs
    // an argument.
    const std::string name = Trim(r.Bytes(rec, kTopicNameWidth));
    if (name.empty() || !Writable(name)) {
      error = "named topic " + std::to_string(i + 1) + " cannot be written";
      return false;
    }
    if (!name_keys.insert(Upper(name)).second) {
      error = "the topic name " + Cp437ToUtf8(name) + " is given twice";
      return false;
    }
    want(pos);
    pages[pos].names.push_back(name);
  }
  for (int b = 1; b <= k; ++b) {
    const int64_t pos = r.S32(marks_at + 4 * (b - 1));
    // 0 is an unused bookmark, which the source simply leaves out.
    if (pos == 0) continue;
    if (pos < 0) {
      error = "bookmark " + BookmarkKey(b) + " opens no page";
      return false;
    }
    want(pos);
    pages[pos].bookmarks.push_back(b);
  }
  if (pending.empty()) {
    // The source form needs a page, and such a file shows nothing anyway.
    error = "no topic, name or bookmark opens a page";
    return false;
  }
  while (!pending.empty()) {
    const int64_t pos = pending.back();
    pending.pop_back();
    if (!r.Has(pos, kPageHeaderSize) || r.S16(pos) != -2) {
      error = "no page at position " + std::to_string(pos);
      return false;
    }
    // l is the number of links and t the length of the text with its final byte. The links lie
    // between page header and text, so the range check on the text covers them too.
    const int l = r.S16(pos + 4), t = r.S16(pos + 6);
    const int64_t text_at =
        pos + static_cast<int64_t>(kPageHeaderSize + kLinkSize * std::max(l, 0));
    if (l < 0 || t < 1 || !r.Has(text_at, static_cast<size_t>(t))) {
      error = "the page at position " + std::to_string(pos) + " runs past the end of the file";
      return false;
    }
    Entry& e = pages[pos];
    // Leaves out the final byte, which PageText adds again.
    e.text = std::string(r.Bytes(text_at, static_cast<size_t>(t - 1)));
    for (int i = 0; i < l; ++i) {
      const int64_t at = pos + static_cast<int64_t>(kPageHeaderSize + kLinkSize * i);
      Link link{r.U8(at), r.U8(at + 1), r.U8(at + 2), "", r.S32(at + 3)};
      if (link.target <= 0) {
        error = "a link at position " + std::to_string(at) + " opens no page";
        return false;
      }
      pages[pos].links.push_back(link);
      want(link.target);
    }
  }

  std::map<int64_t, std::string> labels;
  // The right side is evaluated before the new entry is made, so the first page becomes page1. All
  // labels must exist before writing starts, since links may lead to later pages.
  for (const auto& [pos, e] : pages) labels[pos] = "page" + std::to_string(labels.size() + 1);

  source = "# Help file\n";
  for (const auto& [pos, e] : pages) {
    // The blank line before @page belongs to the page above when compiled, and FinishPage drops
    // it.
    source += "\n@page " + labels[pos] + "\n";
    for (int t : e.topics) source += "@topic " + std::to_string(t) + "\n";
    for (const std::string& name : e.names) source += "@name " + Cp437ToUtf8(name) + "\n";
    for (int b : e.bookmarks) source += "@bookmark " + BookmarkKey(b) + "\n";
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
      // Splits at CR LF pairs only; a lone CR or LF stays in its line and fails the Writable test
      // below.
      const size_t br = e.text.find("\r\n", start);
      lines.push_back(e.text.substr(start, br == std::string::npos ? br : br - start));
      if (br == std::string::npos) break;
      start = br + 2;
    }
    const std::vector<Link>& links = e.links;
    // Trailing blank lines show nothing, and the compiler drops them.
    while (!lines.empty() && Trim(lines.back()).empty() &&
           (links.empty() || links.back().line < static_cast<int>(lines.size())))
      lines.pop_back();
    // The same limits as in FinishPage, applied after the blank lines are gone.
    if (lines.size() > static_cast<size_t>(kPageRows) ||
        links.size() > static_cast<size_t>(kMaxLinks)) {
      error = "the page at position " + std::to_string(pos) + " is larger than the screen";
      return false;
    }
    // The source form gives links in reading order, which is also their
    // order on the page.
    if (!std::is_sorted(links.begin(), links.end(), [](const Link& a, const Link& b) {
          return a.line != b.line ? a.line < b.line : a.column < b.column;
        })) {
      error = "the links of the page at position " + std::to_string(pos) + " are out of order";
      return false;
    }
    // Runs on across the lines: with the links sorted, one pass gives each line its own.
    size_t li = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      const std::string cannot =
          "a line of the page at position " + std::to_string(pos) + " cannot be written";
      if (!Writable(line) || line.size() > static_cast<size_t>(kPageColumns)) {
        error = cannot;
        return false;
      }
      // Plain text has no way to say "[[", and "[" just before a link would
      // open it one character early.
      auto plain = [&](size_t from, size_t to, bool link_follows) {
        const std::string_view text = std::string_view(line).substr(from, to - from);
        return text.find("[[") == std::string_view::npos &&
               !(link_follows && !text.empty() && text.back() == '[');
      };
      std::string out;
      size_t col = 0;  // characters of `line` written so far
      for (; li < links.size() && links[li].line == static_cast<int>(i) + 1; ++li) {
        const Link& link = links[li];
        const size_t from = static_cast<size_t>(link.column - 1);
        const size_t len = static_cast<size_t>(link.length);
        // Column 0 would make `from` wrap to a huge number, so the column is tested first. `from <
        // col` catches a link that overlaps the one before it.
        if (link.column < 1 || from < col || len == 0 || from + len > line.size()) {
          error = "a link of the page at position " + std::to_string(pos) + " cannot be written";
          return false;
        }
        const std::string shown = line.substr(from, len);
        if (!plain(col, from, true)) {
          error = cannot;
          return false;
        }
        // The first "|" ends a link's text and the first "]]" the link.
        if (shown.find('|') != std::string::npos || shown.find("]]") != std::string::npos) {
          error =
              "a link text of the page at position " + std::to_string(pos) + " cannot be written";
          return false;
        }
        out += Cp437ToUtf8(line.substr(col, from - col));
        // The label is always written out, since the shown text is hardly ever the generated
        // label.
        out += "[[" + Cp437ToUtf8(shown) + "|" + labels[link.target] + "]]";
        col = from + len;
      }
      if (!plain(col, line.size(), false)) {
        error = cannot;
        return false;
      }
      out += Cp437ToUtf8(line.substr(col));
      // Doubles a leading "@", which Line would otherwise read as a directive.
      if (!out.empty() && out[0] == '@') out.insert(0, "@");
      source += out + "\n";
    }
    if (li != links.size()) {
      error = "a link of the page at position " + std::to_string(pos) + " is not on a line";
      return false;
    }
  }
  return true;
}

}  // namespace sag
