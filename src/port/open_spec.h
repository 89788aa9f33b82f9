// The channel's open string: "COM1:9600,E,7,1,CS,DS,CD" and its options.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "port/serial_device.h"

namespace sd {

struct OpenOptions {
  int comPort = 1;
  LineSettings line;
  // Handshake time-outs in milliseconds; 0 means the line is not examined.
  int ctsTimeoutMs = 0;
  int dsrTimeoutMs = 0;
  int cdTimeoutMs = 0;
  bool insertLf = false;  // "LF": every CR written is followed by an LF
  bool operator==(const OpenOptions&) const = default;
};

// Port, baud rate, parity, data bits, stop bits, then CS, DS and CD (each with
// an optional number of milliseconds) and LF; a key may repeat and the last
// one wins. Returns nothing for a string the channel refuses (code 64),
// including 8 data bits with parity E or O.
std::optional<OpenOptions> ParseOpenString(std::string_view text);

}  // namespace sd
