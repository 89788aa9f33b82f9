#include "platform/display.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "console/cp437.h"
#include "platform/system.h"

namespace sd::platform {

namespace {

constexpr short kNormalPair = 1;   // 7 on 0: light grey on black
constexpr short kReversePair = 2;  // 0 on 7: black on light grey

bool Reverse(const Cell& cell) {
  return cell.bg > cell.fg;
}

// Whether the current terminal type has the string capability `name`.
bool Capability(const char* name) {
  std::string copy = name;  // tigetstr takes a char*
  const char* value = tigetstr(copy.data());
  return value != nullptr && value != reinterpret_cast<char*>(-1);
}

// The cursor can be put anywhere: by row and column at once, or by each.
bool CanAddressCursor() {
  char hardCopy[] = "hc";
  if (tigetflag(hardCopy) > 0) return false;
  return Capability("cup") || (Capability("hpa") && Capability("vpa"));
}

// A stream of its own on a copy of `fd`; nullptr, with no copy left open,
// when either step fails.
FILE* OpenStream(int fd, const char* mode) {
  const int copy = RealSystem().Dup(fd);
  if (copy < 0) return nullptr;
  FILE* stream = fdopen(copy, mode);
  if (stream == nullptr) RealSystem().Close(copy);
  return stream;
}

}  // namespace

Display::Display(int outFd, int inFd) {
  unicode_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  out_ = OpenStream(outFd, "w");
  in_ = OpenStream(inFd, "r");
  if (out_ != nullptr && in_ != nullptr) screen_ = newterm(nullptr, out_, in_);
  if (screen_ != nullptr && !CanAddressCursor()) {
    // A terminal that cannot place the cursor (TERM=dumb, a printing
    // terminal) would show the screen as one garbled line: refused as a
    // terminal type that cannot be driven, before anything is drawn.
    delscreen(screen_);
    screen_ = nullptr;
  }
  if (screen_ == nullptr) {
    if (out_ != nullptr) std::fclose(out_);
    if (in_ != nullptr) std::fclose(in_);
    out_ = in_ = nullptr;
    const char* type = std::getenv("TERM");
    throw std::runtime_error("cannot drive the terminal type '" +
                             std::string(type != nullptr ? type : "") + "' (see TERM)");
  }
  set_term(screen_);
  // The keyboard is read by the program itself; ncurses must not look at it,
  // nor stop an update because keys are waiting.
  typeahead(-1);
  noecho();
  raw();
  nonl();
  colour_ = has_colors();
  if (colour_) {
    start_color();
    init_pair(kNormalPair, COLOR_WHITE, COLOR_BLACK);
    init_pair(kReversePair, COLOR_BLACK, COLOR_WHITE);
    bkgdset(' ' | COLOR_PAIR(kNormalPair));
  }
  cursorHides_ = Capability("civis");
  cursorTall_ = Capability("cvvis");
  curs_set(0);
  rows_ = LINES;
  columns_ = COLS;
  // Until its first endwin() ncurses is in its start-up state, in which it
  // flushes its output at every cursor move: a redraw would reach the
  // terminal as one write a row. Leaving that state now, and taking the
  // terminal over again at once, makes each redraw one write.
  endwin();
  doupdate();
}

void Display::End() {
  if (screen_ == nullptr) return;
  set_term(screen_);
  curs_set(1);
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
  std::fclose(out_);
  std::fclose(in_);
  out_ = in_ = nullptr;
}

void Display::Suspend() {
  if (screen_ == nullptr) return;
  set_term(screen_);
  curs_set(1);
  endwin();
}

void Display::Resume(int rows, int columns) {
  if (rows <= 0 || columns <= 0) {
    rows = rows_;
    columns = columns_;
  }
  // The next update brings ncurses back from endwin(): its program mode and
  // the alternate screen, then the whole screen drawn again.
  Resize(rows, columns);
}

std::string Display::EnlargeRequest(int rows, int columns) {
  return "Please enlarge the terminal to at least " + std::to_string(Screen::kColumns) + "x" +
         std::to_string(Screen::kRows) + " (now " + std::to_string(columns) + "x" +
         std::to_string(rows) + ")";
}

void Display::Show(const Screen& screen) {
  if (screen_ == nullptr) return;
  if (haveWanted_ && screen.Version() == wantedVersion_ && (drawnValid_ || requestShown_)) return;
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int column = 1; column <= Screen::kColumns; ++column) {
      wanted_[static_cast<size_t>((row - 1) * Screen::kColumns + column - 1)] =
          screen.At(row, column);
    }
  }
  wantedCursor_ = screen.Cursor();
  wantedVersion_ = screen.Version();
  haveWanted_ = true;
  Render();
}

