/*
 * Fills the SysCalls table with the operating system's functions and builds the retrying helpers
 * on top of it. The helpers reach the system only through the table they are passed, so replacing
 * one pointer changes what they see. WriteAll leans on PollOnce when a descriptor is full.
 */
#include "platform/sys_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/monotonic_clock.h"

namespace sd::platform {

namespace {

// open is variadic, so it needs a wrapper to match the table's two-argument pointer.
int RealOpen(const char* path, int flags) {
  return ::open(path, flags);
}

int RealPoll(pollfd* fds, nfds_t count, const timespec* timeout) {
  return ::ppoll(fds, count, timeout, nullptr);
}

int RealWindowSize(int fd, winsize* size) {
  return ::ioctl(fd, TIOCGWINSZ, size);
}

// Filled by position: the order must follow the fields of SysCalls.
constexpr SysCalls kReal = {
    RealOpen,    ::close,     ::read,         ::write,          RealPoll,
    ::tcgetattr, ::tcsetattr, RealWindowSize, MonotonicSeconds, ::pthread_sigmask,
};

}  // namespace

const SysCalls& RealSysCalls() {
  return kReal;
}

int OpenRetry(const SysCalls& sys, const char* path, int flags) {
  for (;;) {
    const int fd = sys.open(path, flags);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

ssize_t ReadSome(const SysCalls& sys, int fd, void* buffer, std::size_t count) {
  for (;;) {
    const ssize_t n = sys.read(fd, buffer, count);
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool WriteAll(const SysCalls& sys, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = sys.write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // An interrupted wait returns 0, which simply leads to another write attempt.
      pollfd room = {fd, POLLOUT, 0};
      if (PollOnce(sys, &room, 1, -1) < 0) return false;
    } else if (n == 0 || errno != EINTR) {
      if (n == 0) errno = EIO;
      return false;
    }
  }
  return true;
}

// 2500000 microseconds become 2 s and 500000000 ns; a negative time-out passes nullptr and waits
// without limit.
int PollOnce(const SysCalls& sys, pollfd* fds, nfds_t count, long long timeoutMicros) {
  timespec timeout{};
  timeout.tv_sec = static_cast<time_t>(timeoutMicros / 1000000);
  timeout.tv_nsec = static_cast<long>(timeoutMicros % 1000000) * 1000;
  const int n = sys.poll(fds, count, timeoutMicros < 0 ? nullptr : &timeout);
  if (n < 0 && errno == EINTR) {
    // A failed poll may leave old revents behind, and a caller told 0 must not find any set.
    for (nfds_t i = 0; i < count; ++i) fds[i].revents = 0;
    return 0;
  }
  return n;
}

bool SetAttributes(const SysCalls& sys, int fd, int when, const termios& settings) {
  for (;;) {
    if (sys.tcsetattr(fd, when, &settings) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace sd::platform
