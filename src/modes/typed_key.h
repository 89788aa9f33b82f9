// What the terminal mode and the remote display do with a key the user types:
// it goes to the instrument exactly as read, one byte or two for an extended
// key, with an LF after a lone Enter while the line end is CR LF.
#pragma once

#include <string>

#include "shell/program_state.h"

namespace sd {

void SendTypedKey(Program& program, const std::string& key);

}  // namespace sd
