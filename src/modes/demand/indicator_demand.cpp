// IndicatorDemand: the indicator's one-byte demand commands. Each pass of the
// menu reopens the channel with the current settings, so bytes left from an
// earlier command are dropped; only the print request reads anything back.
#include <array>
#include <string_view>

#include "console/menu_select.h"
#include "modes/demand/print_capture.h"
#include "modes/modes.h"
#include "protocol/demand_commands.h"

namespace sd {

namespace {

constexpr int kRequestPrint = 3;

// The byte each item sends.
constexpr std::array<std::string_view, 5> kCommands = {"", kIndicatorClearTare, kIndicatorAutoTare,
                                                       kIndicatorPrint, kIndicatorZero};

}  // namespace

void IndicatorDemand(Program& program) {
  ProgramState& s = program.state;
  ScalePort& port = program.port;
  Screen& screen = program.screen();
  for (;;) {
    RecallSelection(s.indicatorSelection, s.lastIndicatorSelection);
    port.Close();
    port.Open(s.OpenSpec);
    // Drawn over what is there: the main menu shows beside it.
    screen.SetWindow(3, 24);
    MenuSelect(program.console, s.IndicatorMenu, 4, s.indicatorSelection, 3, 18);
    const int item = s.indicatorSelection;
    if (item == 0) {
      screen.ClearWindow();
      return;
    }
    if (item < 1 || item >= static_cast<int>(kCommands.size())) continue;
    if (item == kRequestPrint) {
      // Nothing older than the request may reach the capture.
      port.Close();
      port.Open(s.OpenSpec);
      port.Write(kCommands[kRequestPrint]);
      PrintCapture(program);
    } else {
      port.Write(kCommands[static_cast<size_t>(item)]);
    }
  }
}

}  // namespace sd
