// PrintCapture: reads the printout an instrument sends after a print request
// (STX, then lines ended by CR LF) and shows it line by line in the capture
// window, a frame 40 columns wide inside on rows 14 to 24. It ends on Esc
// between lines, on 1.0 s without a byte, or on a first byte that is not STX.
// Every read is bounded (a line by 1.0 s of silence, 1,024 bytes and 2.0 s),
// so a printout that stops part-way or never ends a line ends it as well;
// nothing it does can fail but the channel, whose faults pass through.
#pragma once

#include <string>
#include <string_view>

#include "console/screen.h"
#include "program/program_state.h"

namespace sd {

inline constexpr int kCaptureWidth = 40;

// A 40-character row content: `blanksBefore` blanks, `text`, blanks to the end.
std::string CaptureContent(int blanksBefore, std::string_view text);

// 186, `content` (40 characters), 186, centred on the screen and written at the
// cursor without a line end: the borders fall on columns 20 and 61. A row that
// does not fit after the cursor starts on the next row, scrolling the window
// from its last row.
void WriteFramedRow(Screen& screen, std::string_view content);

// Clears rows 14 to 24 and draws the window titled "POLLING FOR DATA" with its
// seven empty rows 17 to 23; leaves the text window on rows 17 to 23, cursor
// on row 17, column 1.
void DrawCaptureWindow(Screen& screen);

// The print request has gone out on a freshly opened channel. Returns with the
// window and what it shows on the screen, the text window on rows 17 to 23.
void PrintCapture(Program& program);

}  // namespace sd
