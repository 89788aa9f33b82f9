// Display: renders the Screen on the terminal through ncurses (the wide
// build): every cell's code page 437 byte as its Unicode glyph (plain ASCII
// stand-ins when the locale is not UTF-8), the two colour pairs (reverse video
// on a monochrome terminal), and the cursor with its shape. It keeps the
// cells it last drew and draws only the ones that changed. A terminal smaller
// than the screen gets a centred request to enlarge it instead; once it is
// large enough again the screen is drawn afresh.
//
// ncurses has one screen per process: build one Display at a time.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "console/screen.h"

typedef struct screen SCREEN;

namespace sd::platform {

class Display {
 public:
  // Starts ncurses on the terminal behind `outFd` (output) and `inFd`. Throws
  // std::runtime_error when the terminal type is unknown or cannot place the
  // cursor.
  Display(int outFd, int inFd);
  ~Display() { End(); }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Brings the terminal up to date with `screen`.
  void Show(const Screen& screen);
  // The terminal is now `rows` by `columns`: redraws everything.
  void Resize(int rows, int columns);
  // Leaves ncurses, giving the terminal its own modes back. Safe to repeat.
  void End();
  // While the program is stopped: the main screen and the cursor are given
  // back (ncurses' shell mode); Resume() takes the terminal over again.
  void Suspend();
  // The program goes on, on a terminal now `rows` by `columns` (what it holds
  // is unknown: a shell has used it): everything is drawn afresh.
  void Resume(int rows, int columns);

  // The request shown on a terminal of `rows` by `columns` that is too small.
  static std::string EnlargeRequest(int rows, int columns);

 private:
  static constexpr int kCells = Screen::kRows * Screen::kColumns;
  void Render();
  void DrawCell(int row, int column, const Cell& cell);
  void DrawEnlargeRequest();

  SCREEN* screen_ = nullptr;
  std::FILE* out_ = nullptr;
  std::FILE* in_ = nullptr;
  bool unicode_ = false;
  bool colour_ = false;
  bool cursorHides_ = false;  // the terminal can hide its cursor
  bool cursorTall_ = false;   // the terminal has a "very visible" cursor
  int rows_ = 0;
  int columns_ = 0;

  std::array<Cell, kCells> wanted_{};
  CursorState wantedCursor_;
  std::uint64_t wantedVersion_ = 0;
  bool haveWanted_ = false;

  std::array<Cell, kCells> drawn_{};
  bool drawnValid_ = false;    // false: the terminal holds something else (start, resize, request)
  bool requestShown_ = false;  // the enlarge request is up for the current size
};

}  // namespace sd::platform
