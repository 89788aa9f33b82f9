#include "modes/demand/host_print_monitor.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "modes/demand/print_capture.h"
#include "protocol/instrument_line.h"

namespace sd {

namespace {

constexpr int kTopRow = 17;
constexpr int kLeftColumn = 21;
constexpr int kLastRowIndex = 6;

// The reply is over once the line has been quiet for this many characters:
// a queue found empty between two bytes of one reply is no pause.
constexpr double kQuietCharacters = 10.0;
// Never shorter than this: a UART's receive FIFO and a USB adapter hand
// their bytes over in bursts, up to about 16 ms apart while a reply flows.
constexpr double kMinQuiet = 0.020;

}  // namespace

void HostPrintMonitor(Program& program) {
  Console& console = program.console;
  ScalePort& port = program.port;
  Screen& screen = program.screen();

  DrawCaptureWindow(screen);
  int r = 0;
  int c = 0;

  // The first byte: the keyboard is not read, so keys typed meanwhile wait
  // for the menu.
  const double deadline = std::nextafter(console.Now() + kSilenceTimeout, kForever);
  for (;;) {
    if (console.Now() >= deadline) {
      WriteFramedRow(screen, CaptureContent(13, "NO SCALE COMM"));
      return;
    }
    if (port.Count() > 0) break;
    console.Wait(deadline);
  }

  const double quiet = std::max(kQuietCharacters * port.Line().CharacterTime(), kMinQuiet);
  double quietUntil = 0.0;
  // A reply that has filled the grid may be a stream that never pauses.
  bool scrolled = false;
  for (;;) {
    // One pass copies what was waiting when it began and no more, so that a
    // stream, however fast, lets the keyboard and the wait come round.
    const std::size_t waiting = port.Count();
    for (std::size_t k = 0; k < waiting; ++k) {
      const std::string byte = port.Read(1);
      // Every byte takes one cell as it came; the screen interprets none.
      screen.Move(kTopRow + r, kLeftColumn + c);
      screen.Write(byte);
      if (++c >= kCaptureWidth) {
        c = 0;
        ++r;
      }
      if (r > kLastRowIndex) {
        // The cursor stands after column 60 of row 23, so the row goes on a
        // line of its own: the grid scrolls and row 23 is empty again.
        WriteFramedRow(screen, std::string(kCaptureWidth, ' '));
        r = kLastRowIndex;
        if (!scrolled) {
          // Keys typed until now, while the reply was awaited among them,
          // wait for the menu: this wait hands them to the console's
          // typeahead, which the copy does not take from.
          console.Wait(console.Now());
          scrolled = true;
        }
      }
      quietUntil = console.Now() + quiet;
    }
    // A line that never pauses (continuous output) would hold the grid for
    // ever. Once the grid has scrolled, an Esc ends it: one typed before,
    // kept for the menu, which it then leaves; or one typed since, taken
    // here with the other keys typed since, as in the print capture.
    if (scrolled && console.EscTyped(Console::EscScope::kHeldOrSince)) return;
    if (waiting == 0 && console.Now() >= quietUntil) return;
    console.WaitInStream(port.PassDeadline(quietUntil));
  }
}

}  // namespace sd
