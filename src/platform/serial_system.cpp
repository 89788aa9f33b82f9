#include "platform/serial_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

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

SerialSystem& SystemCalls() {
  static SerialSystem calls;  // stateless: every call goes straight to the system
  return calls;
}

}  // namespace sd::platform
