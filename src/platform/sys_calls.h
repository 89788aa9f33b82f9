// SysCalls: the one seam through which the platform code makes its system
// calls, so that a test can make one fail with EINTR or EAGAIN, or write
// short. The wrappers below retry interrupted calls and finish partial writes;
// nothing else in platform/ calls the operating system for the terminal.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>
#include <time.h>

#include <cstddef>
#include <string_view>

namespace sd::platform {

struct SysCalls {
  int (*open)(const char* path, int flags);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* buffer, std::size_t count);
  ssize_t (*write)(int fd, const void* buffer, std::size_t count);
  // ppoll(2) without a signal mask: the time-out to the nanosecond, nullptr for none.
  int (*poll)(pollfd* fds, nfds_t count, const timespec* timeout);
  int (*tcgetattr)(int fd, termios* settings);
  int (*tcsetattr)(int fd, int when, const termios* settings);
  int (*windowSize)(int fd, winsize* size);  // ioctl TIOCGWINSZ
  double (*now)();                           // monotonic seconds
  // pthread_sigmask(3): returns its error (errno is left alone).
  int (*signalMask)(int how, const sigset_t* set, sigset_t* previous);
};

// The operating system's own calls.
const SysCalls& RealSysCalls();

// open(2), retried while interrupted; -1 with errno on failure.
int OpenRetry(const SysCalls& sys, const char* path, int flags);
// read(2), retried while interrupted: the count read, 0 at end of file, or -1
// with errno (EAGAIN when nothing is waiting on a non-blocking descriptor).
ssize_t ReadSome(const SysCalls& sys, int fd, void* buffer, std::size_t count);
// Writes all of `bytes`: retried while interrupted, partial writes finished,
// waiting for room when the descriptor is non-blocking and full. False with
// errno when the descriptor fails.
bool WriteAll(const SysCalls& sys, int fd, std::string_view bytes);
// Polls once for up to `timeoutMicros` microseconds (-1: no limit); an
// interruption counts as nothing ready (0), so the caller's loop takes the
// time again and waits for what is left.
int PollOnce(const SysCalls& sys, pollfd* fds, nfds_t count, long long timeoutMicros);
// tcsetattr(3), retried while interrupted.
bool SetAttributes(const SysCalls& sys, int fd, int when, const termios& settings);

}  // namespace sd::platform
