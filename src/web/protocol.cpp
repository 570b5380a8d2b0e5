/*
 * Encodes and decodes the binary messages of a web session. Going out, a console is copied into a
 * Screen, two of these are compared, and the differences become runs of cells; ApplyScreenUpdate
 * reads the same layout back. Coming in, ParseKeys cuts a key body into strings of one or two
 * bytes. The functions share no state, and the two parsers refuse a malformed message as a whole.
 */
#include "web/protocol.h"

#include <algorithm>

namespace sag::web {
namespace {

// Unchanged cells cost two bytes each when sent along, a new run three.
constexpr int kJoinGap = 1;

// Rows and columns count from 1, the array from 0: (1, 1) is index 0 and (2, 1) is index
// kScreenCols. Nothing is checked here, so callers must pass positions on the grid.
size_t At(int row, int col) { return static_cast<size_t>((row - 1) * kScreenCols + (col - 1)); }

}  // namespace

Screen Screen::Of(const Console& console) {
  Screen s;
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenCols; ++c) s.cells[At(r, c)] = console.At(r, c);
  // Column 81 is a wrap still pending: the cursor shows in column 80.
  s.cursor_row = static_cast<uint8_t>(std::clamp(console.CursorRow(), 1, kScreenRows));
  s.cursor_col = static_cast<uint8_t>(std::clamp(console.CursorCol(), 1, kScreenCols));
  s.cursor_visible = console.CursorVisible();
  s.block_cursor = console.Shape() == CursorShape::Block;
  return s;
}

// With no changed cell the result is still the four header bytes, which carry cursor moves and
// flags.
std::string ScreenUpdate(const Screen* before, const Screen& after) {
  std::string out;
  out += kScreenMessage;
  out += static_cast<char>((after.cursor_visible ? 1 : 0) | (after.block_cursor ? 2 : 0));
  out += static_cast<char>(after.cursor_row);
  out += static_cast<char>(after.cursor_col);
  for (int r = 1; r <= kScreenRows; ++r) {
    int c = 1;
    while (c <= kScreenCols) {
      auto changed = [&](int col) { return !before || before->cells[At(r, col)] != after.cells[At(r, col)]; };
      if (!changed(c)) {
        ++c;
        continue;
      }
      int end = c;  // last changed column of the run
      // With columns 5, 7 and 10 changed, the run grows from 5 to 7 across one unchanged cell and
      // stops there, as 10 is three away. Joined, that run takes 9 bytes; two separate runs would
      // take 10.
      for (int next = c + 1; next <= kScreenCols && next - end <= kJoinGap + 1; ++next)
        if (changed(next)) end = next;
      out += static_cast<char>(r);
      out += static_cast<char>(c);
      out += static_cast<char>(end - c + 1);
      for (int k = c; k <= end; ++k) {
        const Cell& cell = after.cells[At(r, k)];
        out += static_cast<char>(cell.ch);
        out += static_cast<char>(cell.attr);
      }
      c = end + 1;
    }
  }
  return out;
}

bool ApplyScreenUpdate(std::string_view m, Screen& s) {
  if (m.size() < 4 || m[0] != kScreenMessage) return false;
  auto byte = [&](size_t i) { return static_cast<uint8_t>(m[i]); };
  const uint8_t row = byte(2), col = byte(3);
  if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) return false;
  // Runs are applied to a copy, so a fault found late in the message leaves s as it was.
  Screen next = s;
  next.cursor_visible = (byte(1) & 1) != 0;
  next.block_cursor = (byte(1) & 2) != 0;
  next.cursor_row = row;
  next.cursor_col = col;
  size_t i = 4;
  while (i < m.size()) {
    if (m.size() - i < 3) return false;
    const int r = byte(i), c = byte(i + 1), n = byte(i + 2);
    i += 3;
    // The operands are ints, so c + n - 1 cannot wrap as bytes would. A run must end on its own
    // row.
    if (r < 1 || r > kScreenRows || c < 1 || n < 1 || c + n - 1 > kScreenCols) return false;
    if (m.size() - i < static_cast<size_t>(n) * 2) return false;
    for (int k = 0; k < n; ++k, i += 2) next.cells[At(r, c + k)] = Cell{byte(i), byte(i + 1)};
  }
  s = next;
  return true;
}

bool KnownScanCode(uint8_t scan) {
  if (scan == 15) return true;                         // Shift-Tab
  if (scan >= 16 && scan <= 25) return true;           // Alt-Q .. Alt-P
  if (scan >= 30 && scan <= 38) return true;           // Alt-A .. Alt-L
  if (scan >= 44 && scan <= 50) return true;           // Alt-Z .. Alt-M
  if (scan >= 59 && scan <= 68) return true;           // F1 .. F10
  if (scan >= 71 && scan <= 73) return true;           // Home, Up, PgUp
  if (scan == 75 || scan == 77) return true;           // Left, Right
  if (scan >= 79 && scan <= 83) return true;           // End, Down, PgDn, Ins, Del
  if (scan >= 84 && scan <= 113) return true;          // Shift, Ctrl, Alt with F1 .. F10
  if (scan >= 115 && scan <= 119) return true;         // Ctrl-Left .. Ctrl-Home
  if (scan >= 120 && scan <= 129) return true;         // Alt-1 .. Alt-0
  return scan == 132;                                  // Ctrl-PgUp
}

std::optional<std::vector<std::string>> ParseKeys(std::string_view body) {
  std::vector<std::string> keys;
  size_t i = 0;
  while (i < body.size()) {
    // Tested before a key is added: 128 keys pass, a 129th refuses the message.
    if (keys.size() >= kMaxKeysPerMessage) return std::nullopt;
    if (body[i] != '\0') {
      keys.emplace_back(1, body[i]);
      ++i;
      continue;
    }
    if (i + 1 >= body.size() || !KnownScanCode(static_cast<uint8_t>(body[i + 1])))
      return std::nullopt;
    // The key keeps its leading zero byte: the bytes 'A', 0, 59 give "A" and a two-byte string for
    // F1.
    keys.push_back(std::string(body.substr(i, 2)));
    i += 2;
  }
  if (keys.empty()) return std::nullopt;
  return keys;
}

std::string DownloadMessage(std::string_view name, std::string_view bytes) {
  // The length travels in one byte, so a longer name would spoil the layout.
  name = name.substr(0, 255);
  std::string out;
  out.reserve(2 + name.size() + bytes.size());
  out += kDownloadMessage;
  out += static_cast<char>(name.size());
  out.append(name);
  out.append(bytes);
  return out;
}

std::string UploadRequest(uint32_t max_bytes) {
  std::string out(1, kUploadRequest);
  // Lowest byte first: 131072 (0x20000) goes out as 0, 0, 2, 0.
  for (int k = 0; k < 4; ++k) out += static_cast<char>((max_bytes >> (8 * k)) & 0xFF);
  return out;
}

}  // namespace sag::web
