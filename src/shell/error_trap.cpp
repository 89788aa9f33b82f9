#include "shell/error_trap.h"

#include <array>
#include <string>

#include "console/box_drawing.h"
#include "console/centre_text.h"
#include "port/device_fault.h"

namespace sd {

namespace {

struct TrapMessage {
  int code;
  const char* text;
};

// Tested in this order; at most one matches.
constexpr std::array<TrapMessage, 5> kMessages = {{
    {kBufferOverflow, nullptr},
    {kDeviceFault, "DEVICE FAULT;"},
    {kDeviceIoError, "CHECK SCALE, DEVICE I/O OR BAUD RATE ERROR"},
    {kDeviceUnavailable, "CAN'T OPEN COM PORT"},
    {kDeviceTimeout, "DEVICE TIMEOUT"},
}};

void WriteOverflowFrame(Screen& screen) {
  screen.WriteLine(CentreText(TopBorder(36)));
  screen.WriteLine(CentreText(Framed(" COMMUNICATION BUFFER OVERFLOW ERROR")));
  screen.WriteLine(CentreText(BottomBorder(36)));
}

}  // namespace

void ErrorTrap(Program& program, int code) {
  constexpr double kPause = 2.0;
  program.port.Close();
  Screen& screen = program.screen();
  screen.ResetWindow();
  screen.ClearScreen();
  screen.Move(13, 1);
  for (const TrapMessage& message : kMessages) {
    if (message.code != code) continue;
    if (message.text == nullptr) {
      WriteOverflowFrame(screen);
    } else {
      screen.Write(message.text);
    }
  }
  screen.ResetWindow();
  // No key ends the pause. Each key is dropped as it arrives: left unread it
  // would wake the wait at once for the rest of the pause.
  Console& console = program.console;
  const double end = console.Now() + kPause;
  for (;;) {
    console.DropKeys();
    if (console.Now() >= end) break;
    console.Wait(end);
  }
}

}  // namespace sd
