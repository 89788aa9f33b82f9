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
// past as showing them would, with the window scrolled as far as it would be.
// Returns how many. When the pass scrolls the window as many times as it has
// rows or more, nothing of what the window held stays: `fresh` is set, the
// grid is not touched, and the rows shown are to be laid whole from the
// window's first row (LayRows), so that a pass costs what ends up visible.
// No screen is shown in the middle of a pass, so this changes nothing a user
// can see.
std::size_t PassUnseenRows(Screen& screen, GridPosition& at, std::size_t count, bool& fresh) {
  fresh = false;
  // Values already on the current row, and the row (counted from it) of the
  // last byte of the pass.
  const std::size_t onRow =
      at.hexColumn < kFirstHexColumn ? 0 : static_cast<std::size_t>(at.hexColumn - 1) / kHexStep;
  const std::size_t lastRow = (onRow + count - 1) / kValuesPerRow;
  if (lastRow < static_cast<std::size_t>(kGridRows)) return 0;
  // The first row still in the window at the end, counted from the current one.
  const std::size_t firstSeen = lastRow - (kGridRows - 1);
  const std::size_t unseen = firstSeen * kValuesPerRow - onRow;
  if (static_cast<std::size_t>(at.hexRow) + lastRow >=
      static_cast<std::size_t>(kLastGridRow + kGridRows)) {
    fresh = true;
    return unseen;
  }
  // Moved past them: the last value of the row before the first one seen.
  const int rowsOn = static_cast<int>(firstSeen) - 1;
  const int scrolls = std::max(0, at.hexRow + rowsOn - kLastGridRow);
  for (int i = 0; i < scrolls; ++i) ScrollGrid(screen);
  at.hexRow = std::min(kLastGridRow, at.hexRow + rowsOn);
  at.hexColumn = kPastLastHexColumn - kHexStep;
  return unseen;
}

// The window's rows after as many scrolls as it has rows or more, `bytes`
// the values on them from the first: each row a fresh grid row with its
// values, written whole. The grid position and the cursor end where showing
// the bytes one at a time would leave them.
void LayRows(Screen& screen, GridPosition& at, std::string_view bytes) {
  int row = kFirstGridRow;
  std::string text;
  for (std::size_t start = 0; start < bytes.size(); start += kValuesPerRow, ++row) {
    text = kGridRow;
    const std::size_t n = std::min<std::size_t>(kValuesPerRow, bytes.size() - start);
    for (std::size_t i = 0; i < n; ++i) {
      const auto byte = static_cast<unsigned char>(bytes[start + i]);
      const std::string_view hex = HexText(byte);
      const int column = kFirstHexColumn + kHexStep * static_cast<int>(i);
      text[static_cast<std::size_t>(column - 1)] = hex[0];
      text[static_cast<std::size_t>(column)] = hex[1];
      text[static_cast<std::size_t>(column / 3 + 60 - 1)] = kShownCharacter[byte];
    }
    screen.Move(row, 1);
    screen.Write(text);
    at.hexRow = row;
    at.hexColumn = kFirstHexColumn + kHexStep * static_cast<int>(n - 1);
  }
  screen.Move(at.hexRow, at.hexColumn / 3 + 60 + 1);
}

// The values on the window's rows from the first, kept back after a pass that
// scrolled the window as many times as it has rows or more, and then `bytes`
// received after them: the last rows they fill, as showing the bytes one at
// a time would leave the window (whole rows scrolled out from the front).
void KeepRows(std::string& kept, std::string_view bytes) {
  const std::size_t total = kept.size() + bytes.size();
  const std::size_t rows = (total + kValuesPerRow - 1) / kValuesPerRow;
  const std::size_t from =
      rows > static_cast<std::size_t>(kGridRows) ? (rows - kGridRows) * kValuesPerRow : 0;
  if (from >= kept.size()) {
    kept.assign(bytes.substr(from - kept.size()));
  } else {
    kept.erase(0, from);
    kept.append(bytes);
  }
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

  // At full speed every pass scrolls the whole grid, and most passes' rows
  // are scrolled away by later ones before any screen shows them: the values
  // of the rows a pass leaves are kept (at most a window's worth), and laid
  // into the grid only when the screen is about to be shown, when the mode
  // ends, or before a key is handled.
  std::string kept;
  kept.reserve(kGridRows * kValuesPerRow + kPassBytes);
  const KeptDrawing keptRows(console, [&] {
    if (kept.empty()) return;
    LayRows(screen, at, kept);
    kept.clear();
  });

  // Each pass looks at the keyboard once and then shows every byte queued
  // (up to kPassBytes), in the order received: the screen and the bytes sent
  // are those of a loop that takes one byte a pass, at a fraction of its cost.
  for (;;) {
    const double now = console.Now();
    const std::string key = console.ReadKey(now);
    if (!key.empty()) {
      console.DrawKeptBack();
      if (LeaveOrSendKey(program, key)) return;
    }
    // Shown where they lie in the queue, then taken.
    const std::string_view received = port.Waiting(now, kPassBytes).substr(0, kPassBytes);
    if (received.empty()) {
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
    if (!kept.empty()) {
      KeepRows(kept, received);
      console.NoteKeptBack();
    } else {
      bool fresh = false;
      const std::size_t unseen = PassUnseenRows(screen, at, received.size(), fresh);
      if (fresh) {
        kept.assign(received.substr(unseen));
        console.NoteKeptBack();
      } else {
        for (std::size_t i = unseen; i < received.size(); ++i) {
          ShowByte(screen, at, static_cast<unsigned char>(received[i]));
        }
      }
    }
    console.NoteStreamed(received.size());
    port.Drop(received.size());
  }
}

}  // namespace sd
