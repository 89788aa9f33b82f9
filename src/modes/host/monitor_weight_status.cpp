#include "modes/host/monitor_weight_status.h"

#include <string>

#include "console/keys.h"
#include "modes/host/host_exchange.h"
#include "modes/host/host_text.h"
#include "modes/host/read_status_bytes.h"

namespace sd {

namespace {

constexpr int kFrameInner = 30;
// The mark cycles through the three shades light, medium, dark.
constexpr int kFirstShade = 176;
constexpr int kLastShade = 178;

}  // namespace

void MonitorWeightStatus(Program& program) {
  ProgramState& s = program.state;
  Screen& screen = program.screen();
  int activityCode = kFirstShade - 1;
  screen.SetWindow(16, 24);
  screen.ClearWindow();
  for (;;) {
    // Any other key is thrown away, one a cycle.
    if (program.console.ReadKey() == keys::kEsc) {
      screen.ClearWindow();
      return;
    }
    // Each request's answer may come late, in the wait of the other: taken
    // there as no response, and after a time-out the late-answer pause drops it.
    SendHostRequest(program, kReadDisplayedWeight);
    AwaitHostResponse(program, kReadStatus);
    screen.Move(16, 1);
    if (s.responseReceived == 1) {
      if (++activityCode > kLastShade) activityCode = kFirstShade;
      host::WriteCentredLine(screen, host::TopBorder(kFrameInner));
      host::WriteCentredLine(
          screen, host::Framed("  Displayed Weight: " +
                               ResponseField(s.ResponseLine, kWeightFieldLength) + "  "));
      host::WriteCentredLine(screen, host::BottomBorder(kFrameInner));
      host::WriteCentredLine(screen, std::string(1, static_cast<char>(activityCode)));
    }
    // Both pauses count from the start of the wait just before them, so
    // after a time-out they have passed already: the late-answer pause
    // stands in for them.
    if (s.responseReceived == 0) PassLateAnswer(program);
    HostPause(program);
    ReadStatusBytes(program, kReadDisplayedWeight);
    if (s.responseReceived == 0) PassLateAnswer(program);
    HostPause(program);
  }
}

}  // namespace sd
