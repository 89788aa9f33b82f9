// ReadWeights: asks the 3160 for its gross, tare and net weight, one request
// each, and shows the three values as they came in a framed table on rows 16
// to 20. A time-out in any of the three leaves only the time-out message.
#pragma once

#include "program/program_state.h"

namespace sd {

void ReadWeights(Program& program);

}  // namespace sd
