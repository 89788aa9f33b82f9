// Instrument: a simulated instrument on the far end of the line. It speaks
// only bytes and time: the program's bytes arrive through Receive, and what
// it puts on the line, paced at the line's baud rate, comes out of Transmit.
// Models are deterministic for a given seed, so a run can be replayed.
#pragma once

#include <limits>
#include <string>
#include <string_view>

namespace sd::sim {

inline constexpr double kNever = std::numeric_limits<double>::infinity();

class Instrument {
 public:
  virtual ~Instrument() = default;
  // The program's bytes reach the instrument at `now` (seconds).
  virtual void Receive(double now, std::string_view bytes) = 0;
  // Every byte the instrument has put on the line by `now`, in order.
  virtual std::string Transmit(double now) = 0;
  // The earliest time at or after `now` at which Transmit gives a byte;
  // kNever when nothing is due until the program sends something.
  virtual double NextTransmit(double now) = 0;
  // The line's speed as the program set it: characters go out no faster
  // than one every `bitsPerCharacter` / `baud` seconds.
  virtual void SetLine(int baud, int bitsPerCharacter) = 0;
};

}  // namespace sd::sim
