#include "modes/demand/print_capture.h"

#include <cmath>

#include "console/box_drawing.h"
#include "console/centre_text.h"
#include "console/keys.h"
#include "protocol/printout.h"

namespace sd {

namespace {

// A printout line is read for at most this long, whatever the baud rate: 60
// characters at 300 baud still fit, and an Esc typed while a line is read is
// seen when the read ends, so a slow line that never ends (no CR, or LF CR
// line ends, whose CR never ends a line) cannot hold the capture.
constexpr double kPrintLineTime = 2.0;

// The last 40 characters of a longer line; a shorter one filled with blanks.
std::string LineContent(const std::string& line) {
  if (line.size() > kCaptureWidth) return line.substr(line.size() - kCaptureWidth);
  return line + std::string(kCaptureWidth - line.size(), ' ');
}

// Shows one printout line as the next row: rows 17 to 21 end with a line end;
// on rows 22 and 23 the cursor stays after the row, so that the next row
// starts a line of its own and, from row 23, scrolls the data rows up.
void ShowLine(Screen& screen, const std::string& line) {
  WriteFramedRow(screen, LineContent(line));
  if (screen.CursorRow() < 22) screen.LineEnd();
}

}  // namespace

std::string CaptureContent(int blanksBefore, std::string_view text) {
  std::string content = std::string(static_cast<size_t>(blanksBefore), ' ') + std::string(text);
  content.resize(kCaptureWidth, ' ');
  return content;
}

void WriteFramedRow(Screen& screen, std::string_view content) {
  screen.Write(CentreText(Framed(content)));
}

void DrawCaptureWindow(Screen& screen) {
  screen.SetWindow(14, 24);
  screen.ClearWindow();
  screen.WriteLine(CentreText(TopBorder(kCaptureWidth)));
  screen.WriteLine(CentreText(Framed(CaptureContent(12, "POLLING FOR DATA"))));
  screen.WriteLine(CentreText(Separator(kCaptureWidth)));
  for (int row = 17; row <= 23; ++row) {
    screen.WriteLine(CentreText(EmptyRow(kCaptureWidth)));
  }
  // The bottom border has no line end, or the window would scroll.
  screen.Write(CentreText(BottomBorder(kCaptureWidth)));
  screen.SetWindow(17, 23);
}

void PrintCapture(Program& program) {
  Console& console = program.console;
  ScalePort& port = program.port;
  Screen& screen = program.screen();
  bool lineShown = false;
  // Set after each line: the CR that ended it has been taken, and an LF that
  // comes next belongs to that line end. It is taken whenever it arrives, and
  // any other byte stays queued as the first of the next line, so a line
  // ended by CR alone loses nothing. The wait for it is the wait between lines,
  // and the silence after a line counts from its LF once that has come.
  bool lfDue = false;
  // The printout is over once more than 1.0 s has passed without a byte:
  // the last wait ends at the first instant past it.
  const auto silenceEnd = [&console] {
    return std::nextafter(console.Now() + kSilenceTimeout, kForever);
  };

  // Esc ends the capture with "READ ABORTED" as the next line; any other
  // key is thrown away.
  const auto aborted = [&screen](const std::string& key) {
    if (key != keys::kEsc) return false;
    WriteFramedRow(screen, CaptureContent(14, "READ ABORTED"));
    return true;
  };

  DrawCaptureWindow(screen);
  for (;;) {
    double deadline = silenceEnd();
    for (;;) {
      if (aborted(console.ReadKey())) return;
      if (console.Now() >= deadline) {
        if (!lineShown) WriteFramedRow(screen, CaptureContent(13, "NO SCALE COMM"));
        return;
      }
      if (port.Count() > 0) {
        if (!lfDue) break;
        lfDue = false;
        if (port.Queued().front() != kPrintoutLf) break;
        port.Read(1);
        deadline = silenceEnd();
        continue;
      }
      console.Wait(deadline);
    }

    if (!lineShown && port.Read(1) != std::string(1, kPrintoutStart)) {
      WriteFramedRow(screen, CaptureContent(4, "No Start of Text (STX) Character"));
      return;
    }
    // Bounded: a line that stops for 1.0 s, runs on without a CR, or is still
    // not over after kPrintLineTime comes back incomplete. What arrived is
    // shown and the printout counts as complete (an STX followed by silence
    // leaves the rows empty).
    const LineRead line = port.ReadLine(ScalePort::kMaxLineLength, console.Now() + kPrintLineTime);
    if (!line.complete) {
      if (!line.text.empty()) ShowLine(screen, line.text);
      // The line stopped, after a second of silence as the wait between
      // lines would have, or at its bound: the keys typed meanwhile are
      // handled as that wait handles them, so none reaches the menu.
      for (std::string key = console.ReadKey(); !key.empty(); key = console.ReadKey()) {
        if (aborted(key)) return;
      }
      return;
    }
    ShowLine(screen, line.text);
    lineShown = true;
    lfDue = true;
  }
}

}  // namespace sd
