// Helpers for the serial device tests: the far end's own handle on a
// pseudo-terminal's slave, reads with a bound, and a console whose wait
// polls the serial descriptor for real.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "console/io.h"
#include "console/screen.h"
#include "platform/monotonic_clock.h"
#include "port/serial_device.h"

namespace sd::platform::testing {

// A descriptor closed on scope exit.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// Reads from `fd` until `want` bytes came or `bound` seconds passed.
inline std::string ReadFor(int fd, std::size_t want, double bound = 2.0) {
  std::string got;
  const double end = MonotonicSeconds() + bound;
  while (got.size() < want) {
    const double left = end - MonotonicSeconds();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::ceil(left * 1000))) <= 0) break;
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// Reads from a device until `want` bytes came, a fault, or `bound` seconds.
inline int DeviceReadFor(SerialDevice& device, std::string& got, std::size_t want,
                         double bound = 2.0) {
  const double end = MonotonicSeconds() + bound;
  while (got.size() < want) {
    const int code = device.ReadAvailable(got, 4096);
    if (code != 0) return code;
    if (got.size() >= want) break;
    const double left = end - MonotonicSeconds();
    if (left <= 0 || device.PollFd() < 0) break;
    pollfd p{device.PollFd(), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(std::ceil(left * 1000)));
  }
  return 0;
}

// The machine beneath the console with no keyboard and no display: its wait
// blocks in poll on the serial descriptor until the deadline.
class PollIo : public Io {
 public:
  std::function<void()> beforeWait;  // runs at the start of every wait
  std::string typed;                 // the next key ReadKey gives, once

  double Now() override { return MonotonicSeconds(); }
  std::string ReadKey() override { return std::exchange(typed, ""); }
  void Show(const Screen&) override {}
  void Wait(double deadline, int serialFd) override {
    if (beforeWait) beforeWait();
    const double left = deadline - Now();
    const int timeoutMs = left == kForever ? -1 : std::max(0, static_cast<int>(left * 1000) + 1);
    pollfd p{serialFd, POLLIN, 0};
    ::poll(&p, serialFd >= 0 ? 1 : 0, timeoutMs);
  }
};

}  // namespace sd::platform::testing
