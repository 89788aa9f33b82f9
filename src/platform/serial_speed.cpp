/*
 * Converts between integer baud rates and termios speed constants, both ways from one table, so
 * the two lookups cannot disagree; a value with no entry comes back as nullopt.
 */
#include "platform/serial_speed.h"

#include <array>

namespace sd::platform {

namespace {

struct Speed {
  int baud;
  speed_t speed;
};

// A rate is accepted only if it is listed: 9600 gives B9600, 14400 gives nullopt.
constexpr std::array<Speed, 13> kSpeeds = {{
    {75, B75},
    {110, B110},
    {150, B150},
    {300, B300},
    {600, B600},
    {1200, B1200},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
}};

}  // namespace

std::optional<speed_t> SpeedForBaud(int baud) {
  for (const Speed& s : kSpeeds) {
    if (s.baud == baud) return s.speed;
  }
  return std::nullopt;
}

std::optional<int> BaudForSpeed(speed_t speed) {
  for (const Speed& s : kSpeeds) {
    if (s.speed == speed) return s.baud;
  }
  return std::nullopt;
}

}  // namespace sd::platform
