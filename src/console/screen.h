// Screen: the 80x25 text screen the whole program draws on. Every cell holds a
// code page 437 byte and a foreground and background colour; scrolling and
// window clearing are confined to the text window. Nothing but the display
// renders it, so what a test reads here is what the technician sees.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace sd {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  bool operator==(const Cell&) const = default;
};

struct CursorState {
  int row = 1;
  int column = 1;  // 81 after a write into column 80: the move to the next row is deferred
  bool visible = false;
  int startLine = 0;
  int endLine = 0;
  bool operator==(const CursorState&) const = default;
};

// The two upper-case hexadecimal digits of `byte` ("0D", "41", "FF"), from a table.
std::string_view HexText(std::uint8_t byte);

// The two colour pairs the program draws with: light grey on black, and
// black on light grey for titles, the highlighted item and the status line.
struct ColourPair {
  int fg;
  int bg;
};
inline constexpr ColourPair kNormalColours{7, 0};
inline constexpr ColourPair kReverseColours{0, 7};

class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  Screen();

  // Text window: later line ends scroll, and ClearWindow clears, rows top..bottom only.
  void SetWindow(int top, int bottom);  // the cursor goes to (top, 1)
  void ResetWindow();                   // rows 1 to 25; the cursor stays
  void ClearWindow();                   // blanks in the current colours; cursor to (top, 1)
  void ClearScreen();                   // rows 1 to 25; cursor to (window top, 1)

  void Move(int row, int column);
  void SetColours(int fg, int bg);
  void SetColours(ColourPair colours) { SetColours(colours.fg, colours.bg); }

  // Writes the bytes from the cursor on. A text that does not fit in the
  // columns left on the row, written while the cursor is not in column 1, is
  // preceded by a line end.
  void Write(std::string_view text);
  void WriteLine(std::string_view text);  // Write, then a line end
  void LineEnd();  // column 1 of the next row; on the window's last row the window scrolls

  void ShowCursor(int startLine, int endLine);
  void HideCursor();

  int CursorRow() const { return cursor_.row; }
  int CursorColumn() const { return cursor_.column; }
  const CursorState& Cursor() const { return cursor_; }
  int WindowTop() const { return top_; }
  int WindowBottom() const { return bottom_; }
  int Foreground() const { return fg_; }
  int Background() const { return bg_; }

  const Cell& At(int row, int column) const { return cells_[Index(row, column)]; }

  // The bytes of row `row` from `column`, `length` cells (to the row's end by default).
  std::string Text(int row, int column = 1, int length = kColumns) const;
  // One letter a cell: 'n' for 7 on 0, 'r' for 0 on 7, '?' for anything else.
  std::string Colours(int row, int column = 1, int length = kColumns) const;
  // All 25 rows, one line each, control bytes and bytes above 126 shown as '.'.
  std::string Dump() const;

  // Counts every change, so a display can tell cheaply whether to redraw.
  std::uint64_t Version() const { return version_; }

 private:
  static int Index(int row, int column) { return (row - 1) * kColumns + (column - 1); }
  void Put(std::uint8_t ch);
  void ScrollWindow();
  void Blank(int row);

  std::array<Cell, kRows * kColumns> cells_{};
  CursorState cursor_;
  int top_ = 1;
  int bottom_ = kRows;
  std::uint8_t fg_ = 7;
  std::uint8_t bg_ = 0;
  std::uint64_t version_ = 0;
};

}  // namespace sd
