#include "modes/host/send_control_bytes.h"

#include <array>
#include <string>

#include "console/menu_select.h"
#include "modes/host/host_exchange.h"

namespace sd {

namespace {

struct ControlBytes {
  char first;
  char second;
};

// By control menu item. The first byte always carries bit 6; the command is
// the one further bit set in it, or, for the accumulators, a second byte of
// 127 instead of 126.
constexpr std::array<ControlBytes, 7> kControlBytes = {{
    {64 + 16, 126},  // autotare
    {64 + 8, 126},   // clear tare
    {64, 127},       // clear accumulators
    {64 + 1, 126},   // print
    {64 + 4, 126},   // kilograms
    {64 + 2, 126},   // pounds
    {64 + 32, 126},  // zero
}};

}  // namespace

void SendControlBytes(Program& program) {
  ProgramState& s = program.state;
  Screen& screen = program.screen();
  for (;;) {
    screen.SetWindow(13, 24);
    if (s.controlSelection == 0) s.controlSelection = s.lastControlSelection;
    s.lastControlSelection = s.controlSelection;
    MenuSelect(program.console, s.ControlMenu, static_cast<int>(kControlBytes.size()),
               s.controlSelection, 13, 41);
    if (s.controlSelection == 0) {
      screen.ClearWindow();
      return;
    }
    const ControlBytes& bytes = kControlBytes[static_cast<std::size_t>(s.controlSelection - 1)];
    SendHostRequest(program, std::string{'D', 'K', bytes.first, bytes.second});
  }
}

}  // namespace sd