void Display::Resize(int rows, int columns) {
  if (screen_ == nullptr || rows <= 0 || columns <= 0) return;
  set_term(screen_);
  resizeterm(rows, columns);
  rows_ = rows;
  columns_ = columns;
  drawnValid_ = false;
  requestShown_ = false;
  erase();
  clearok(curscr, TRUE);
  Render();
}

void Display::Render() {
  set_term(screen_);
  if (rows_ < Screen::kRows || columns_ < Screen::kColumns) {
    if (!requestShown_) DrawEnlargeRequest();
    return;
  }
  if (!haveWanted_) return;  // nothing to show before the first screen
  if (!drawnValid_) erase();
  for (int i = 0; i < kCells; ++i) {
    const Cell& cell = wanted_[static_cast<size_t>(i)];
    if (drawnValid_ && drawn_[static_cast<size_t>(i)] == cell) continue;
    DrawCell(i / Screen::kColumns, i % Screen::kColumns, cell);
    drawn_[static_cast<size_t>(i)] = cell;
  }
  drawnValid_ = true;
  const CursorState& cursor = wantedCursor_;
  // A numeric entry shows a tall block (scan lines from the top of the cell),
  // or the normal cursor where the terminal type has no tall one (vt220, rxvt).
  const int shape = !cursor.visible ? 0 : (cursor.startLine <= 1 && cursorTall_ ? 2 : 1);
  // On some terminal types (screen, tmux) the tall block's sequence changes
  // only the shape and leaves a hidden cursor hidden: show it first.
  if (curs_set(shape) == 0 && shape == 2) {
    curs_set(1);
    curs_set(2);
  }
  if (shape == 0 && !cursorHides_) {
    // A terminal that cannot hide its cursor gets it parked in the corner.
    move(Screen::kRows - 1, Screen::kColumns - 1);
  } else {
    move(cursor.row - 1, std::min(cursor.column, Screen::kColumns) - 1);
  }
  wnoutrefresh(stdscr);
  doupdate();
}

void Display::DrawCell(int row, int column, const Cell& cell) {
  const bool reverse = Reverse(cell);
  const attr_t attributes = colour_ ? A_NORMAL : (reverse ? A_REVERSE : A_NORMAL);
  const short pair = colour_ ? (reverse ? kReversePair : kNormalPair) : 0;
  const auto byte = static_cast<unsigned char>(cell.ch);
  if (unicode_ && (byte < 0x20 || byte >= 0x7F)) {
    const wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), L'\0'};
    cchar_t c;
    setcchar(&c, glyph, attributes, pair, nullptr);
    mvadd_wch(row, column, &c);
  } else {
    // Printable ASCII is its own glyph in code page 437 and in every locale:
    // drawn as a plain character, it spares ncurses the wide-character path
    // (most of what the terminal mode's grid holds).
    mvaddch(row, column,
            static_cast<chtype>(static_cast<unsigned char>(Cp437ToAscii(cell.ch))) | attributes |
                COLOR_PAIR(pair));
  }
}

void Display::DrawEnlargeRequest() {
  // Broken into lines at blanks where the terminal is too narrow for one.
  std::vector<std::string> lines;
  std::string line;
  std::istringstream words(EnlargeRequest(rows_, columns_));
  for (std::string word; words >> word;) {
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > columns_) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  lines.push_back(line);
  erase();
  const int top = (rows_ - static_cast<int>(lines.size())) / 2;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int length = std::min(static_cast<int>(lines[i].size()), columns_);
    mvaddnstr(top + static_cast<int>(i), (columns_ - length) / 2, lines[i].c_str(), length);
  }
  curs_set(0);
  drawnValid_ = false;
  requestShown_ = true;
  wnoutrefresh(stdscr);
  doupdate();
}

}  // namespace sd::platform
