// SendChainTare: reads the 3160's current tare, explains how a value is typed
// without its decimal point, takes up to eight digits, downloads them as a
// chain tare, reads the tare back after the pause and shows both values.
// Works on rows 14 to 24; Esc in the entry field sends nothing.
#pragma once

#include "program/program_state.h"

namespace sd {

void SendChainTare(Program& program);

}  // namespace sd
