/*
 * Keeps a screen grid that running text fills and scrolls. Print puts characters at the cursor and
 * calls NewLine when a wrap is due; at the viewport's bottom row, NewLine has ScrollUp turn the
 * row map. Rows are reached through Index, so storage order may differ from screen order after a
 * scroll.
 */
#include "platform/console.h"

#include <algorithm>

namespace sag {

Console::Console() {
  cells_.fill(Cell{});
  for (size_t r = 0; r < rows_.size(); ++r) rows_[r] = static_cast<uint8_t>(r);
}

void Console::SetViewport(int top, int bottom) {
  // The top is clamped first because it is the lower limit for the bottom: (30, 10) becomes 25 to
  // 25. The cursor stays where it was, even outside the new viewport.
  top = std::clamp(top, 1, kScreenRows);
  bottom = std::clamp(bottom, top, kScreenRows);
  top_ = top;
  bottom_ = bottom;
}

void Console::Locate(int row, int col) {
  row_ = std::clamp(row, 1, kScreenRows);
  col_ = std::clamp(col, 1, kScreenCols);
}

void Console::Print(std::string_view text) {
  const uint8_t attr = Attr();
  for (char c : text) {
    // Wrapping waits for another character, so exactly 80 characters from column 1 fill the bottom
    // row without scrolling.
    if (col_ > kScreenCols) NewLine();
    cells_[Index(row_, col_)] = Cell{static_cast<uint8_t>(c), attr};
    ++col_;
  }
}

void Console::NewLine() {
  col_ = 1;
  // A cursor below the viewport moves down without scrolling and stops at row 25.
  if (row_ == bottom_) {
    ScrollUp();
  } else if (row_ < kScreenRows) {
    ++row_;
  }
}

void Console::ScrollUp() {
  // With viewport 2 to 5, map entries 1,2,3,4 become 2,3,4,1: the old top row's storage becomes
  // the bottom row, still holding its old text until ClearRow blanks it.
  std::rotate(rows_.begin() + (top_ - 1), rows_.begin() + top_, rows_.begin() + bottom_);
  ClearRow(bottom_);
}

void Console::ClearRow(int row) {
  const auto first = cells_.begin() + Index(row, 1);
  std::fill(first, first + kScreenCols, Cell{' ', Attr()});
}

void Console::ClearViewport() {
  for (int r = top_; r <= bottom_; ++r) ClearRow(r);
  row_ = top_;
  col_ = 1;
}

void Console::ClearToEndOfLine(uint8_t attr) {
  // With a wrap pending the column is 81, so nothing is cleared.
  for (int c = col_; c <= kScreenCols; ++c) {
    Cell& cell = cells_[Index(row_, c)];
    cell.ch = ' ';
    if (attr != 255) cell.attr = attr;
  }
}

bool Console::InBounds(int top, int left, int bottom, int right) const {
  return top >= 1 && left >= 1 && bottom <= kScreenRows && right <= kScreenCols && top <= bottom &&
         left <= right;
}

std::vector<Cell> Console::SaveScreenRect(int top, int left, int bottom, int right) const {
  std::vector<Cell> buf;
  if (!InBounds(top, left, bottom, right)) return buf;
  buf.reserve(static_cast<size_t>((bottom - top + 1) * (right - left + 1)));
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) buf.push_back(cells_[Index(r, c)]);
  return buf;
}

void Console::RestoreScreenRect(int top, int left, int bottom, int right,
                                const std::vector<Cell>& buf) {
  if (!InBounds(top, left, bottom, right)) return;
  size_t i = 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right && i < buf.size(); ++c) cells_[Index(r, c)] = buf[i++];
}

void Console::PaintRect(int top, int left, int bottom, int right, uint8_t attr) {
  if (!InBounds(top, left, bottom, right)) return;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) cells_[Index(r, c)].attr = attr;
}

std::string Console::RowText(int row) const {
  std::string s(kScreenCols, ' ');
  for (int c = 1; c <= kScreenCols; ++c) s[c - 1] = static_cast<char>(At(row, c).ch);
  return s;
}

}  // namespace sag
