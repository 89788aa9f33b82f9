// The 3160's four setpoints. ReadAllSetpoints reads the four values in turn
// and shows them in a framed table on rows 16 to 23 (nothing but the time-out
// message when any read times out). SendSetpoint runs the setpoint menu: per
// choice it shows the current value, takes up to seven digits, downloads
// them, reads the value back after the pause and shows both, until Esc.
// Setpoint n is addressed by the letter with code 75 + n ("L" to "O").
#pragma once

#include "program/program_state.h"

namespace sd {

void ReadAllSetpoints(Program& program);
void SendSetpoint(Program& program);

}  // namespace sd
