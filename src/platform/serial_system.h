// SerialSystem: the system calls the serial channel makes (its device, the
// device's lock file, the traffic log), behind one thin seam, so that a test
// can make one of them fail (EINTR, EAGAIN, a short write, EIO, ENOSPC) while
// the rest reach a real pseudo-terminal or file. The default forwards every
// call unchanged and keeps no state.
#pragma once

#include <linux/serial.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

#include <string>
#include <string_view>

namespace sd::platform {

class SerialSystem {
 public:
  virtual ~SerialSystem() = default;
  virtual int Open(const char* path, int flags);
  virtual int Close(int fd);
  virtual ssize_t Read(int fd, void* buffer, size_t size);
  virtual ssize_t Write(int fd, const void* buffer, size_t size);
  virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs);
  virtual int Flock(int fd, int operation);
  virtual int GetAttr(int fd, termios& settings);
  virtual int SetAttr(int fd, const termios& settings);
  virtual int Flush(int fd, int queue);
  // ioctl with an int argument (TIOCMBIS, TIOCMBIC, TIOCMGET, TIOCOUTQ) or none.
  virtual int Ioctl(int fd, unsigned long request, int* argument);
  // ioctl TIOCGICOUNT: the port's line error counters, where it has them (a
  // UART, most USB adapters; not a pseudo-terminal).
  virtual int Counters(int fd, serial_icounter_struct& counters);
  // open(2) with a mode for a file it may create.
  virtual int Create(const char* path, int flags, mode_t mode);
  virtual int Stat(const char* path, struct stat& info);
  virtual int Fstat(int fd, struct stat& info);
  virtual int Link(const char* from, const char* to);
  virtual int Unlink(const char* path);
  // kill(2): signal 0 asks whether the process exists.
  virtual int Kill(pid_t pid, int signal);
  // realpath(3): false with errno when the path does not resolve.
  virtual bool RealPath(const char* path, std::string& resolved);
  // The wall clock (CLOCK_REALTIME).
  virtual timespec WallClock();
};

// The calls as the operating system makes them.
SerialSystem& SystemCalls();

// Writes all of `bytes` to `fd`, going on after EINTR and short writes:
// false, with errno, at the first failed write.
bool WriteWhole(SerialSystem& sys, int fd, std::string_view bytes);

}  // namespace sd::platform
