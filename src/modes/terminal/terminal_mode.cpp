#include "modes/modes.h"

namespace sd {

// Not built yet: the main menu item returns straight to the main menu.
void TerminalMode(Program& /*program*/) {}

}  // namespace sd
