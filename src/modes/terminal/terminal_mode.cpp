// TerminalMode: the keyboard and the screen wired straight to the channel.
// Every key but Esc goes to the instrument as typed; every byte that arrives
// is shown in the framed grid, as two hexadecimal digits on the left and as
// the character itself on the right, 18 values a row, scrolling inside the
// frame once its last row is full.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "console/box_drawing.h"
#include "console/centre_text.h"
#include "console/keys.h"
#include "modes/modes.h"
#include "modes/typed_key.h"

namespace sd {

namespace {

constexpr int kHelpRow = 3;
constexpr int kHeadingRow = 8;
constexpr int kTopBorderRow = 9;
constexpr int kFirstGridRow = 10;
constexpr int kLastGridRow = 22;
constexpr int kBottomBorderRow = 23;
constexpr int kFirstHexColumn = 4;
constexpr int kHexStep = 3;
constexpr int kPastLastHexColumn = 58;  // 18 values: columns 4, 7, ..., 55
// At most this many received bytes are shown in one pass, well under a
// millisecond of work, so that a key typed meanwhile still goes out at once.
constexpr std::size_t kPassBytes = 4096;

// The hex values left of the divider, the characters right of it.
std::string FrameRow(char left, char fill, char divider, char right) {
  return BorderRow(left, fill, 57, divider) + std::string(20, fill) + right;
}

const std::string kTopBorder = FrameRow(kTopLeft, kDoubleHorizontal, kTopDivider, kTopRight);
const std::string kGridRow = FrameRow(kDoubleVertical, ' ', kSingleVertical, kDoubleVertical);
const std::string kBottomBorder =
    FrameRow(kBottomLeft, kDoubleHorizontal, kBottomDivider, kBottomRight);

void DrawScreen(Program& program) {
  ProgramState& state = program.state;
  Screen& screen = program.screen();
  screen.ClearWindow();
  state.HelpLines[0] = "TERMINAL EMULATOR MODE";
  screen.Move(kHelpRow, 1);
  for (const std::string& line : state.HelpLines) screen.WriteLine(CentreText(line));
  screen.SetColours(kReverseColours);
  screen.Move(kHeadingRow, 23);
  screen.Write("ASCII HEX VALUE");
  screen.Move(kHeadingRow, 63);
  screen.Write("ACSII CHARACTER");
  screen.SetColours(kNormalColours);
  screen.Move(kTopBorderRow, 1);
  screen.Write(kTopBorder);
  for (int row = kFirstGridRow; row <= kLastGridRow; ++row) {
    screen.Move(row, 1);
    screen.Write(kGridRow);
  }
  screen.Move(kBottomBorderRow, 1);
  screen.Write(kBottomBorder);
}

// Printable ASCII shows as itself; control bytes and bytes above 126 show as
// a blank, and their hexadecimal value tells them apart.
constexpr std::array<char, 256> kShownCharacter = [] {
  std::array<char, 256> table{};
  for (int b = 0; b < 256; ++b)
    table[static_cast<std::size_t>(b)] = b >= 32 && b <= 126 ? static_cast<char>(b) : ' ';
  return table;
}();

constexpr int kValuesPerRow = 18;
constexpr int kGridRows = kLastGridRow - kFirstGridRow + 1;

// The grid's position: the row and the column of the last value shown (column
// 1 before the first byte), and how each received byte moves it on.
struct GridPosition {
  int hexRow = kFirstGridRow;
  int hexColumn = 1;
};

// The line end on the window's last row scrolls rows 10 to 22 only: the top
// and bottom borders stay, the side borders move with the rows.
void ScrollGrid(Screen& screen) {
  screen.Move(kLastGridRow, 1);
  screen.LineEnd();
  screen.Write(kGridRow);
}

void ShowByte(Screen& screen, GridPosition& at, unsigned char byte) {
  at.hexColumn += kHexStep;
  if (at.hexColumn == kPastLastHexColumn) {
    at.hexColumn = kFirstHexColumn;
    ++at.hexRow;
    if (at.hexRow == kLastGridRow + 1) {
      at.hexRow = kLastGridRow;
      ScrollGrid(screen);
    }
  }
  screen.Move(at.hexRow, at.hexColumn);
  screen.Write(HexText(byte));
  screen.Move(at.hexRow, at.hexColumn / 3 + 60);
  screen.Write(std::string_view(&kShownCharacter[byte], 1));
}

// Of `count` bytes about to be shown, the ones at the front whose rows the
// rest scroll out of the window before the pass ends: whole rows only, moved
// past as showing them would, with the window scrolled as far as it would be
// (at most its 13 rows: more scrolls leave nothing else). Returns how many.
// No screen is shown in the middle of a pass, so this changes nothing a user
// can see.
std::size_t PassUnseenRows(Screen& screen, GridPosition& at, std::size_t count) {
  // Values already on the current row, and the row (counted from it) of the
  // last byte of the pass.
  const std::size_t onRow =
      at.hexColumn < kFirstHexColumn ? 0 : static_cast<std::size_t>(at.hexColumn - 1) / kHexStep;
  const std::size_t lastRow = (onRow + count - 1) / kValuesPerRow;
  if (lastRow < static_cast<std::size_t>(kGridRows)) return 0;
  // The first row still in the window at the end, counted from the current one.
  const std::size_t firstSeen = lastRow - (kGridRows - 1);
  const std::size_t unseen = firstSeen * kValuesPerRow - onRow;
  // Moved past them: the last value of the row before the first one seen.
  const int rowsOn = static_cast<int>(firstSeen) - 1;
  const int scrolls = std::max(0, at.hexRow + rowsOn - kLastGridRow);
  if (scrolls < kGridRows) {
    for (int i = 0; i < scrolls; ++i) ScrollGrid(screen);
  } else {
    // As many scrolls as the window has rows leave a fresh grid row on every
    // one of them, and the cursor at the end of the last.
    for (int row = kFirstGridRow; row <= kLastGridRow; ++row) {
      screen.Move(row, 1);
      screen.Write(kGridRow);
    }
  }
  at.hexRow = std::min(kLastGridRow, at.hexRow + rowsOn);
  at.hexColumn = kPastLastHexColumn - kHexStep;
  return unseen;
}

}  // namespace

void TerminalMode(Program& program) {
  Console& console = program.console;
  ScalePort& port = program.port;
  Screen& screen = program.screen();

  DrawScreen(program);
  screen.SetWindow(kFirstGridRow, kLastGridRow);
  GridPosition at;
  port.Close();
  port.Open(program.state.OpenSpec);

  // Each pass looks at the keyboard once and then shows every byte queued
  // (up to kPassBytes), in the order received: the screen and the bytes sent
  // are those of a loop that takes one byte a pass, at a fraction of its cost.
  std::string received;
  for (;;) {
    const double now = console.Now();
    const std::string key = console.ReadKey(now);
    if (!key.empty() && LeaveOrSendKey(program, key)) return;
    received.clear();
    if (port.TakeWaiting(received, kPassBytes, now) == 0) {
      // Nothing typed and nothing received: sleep until either comes. A
      // traffic log times each burst as the line carries it, so while one is
      // kept the line is read as soon as bytes arrive.
      if (key.empty()) {
        if (port.Logging()) {
          console.Wait(kForever);
        } else {
          console.WaitStreaming(kForever);
        }
      }
      continue;
    }
    const std::size_t unseen = PassUnseenRows(screen, at, received.size());
    for (std::size_t i = unseen; i < received.size(); ++i) {
      ShowByte(screen, at, static_cast<unsigned char>(received[i]));
    }
    console.NoteStreamed(received.size());
  }
}

}  // namespace sd
