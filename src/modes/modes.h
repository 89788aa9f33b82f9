// The six modes of the main menu. Each takes the program context, runs its
// own loop and returns when the user leaves it with Esc.
#pragma once

#include "program/program_state.h"

namespace sd {

void TerminalMode(Program& program);        // modes/terminal/
void RemoteDisplay(Program& program);       // modes/continuous/
void IndicatorDemand(Program& program);     // modes/demand/
void PartsCounterDemand(Program& program);  // modes/demand/
void HostDemo(Program& program);            // modes/host/
// SetupMode is in modes/setup/setup_mode.h.

}  // namespace sd
