// HostPrintMonitor: shows the 3197's reply to a print request raw, one byte a
// cell, in the 40 by 7 grid of the capture window (rows 17 to 23, columns 21
// to 60), control bytes included; after 280 bytes the grid scrolls a row at a
// time. It ends with "NO SCALE COMM" when nothing comes for 1.0 s, at the
// first pause in the reply, or, once the grid has scrolled, on an Esc typed
// at any moment since the request.
#pragma once

#include "program/program_state.h"

namespace sd {

// The request has gone out on a freshly opened channel. Returns with the
// window and the grid on the screen.
void HostPrintMonitor(Program& program);

}  // namespace sd
