// ReceiveBursts: groups the bytes the channel receives, read by read, into
// the bursts a traffic log shows one to a line: bytes that came less than two
// character times apart belong together, and a line holds at most 32 of
// them. The bytes of one read count as having come one character time apart,
// up to the time of the read. A burst is complete once a read, with bytes or
// without, comes two character times after its last byte, once it is full,
// or when the log asks for it (at any other event and at the end). OverAt
// says when the open burst is over if the line stays quiet, for the wait to
// wake then and read nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/io.h"
#include "port/serial_device.h"

namespace sd {

class ReceiveBursts {
 public:
  static constexpr std::size_t kMostPerLine = 32;

  struct Burst {
    double time = 0;  // when its first byte was read
    std::string bytes;
    bool operator==(const Burst&) const = default;
  };

  // The character time of the line now open: start, data, parity and stop bits at its baud rate.
  void SetLine(const LineSettings& line);
  // Takes the bytes of one read at `time` (none: the read found nothing);
  // gives the bursts completed by it.
  std::vector<Burst> Add(double time, std::string_view bytes);
  // When the open burst is over if no byte comes first: two character times
  // after its last byte; kForever when none is open.
  double OverAt() const;
  // The burst still open, if there is one; it is complete from here on.
  std::optional<Burst> Flush();

 private:
  double characterTime_ = 10.0 / 9600;
  Burst open_;
  double last_ = 0;  // when the open burst's last byte was read
};

}  // namespace sd
