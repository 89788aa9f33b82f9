// PacedLine: the instrument's transmitter. Bytes handed to it go on the line
// one character time apart at the baud rate the program set, as a real UART
// sends them, because a pseudo-terminal or the bench would carry them at once.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "sim/instrument.h"

namespace sd::sim {

class PacedLine {
 public:
  void SetLine(int baud, int bitsPerCharacter);
  // Queues `bytes` to start no earlier than `now`.
  void Send(double now, std::string_view bytes);
  // The bytes whose last bit has gone out by `now`.
  std::string Take(double now);
  // When the next byte is complete; kNever when nothing is queued.
  double Next() const;
  bool Idle() const { return queue_.empty(); }
  double CharacterTime() const { return charTime_; }
  void Clear() { queue_.clear(); }

 private:
  struct Byte {
    double done;
    char value;
  };
  std::deque<Byte> queue_;
  double charTime_ = 10.0 / 9600;
  double lineFree_ = 0.0;
};

}  // namespace sd::sim
