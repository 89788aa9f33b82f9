#include <array>

#include "console/menu_select.h"
#include "modes/host/host_exchange.h"
#include "modes/host/monitor_weight_status.h"
#include "modes/host/read_status_bytes.h"
#include "modes/host/read_weights.h"
#include "modes/host/send_chain_tare.h"
#include "modes/host/send_control_bytes.h"
#include "modes/host/setpoints.h"
#include "modes/modes.h"

namespace sd {

namespace {

// By host menu item.
constexpr std::array<void (*)(Program&), 7> kActions = {
    ReadWeights,      SendChainTare, SendControlBytes,    ReadStatusBytes,
    ReadAllSetpoints, SendSetpoint,  MonitorWeightStatus,
};

}  // namespace

void HostDemo(Program& program) {
  ProgramState& s = program.state;
  Screen& screen = program.screen();
  for (;;) {
    RecallSelection(s.hostSelection, s.lastHostSelection);
    // Drawn over the main menu; the last action's result stays below it.
    screen.SetWindow(3, 24);
    MenuSelect(program.console, s.HostMenu, static_cast<int>(kActions.size()), s.hostSelection, 3,
               22);
    // Every choice, Esc included, starts on a fresh, empty channel, so that a
    // setting changed in the setup mode counts and old bytes are gone.
    program.port.Close();
    program.port.Open(s.OpenSpec);
    DropWaitingBytes(program.port);
    screen.SetWindow(16, 24);
    screen.ClearWindow();
    if (s.hostSelection == 0) {
      screen.SetWindow(3, 24);
      screen.ClearWindow();
      return;
    }
    kActions[static_cast<std::size_t>(s.hostSelection - 1)](program);
  }
}

}  // namespace sd
