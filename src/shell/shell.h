// The program's spine: start-up from the defaults, the main menu loop with
// its remembered selection, the exit confirmation, and the restart after the
// error trap.
#pragma once

#include <functional>

#include "port/device_fault.h"
#include "port/serial_device.h"
#include "port/traffic_log.h"
#include "program/program_state.h"

namespace sd {

// Clears the screen and paints the title on row 1 and the status line on row
// 25; leaves the text window at rows 2 to 24.
void StartUp(Program& program);

// Runs the main menu until "Yes" in the exit confirmation.
void MainLoop(Program& program);

// Start-up, main loop and restarts until the user ends the program; returns
// the exit status (0). Terminated (a signal) passes through with the channel closed.
// Every start and every restart begins from `start`.
// `trapped`, when set, hears every failure the error trap handles: a
// DeviceFault as raised, any other failure as code 0 with its text.
int RunProgram(Console& console, SerialOpener& opener, InstrumentSwitch* instruments,
               TrafficLog* log, const PortSettings& start,
               const std::function<void(const DeviceFault&)>& trapped = {});

}  // namespace sd
