/*
 * Turns the line settings and the host address typed on a command line into the texts of
 * PortSettings, or refuses them with a reason. Both parsers finish their checks before they
 * assign, so a refused value leaves the settings as they were.
 */
#include "port/line_text.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "port/open_spec.h"

namespace sd {

bool ParseLineText(const std::string& value, PortSettings& settings, std::string& why) {
  std::array<std::string, 4> field;
  size_t n = 0;
  // n ends as the number of commas: 19200,N,8,1 gives 3. Fields past the fourth are counted but
  // not stored, so the test below refuses them.
  for (size_t begin = 0;; ++n) {
    const size_t comma = value.find(',', begin);
    if (n < field.size()) field[n] = value.substr(begin, comma - begin);
    if (comma == std::string::npos) break;
    begin = comma + 1;
  }
  if (n + 1 != field.size()) {
    why = "give SPEED,PARITY,BITS,STOP, for example 19200,N,8,1";
    return false;
  }
  std::string& speed = field[0];
  std::string& parity = field[1];
  if (parity.size() == 1) parity[0] = static_cast<char>(std::toupper(parity[0]));
  const bool digits =
      !speed.empty() && speed.size() <= 6 &&
      std::all_of(speed.begin(), speed.end(), [](char c) { return c >= '0' && c <= '9'; });
  const int baud = digits ? std::stoi(speed) : 0;
  // ParseOpenString holds the list of speeds, and the fixed N,8,1 leaves only the speed to fail.
  // It also takes 75, 110 and 150, which the lower bound keeps out, and would read 09600 as 9600.
  if (!digits || speed[0] == '0' || baud < 300 || baud > 115200 ||
      !ParseOpenString("COM1:" + speed + ",N,8,1")) {
    why = "the speed is one of 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200";
    return false;
  }
  if (parity != "N" && parity != "E" && parity != "O") {
    why = "the parity is N, E or O";
    return false;
  }
  if (field[2] != "7" && field[2] != "8") {
    why = "the data bits are 7 or 8";
    return false;
  }
  if (field[3] != "1" && field[3] != "2") {
    why = "the stop bits are 1 or 2";
    return false;
  }
  if (field[2] == "8" && parity != "N") {
    why = "8 data bits go with parity N only";
    return false;
  }
  settings.baudRate = speed;
  settings.parity = parity;
  settings.dataBits = field[2];
  settings.stopBits = field[3];
  return true;
}

bool ParseAddressText(const std::string& value, PortSettings& settings, std::string& why) {
  if (value.size() != 1 || value[0] < '2' || value[0] > '9') {
    why = "the host port address is 2 to 9";
    return false;
  }
  settings.hostAddress = value;
  return true;
}

}  // namespace sd
