/*
 * Passes the serial channel's system calls to the operating system, one virtual method for each,
 * with results and errno left as the call set them. Nothing here retries an interrupted call
 * except WriteWhole, which loops over the Write of the object it is given, so an override sees
 * each attempt. SystemCalls hands out one shared instance.
 */
#include "platform/serial_system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace sd::platform {

int SerialSystem::Open(const char* path, int flags) {
  return ::open(path, flags);
}
int SerialSystem::Close(int fd) {
  return ::close(fd);
}
ssize_t SerialSystem::Read(int fd, void* buffer, size_t size) {
  return ::read(fd, buffer, size);
}
ssize_t SerialSystem::Write(int fd, const void* buffer, size_t size) {
  return ::write(fd, buffer, size);
}
int SerialSystem::Poll(pollfd* fds, nfds_t count, int timeoutMs) {
  return ::poll(fds, count, timeoutMs);
}
int SerialSystem::Flock(int fd, int operation) {
  return ::flock(fd, operation);
}
int SerialSystem::GetAttr(int fd, termios& settings) {
  return ::tcgetattr(fd, &settings);
}
// TCSANOW applies the settings at once, without waiting for queued output to drain. tcsetattr
// reports success if any of the changes could be made, so only GetAttr shows what the port really
// took.
int SerialSystem::SetAttr(int fd, const termios& settings) {
  return ::tcsetattr(fd, TCSANOW, &settings);
}
int SerialSystem::Flush(int fd, int queue) {
  return ::tcflush(fd, queue);
}
int SerialSystem::Ioctl(int fd, unsigned long request, int* argument) {
  return argument != nullptr ? ::ioctl(fd, request, argument) : ::ioctl(fd, request);
}

int SerialSystem::Counters(int fd, serial_icounter_struct& counters) {
  return ::ioctl(fd, TIOCGICOUNT, &counters);
}
int SerialSystem::Create(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}
int SerialSystem::Stat(const char* path, struct stat& info) {
  return ::stat(path, &info);
}
int SerialSystem::Fstat(int fd, struct stat& info) {
  return ::fstat(fd, &info);
}
int SerialSystem::Link(const char* from, const char* to) {
  return ::link(from, to);
}
int SerialSystem::Unlink(const char* path) {
  return ::unlink(path);
}
int SerialSystem::Kill(pid_t pid, int signal) {
  return ::kill(pid, signal);
}
// On failure `resolved` keeps its old value, and errno is realpath's.
bool SerialSystem::RealPath(const char* path, std::string& resolved) {
  char buffer[PATH_MAX];
  if (::realpath(path, buffer) == nullptr) return false;
  resolved = buffer;
  return true;
}
timespec SerialSystem::WallClock() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

SerialSystem& SystemCalls() {
  static SerialSystem calls;  // stateless: every call goes straight to the system
  return calls;
}

// `done` counts the bytes already accepted: if 4 of 10 are taken, the next call offers 6 from
// offset 4. Empty input succeeds without a call. EAGAIN ends the write as a failure, possibly with
// part of the bytes already written.
bool WriteWhole(SerialSystem& sys, int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = sys.Write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace sd::platform
