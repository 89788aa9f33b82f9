// The open string and the status line, both built from the settings (the
// setup mode draws the status line on row 25).
#pragma once

#include <string>

#include "console/screen.h"
#include "port/port_settings.h"

namespace sd {

// comPort + baudRate + "," + parity + "," + dataBits + "," + stopBits + ",CS,DS,CD"
std::string BuildOpenSpec(const PortSettings& settings);
// OpenSpec + "   Host Port Address:" + hostAddress + " " + LineEndLabel
std::string BuildStatusLine(const std::string& openSpec, const PortSettings& settings);

}  // namespace sd
