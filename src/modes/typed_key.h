// What the terminal mode and the remote display do with a key the user types:
// Esc leaves the mode (rows 2 to 24 cleared, the channel closed) and is never
// sent; any other key goes to the instrument exactly as read, one byte or two
// for an extended key, with an LF after a lone Enter while the line end is CR LF.
#pragma once

#include <string>

#include "program/program_state.h"

namespace sd {

void SendTypedKey(Program& program, const std::string& key);

// Esc: leaves as above and returns true. Any other key: sends it, false.
bool LeaveOrSendKey(Program& program, const std::string& key);

}  // namespace sd
