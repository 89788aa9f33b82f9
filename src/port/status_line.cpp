/*
 * Joins setting texts into two strings: COM1:, 9600, E, 7, 1 give COM1:9600,E,7,1,CS,DS,CD, which
 * the second then extends.
 */
#include "port/status_line.h"

namespace sd {

std::string BuildOpenSpec(const PortSettings& s) {
  return s.comPort + s.baudRate + "," + s.parity + "," + s.dataBits + "," + s.stopBits +
         ",CS,DS,CD";
}

std::string BuildStatusLine(const std::string& openSpec, const PortSettings& s) {
  return openSpec + "   Host Port Address:" + s.hostAddress + " " + s.LineEndLabel;
}

}  // namespace sd
