// The machine beneath the console: a monotonic clock, a keyboard read without
// waiting, the display, and the one blocking wait that every idle loop calls.
// The terminal (platform/) and the virtual-time bench (tests/bench/) implement it.
#pragma once

#include <limits>
#include <string>

namespace sd {

class Screen;

inline constexpr double kForever = std::numeric_limits<double>::infinity();

// Thrown out of the wait when SIGTERM, SIGHUP or SIGINT arrives: the program
// ends, giving the terminal back as it was.
struct Terminated {
  int signal;
};

class Io {
 public:
  virtual ~Io() = default;
  // Seconds on a monotonic clock.
  virtual double Now() = 0;
  // "" when no key is waiting.
  virtual std::string ReadKey() = 0;
  // Blocks until `deadline` (on Now()'s clock, may be kForever), or earlier
  // when a key, a byte on `serialFd` (-1: none) or a signal arrives.
  virtual void Wait(double deadline, int serialFd) = 0;
  // As Wait, but bytes on `serialFd` do not end it before `lineFrom`, and it
  // ends at `lineFrom` at the latest, so that the caller reads the line then.
  // Without a line to hold back, the wait up to `lineFrom` polls no line.
  virtual void WaitHoldingLine(double deadline, int serialFd, double lineFrom) {
    (void)serialFd;
    Wait(deadline < lineFrom ? deadline : lineFrom, -1);
  }
  // Brings the display up to date with `screen`.
  virtual void Show(const Screen& screen) = 0;
};

// What the wait keeps fed in the background: the serial channel's receive queue.
class Receiver {
 public:
  virtual ~Receiver() = default;
  virtual int PollFd() const = 0;  // -1 when there is nothing to poll
  virtual void Receive() = 0;      // moves waiting bytes into the queue, never blocks
  // When Receive wants to be called even if nothing arrives: the wait ends
  // then at the latest.
  virtual double Due() const { return kForever; }
};

}  // namespace sd
