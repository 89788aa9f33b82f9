#include "modes/typed_key.h"

#include "console/keys.h"

namespace sd {

void SendTypedKey(Program& program, const std::string& key) {
  program.port.Write(key);
  if (program.state.settings.LineEndMode == 1 && key == keys::kEnter) program.port.Write("\n");
}

}  // namespace sd
