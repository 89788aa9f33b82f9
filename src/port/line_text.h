// The line settings and the host address as a command line gives them:
// "SPEED,PARITY,BITS,STOP" (19200,N,8,1) and one digit 2 to 9. The screen
// program's options and the read command's take them through here, so a
// value is refused for the same reason wherever it is typed.
#pragma once

#include <string>
#include <string_view>

#include "port/port_settings.h"

namespace sd {

// Sets the speed, parity, data and stop bits of `settings` from `value`;
// false with `why` ("the parity is N, E or O") when it is refused.
bool ParseLineText(const std::string& value, PortSettings& settings, std::string& why);

// Sets the host address of `settings`; false with `why` unless it is 2 to 9.
bool ParseAddressText(const std::string& value, PortSettings& settings, std::string& why);

}  // namespace sd
