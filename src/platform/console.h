// The screen as the program sees it: an 80x25 grid of code page 437 cells,
// each a character byte and a colour attribute (background << 4 | foreground),
// with a cursor and a scrolling print viewport. Backends only display it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sag {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

enum class CursorShape : uint8_t { Underline, Block };

inline constexpr uint8_t MakeAttr(int fg, int bg) {
  return static_cast<uint8_t>(((bg & 0x0F) << 4) | (fg & 0x0F));
}

class Console {
 public:
  Console();

  const Cell& At(int row, int col) const { return cells_[Index(row, col)]; }
  Cell& At(int row, int col) { return cells_[Index(row, col)]; }

  // Print viewport: the rows that running text fills and scrolls.
  void SetViewport(int top, int bottom);
  int ViewportTop() const { return top_; }
  int ViewportBottom() const { return bottom_; }

  void SetColours(int fg, int bg) {
    fg_ = fg & 0x0F;
    bg_ = bg & 0x0F;
  }
  void SetForeground(int fg) { fg_ = fg & 0x0F; }
  int Foreground() const { return fg_; }
  int Background() const { return bg_; }
  uint8_t Attr() const { return MakeAttr(fg_, bg_); }

  // Cursor, 1-based. The column may be 81 after a character went into column
  // 80: the wrap is then pending until the next character or line end.
  void Locate(int row, int col);
  int CursorRow() const { return row_; }
  int CursorCol() const { return col_; }
  void SetCursorVisible(bool visible) { cursor_visible_ = visible; }
  bool CursorVisible() const { return cursor_visible_; }
  void SetCursorShape(CursorShape shape) { cursor_shape_ = shape; }
  CursorShape Shape() const { return cursor_shape_; }

  // Writes text at the cursor in the current colours, wrapping at column 80
  // and scrolling the viewport at its bottom row.
  void Print(std::string_view text);
  // Cursor to column 1 of the next row, scrolling at the viewport bottom.
  void NewLine();
  // Blanks the viewport in the current colours; cursor to its top left.
  void ClearViewport();
  // Blanks from the cursor to column 80; attribute 255 keeps each cell's colour.
  void ClearToEndOfLine(uint8_t attr);

  std::vector<Cell> SaveScreenRect(int top, int left, int bottom, int right) const;
  void RestoreScreenRect(int top, int left, int bottom, int right, const std::vector<Cell>& buf);
  void PaintRect(int top, int left, int bottom, int right, uint8_t attr);

  // The characters of one row as code page 437 bytes (snapshots, tests).
  std::string RowText(int row) const;

 private:
  int Index(int row, int col) const {
    return rows_[static_cast<size_t>(row - 1)] * kScreenCols + (col - 1);
  }
  void ScrollUp();
  void ClearRow(int row);
  bool InBounds(int top, int left, int bottom, int right) const;

  std::array<Cell, kScreenRows * kScreenCols> cells_{};
  // Where each screen row is kept in `cells_`: a scroll turns the rows
  // round instead of moving every cell of the viewport.
  std::array<uint8_t, kScreenRows> rows_{};
  int top_ = 1;
  int bottom_ = kScreenRows;
  int row_ = 1;
  int col_ = 1;
  int fg_ = 7;
  int bg_ = 0;
  bool cursor_visible_ = true;
  CursorShape cursor_shape_ = CursorShape::Underline;
};

}  // namespace sag
