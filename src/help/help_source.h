// Help files: the binary layout the viewer reads, and a readable UTF-8
// source form that compiles to it and is dumped back from it.
//
// Source form, line by line:
//   # ...               before the first page: a comment (blank lines too)
//   @page LABEL         starts a page; LABEL (no blanks, "[", "]" or "|")
//                       is what links name
//   @topic N            numbered topic N (1..32767) opens this page
//   @name TEXT          named topic TEXT (at most 32 characters, any case)
//   @bookmark KEY       KEY (F1..F10, Shift-F1..Shift-F10) opens this page
//   @# ...              a comment inside a page
//   @@...               a text line starting with "@"
//   anything else       a text line of the page (at most 80 characters, at
//                       most 22 lines); [[shown text|LABEL]] is a link to
//                       the page LABEL, [[LABEL]] shows the label itself
// A topic number below the highest one that names no page opens the first
// page. Trailing blank lines of a page are dropped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sag {

namespace help_file {
inline constexpr uint32_t kSignature = 0x02040608;
inline constexpr size_t kHeaderSize = 26;
inline constexpr size_t kPageHeaderSize = 8;
inline constexpr size_t kLinkSize = 7;
inline constexpr size_t kNameRecordSize = 36;
inline constexpr size_t kTopicNameWidth = 32;
inline constexpr int kMaxLinks = 200;
inline constexpr int kMaxBookmarks = 20;
inline constexpr int kPageRows = 22;  // the work area
inline constexpr int kPageColumns = 80;
inline constexpr int kMaxTopic = 32767;

// Bounded little-endian reads of a help file, at the 1-based positions its
// offsets count in.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : b_(bytes) {}
  bool Has(int64_t pos, size_t n) const {
    return pos >= 1 && static_cast<uint64_t>(pos - 1) + n <= b_.size();
  }
  int U8(int64_t pos) const { return static_cast<uint8_t>(b_[static_cast<size_t>(pos - 1)]); }
  int S16(int64_t pos) const { return static_cast<int16_t>(U8(pos) | (U8(pos + 1) << 8)); }
  int32_t S32(int64_t pos) const {
    return static_cast<int32_t>(
        static_cast<uint32_t>(U8(pos)) | (static_cast<uint32_t>(U8(pos + 1)) << 8) |
        (static_cast<uint32_t>(U8(pos + 2)) << 16) | (static_cast<uint32_t>(U8(pos + 3)) << 24));
  }
  std::string_view Bytes(int64_t pos, size_t n) const {
    return b_.substr(static_cast<size_t>(pos - 1), n);
  }

 private:
  std::string_view b_;
};
}  // namespace help_file

// Compiles a help source; false with "line N: why" texts in `errors`.
bool CompileHelpSource(std::string_view source, std::string& file,
                       std::vector<std::string>& errors);

// Writes a help file back as source; false with the reason when the file is
// damaged or holds something the source form cannot say.
bool DumpHelpFile(std::string_view file, std::string& source, std::string& error);

}  // namespace sag
