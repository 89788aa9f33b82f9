// The line settings and the host address as a command line gives them:
// "SPEED,PARITY,BITS,STOP" (19200,N,8,1) and one digit 2 to 9. Both
// programs' option parsers take them through here, so a value is refused
// with the same one line wherever it is typed.
#pragma once

#include <string>
#include <string_view>

#include "port/port_settings.h"

namespace sd {

// `text` with its control characters shown as "?", so that a refusal that
// quotes it stays one line and sends the terminal nothing but text.
std::string ShownArgument(std::string_view text);

// Sets the speed, parity, data and stop bits of `settings` from `value`;
// false with a one-line `error` ("--line VALUE: ...") when it is refused.
bool ParseLineText(const std::string& value, PortSettings& settings, std::string& error);

// Sets the host address of `settings`; false with `error` unless it is 2 to 9.
bool ParseAddressText(const std::string& value, PortSettings& settings, std::string& error);

}  // namespace sd
