/*
 * Both writers pass the text through CentreText and differ only in whether a line end follows.
 */
#include "modes/host/host_text.h"

#include "console/centre_text.h"

namespace sd::host {

void WriteCentred(Screen& screen, std::string_view text) {
  screen.Write(CentreText(text));
}

void WriteCentredLine(Screen& screen, std::string_view text) {
  screen.WriteLine(CentreText(text));
}

}  // namespace sd::host
