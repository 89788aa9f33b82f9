// The serial devices of this machine, for --list-ports: the names under
// serial/by-id resolved to their devices, then the ttyS ports that have a
// UART behind them, the USB adapters (ttyUSB) and the USB modems (ttyACM).
#pragma once

#include <string>
#include <vector>

namespace sd::platform {

// `devRoot` and `sysRoot` are "/dev" and "/sys" on a real machine. Nothing is
// opened: a ttyS port counts when its UART type in sysfs is not 0.
std::vector<std::string> ListSerialPorts(const std::string& devRoot = "/dev",
                                         const std::string& sysRoot = "/sys");

}  // namespace sd::platform
