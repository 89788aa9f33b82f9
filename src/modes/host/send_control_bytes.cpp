/*
 * Loops over the control menu and writes one command per choice, without waiting for an answer.
 */
#include "modes/host/send_control_bytes.h"

#include "console/menu_select.h"
#include "modes/host/host_exchange.h"

namespace sd {

void SendControlBytes(Program& program) {
  ProgramState& s = program.state;
  Screen& screen = program.screen();
  for (;;) {
    screen.SetWindow(13, 24);
    RecallSelection(s.controlSelection, s.lastControlSelection);
    MenuSelect(program.console, s.ControlMenu, kHostControlCount, s.controlSelection, 13, 41);
    // Zero has to leave before the subtraction below, which maps choice 1 to command 0.
    if (s.controlSelection == 0) {
      screen.ClearWindow();
      return;
    }
    // The menu lists the commands in HostControl's order.
    SendHostRequest(program, HostControlRequest(static_cast<HostControl>(s.controlSelection - 1)));
  }
}

}  // namespace sd
