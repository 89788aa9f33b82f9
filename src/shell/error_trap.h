// ErrorTrap: the one place failures end. It closes the channel, clears the
// whole screen, shows the message of a known code from row 13, pauses 2.0 s
// (no key shortens it; keys typed meanwhile are dropped) and hands back to
// the restart, which begins again from the defaults.
#pragma once

#include "program/program_state.h"

namespace sd {

void ErrorTrap(Program& program, int code);

}  // namespace sd
