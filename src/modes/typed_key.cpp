/*
 * Passes typed keys to the port through SendTypedKey until LeaveOrSendKey meets Esc; its true
 * result tells the caller that the port is already closed.
 */
#include "modes/typed_key.h"

#include "console/keys.h"

namespace sd {

void SendTypedKey(Program& program, const std::string& key) {
  program.port.Write(key);
  if (program.state.settings.LineEndMode == 1 && key == keys::kEnter) program.port.Write("\n");
}

bool LeaveOrSendKey(Program& program, const std::string& key) {
  if (key != keys::kEsc) {
    SendTypedKey(program, key);
    return false;
  }
  program.screen().SetWindow(2, 24);
  program.screen().ClearWindow();
  program.port.Close();
  return true;
}

}  // namespace sd
