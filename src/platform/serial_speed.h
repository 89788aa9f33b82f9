// The baud rates the channel offers and the termios speeds that carry them.
#pragma once

#include <termios.h>

#include <optional>

namespace sd::platform {

std::optional<speed_t> SpeedForBaud(int baud);
std::optional<int> BaudForSpeed(speed_t speed);

}  // namespace sd::platform
