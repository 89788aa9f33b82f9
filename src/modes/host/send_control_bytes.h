// SendControlBytes: the control menu beside the host menu. Each choice sends
// the 3160 one "DK" command with its two control bytes; nothing is read back
// and nothing is shown. The menu comes back until Esc, which clears rows 13
// to 24.
#pragma once

#include "program/program_state.h"

namespace sd {

void SendControlBytes(Program& program);

}  // namespace sd
