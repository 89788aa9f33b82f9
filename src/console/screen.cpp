/*
 * Keeps the text screen as a flat array of cells in memory and applies cursor moves, colours, text
 * and scrolling to it. Text passes from WriteLine to Write, which either copies it in one run or
 * hands it to Put byte by byte, and both turn to LineEnd to step down or scroll. The private
 * helpers Put, Blank and ScrollWindow leave version_ alone, so the public methods that call them
 * must raise it.
 */
#include "console/screen.h"

#include <algorithm>

namespace sd {

namespace {

// "000102...FEFF": the digits of byte b at 2b and 2b + 1.
constexpr std::array<char, 512> kHexDigits = [] {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::array<char, 512> table{};
  for (int b = 0; b < 256; ++b) {
    // High digit first: for 79 (0x4F), b >> 4 is 4 and b & 15 is 15, so '4' lands at index 158 and
    // 'F' at 159.
    table[static_cast<std::size_t>(2 * b)] = kDigits[b >> 4];
    table[static_cast<std::size_t>(2 * b + 1)] = kDigits[b & 15];
  }
  return table;
}();

}  // namespace

// The view points into the static table, so it stays valid for the whole run; no NUL follows the
// two digits.
std::string_view HexText(std::uint8_t byte) {
  return {&kHexDigits[2 * static_cast<std::size_t>(byte)], 2};
}

Screen::Screen() {
  cells_.fill(Cell{});
}

void Screen::SetWindow(int top, int bottom) {
  top_ = std::clamp(top, 1, kRows);
  // Clamped against the top_ just set, so the window keeps at least one row: SetWindow(10, 5)
  // gives rows 10 to 10.
  bottom_ = std::clamp(bottom, top_, kRows);
  cursor_.row = top_;
  cursor_.column = 1;
  ++version_;
}

void Screen::ResetWindow() {
  top_ = 1;
  bottom_ = kRows;
}

void Screen::Blank(int row) {
  for (int c = 1; c <= kColumns; ++c) cells_[Index(row, c)] = Cell{' ', fg_, bg_};
}

void Screen::ClearWindow() {
  for (int r = top_; r <= bottom_; ++r) Blank(r);
  cursor_.row = top_;
  cursor_.column = 1;
  ++version_;
}

void Screen::ClearScreen() {
  for (int r = 1; r <= kRows; ++r) Blank(r);
  cursor_.row = top_;
  cursor_.column = 1;
  ++version_;
}

void Screen::Move(int row, int column) {
  cursor_.row = std::clamp(row, 1, kRows);
  cursor_.column = std::clamp(column, 1, kColumns);
  ++version_;
}

void Screen::SetColours(int fg, int bg) {
  fg_ = static_cast<std::uint8_t>(fg & 15);
  bg_ = static_cast<std::uint8_t>(bg & 15);
}

void Screen::ScrollWindow() {
  // Runs from the top down, so that a row is copied up before the one below overwrites it. In a
  // one-row window the loop does nothing and the row is just blanked.
  for (int r = top_; r < bottom_; ++r) {
    std::copy_n(&cells_[Index(r + 1, 1)], kColumns, &cells_[Index(r, 1)]);
  }
  Blank(bottom_);
}

void Screen::LineEnd() {
  // Only the window's last row scrolls. On row 25 below the window the cursor stays on its row.
  if (cursor_.row == bottom_) {
    ScrollWindow();
  } else if (cursor_.row < kRows) {
    ++cursor_.row;
  }
  cursor_.column = 1;
  ++version_;
}

void Screen::Put(std::uint8_t ch) {
  // Column 81 marks a full row. The line end waits for the next byte, so that filling the window's
  // last cell does not scroll it yet.
  if (cursor_.column > kColumns) LineEnd();
  cells_[Index(cursor_.row, cursor_.column)] = Cell{ch, fg_, bg_};
  ++cursor_.column;
}

void Screen::Write(std::string_view text) {
  if (text.empty()) return;
  // At column 70, 11 cells are left: 11 bytes stay on the row, 12 move to the next. At column 81
  // none are left.
  const int left = kColumns - cursor_.column + 1;
  if (cursor_.column != 1 && static_cast<int>(text.size()) > left) LineEnd();
  // Worked out again because LineEnd may have moved the cursor to column 1. Only a text longer
  // than 80 bytes fails this test.
  if (static_cast<int>(text.size()) <= kColumns - cursor_.column + 1) {
    // It fits on the row: no wrap to look for between the cells.
    Cell* cell = &cells_[Index(cursor_.row, cursor_.column)];
    for (char c : text) *cell++ = Cell{static_cast<std::uint8_t>(c), fg_, bg_};
    cursor_.column += static_cast<int>(text.size());
  } else {
    for (char c : text) Put(static_cast<std::uint8_t>(c));
  }
  ++version_;
}

void Screen::WriteLine(std::string_view text) {
  Write(text);
  LineEnd();
}

void Screen::ShowCursor(int startLine, int endLine) {
  cursor_.visible = true;
  cursor_.startLine = startLine;
  cursor_.endLine = endLine;
  ++version_;
}

void Screen::HideCursor() {
  cursor_.visible = false;
  ++version_;
}

std::string Screen::Text(int row, int column, int length) const {
  std::string out;
  for (int c = column; c < column + length && c <= kColumns; ++c) {
    out.push_back(static_cast<char>(At(row, c).ch));
  }
  return out;
}

std::string Screen::Colours(int row, int column, int length) const {
  std::string out;
  for (int c = column; c < column + length && c <= kColumns; ++c) {
    const Cell& cell = At(row, c);
    if (cell.fg == 7 && cell.bg == 0) {
      out.push_back('n');
    } else if (cell.fg == 0 && cell.bg == 7) {
      out.push_back('r');
    } else {
      out.push_back('?');
    }
  }
  return out;
}

std::string Screen::Dump() const {
  std::string out;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      std::uint8_t ch = At(r, c).ch;
      out.push_back(ch >= 32 && ch <= 126 ? static_cast<char>(ch) : '.');
    }
    out.push_back('\n');
  }
  return out;
}

}  // namespace sd
