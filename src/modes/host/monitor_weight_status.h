// MonitorWeightStatus: polls the 3160 until Esc. Each cycle reads the
// displayed weight ("UB") into a frame on rows 16 to 18 with an activity mark
// on row 19 that moves on with every weight received, then reads and
// describes the status bytes on rows 20 to 24. The keyboard is read once, at
// the start of each cycle; Esc there clears rows 16 to 24 and returns.
#pragma once

#include "program/program_state.h"

namespace sd {

void MonitorWeightStatus(Program& program);

}  // namespace sd
