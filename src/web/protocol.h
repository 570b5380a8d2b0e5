// What goes over a web session's socket. Every message is binary, its
// first byte its kind.
//
// Server to page:
//   'S' screen:   flags (bit 0 cursor shown, bit 1 block cursor), cursor row,
//                 cursor column, then runs of changed cells: row, column,
//                 count, and count pairs of code page 437 character and
//                 colour attribute (background << 4 | foreground).
//   'D' download: name length, name, the file's bytes.
//   'U' upload:   the largest file taken, 32-bit little-endian.
//   'X'           the upload asked for is no longer awaited.
// Page to server:
//   'K' keys:     key strings one after another (a character 0 and a scan
//                 code for an extended key).
//   'U' upload:   the file's bytes.   'T' the file was too large.   'C' cancel.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace sag::web {

inline constexpr char kScreenMessage = 'S';
inline constexpr char kDownloadMessage = 'D';
inline constexpr char kUploadRequest = 'U';
inline constexpr char kUploadOver = 'X';
inline constexpr char kKeysMessage = 'K';
inline constexpr char kUploadMessage = 'U';
inline constexpr char kTooLargeMessage = 'T';
inline constexpr char kCancelMessage = 'C';

// Keys one message may carry (a pasted answer fits).
inline constexpr size_t kMaxKeysPerMessage = 128;

// The grid as one moment shows it.
struct Screen {
  std::array<Cell, kScreenRows * kScreenCols> cells{};
  uint8_t cursor_row = 1;
  uint8_t cursor_col = 1;
  bool cursor_visible = true;
  bool block_cursor = false;

  static Screen Of(const Console& console);
  bool operator==(const Screen&) const = default;
};

// The 'S' message that turns `before` into `after`; nullptr before: every
// cell. Unchanged cells between changes are sent along when that is shorter.
std::string ScreenUpdate(const Screen* before, const Screen& after);

// Applies an 'S' message (the page does the same); false when it is malformed.
bool ApplyScreenUpdate(std::string_view message, Screen& screen);

// True for the extended keys a page may send: the program's key table and
// the Shift, Ctrl and Alt families of the keyboard.
bool KnownScanCode(uint8_t scan);

// The keys of a 'K' message body (the kind byte removed); std::nullopt for
// an unknown key code, a cut extended key, no key or too many.
std::optional<std::vector<std::string>> ParseKeys(std::string_view body);

// The 'D' message for a file (the name is cut to 255 bytes).
std::string DownloadMessage(std::string_view name, std::string_view bytes);
std::string UploadRequest(uint32_t max_bytes);

}  // namespace sag::web
