/*
 * Carries out the platform's system calls and the loops built on them. Most methods hand their
 * arguments straight to one call and leave its result and errno alone; the exceptions count
 * closes, assemble a pseudo-terminal or fall back on an older call. The free functions at the end
 * work through the System& they are given, so an overridden method takes effect inside them:
 * WriteAll runs WriteWithin, which uses PollOnce when a descriptor is full, which in turn calls
 * PollPrecise. The count of closes belongs to the process, not to a System object.
 */
#include "platform/system.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "platform/monotonic_clock.h"

namespace sd::platform {

int System::Open(const char* path, int flags) {
  return ::open(path, flags);
}
int System::Create(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}
namespace {
// Atomic because descriptors may be closed on several threads. Relaxed order is enough for the
// count itself, but it orders no other memory between threads.
std::atomic<std::uint64_t> closed{0};
}  // namespace

std::uint64_t DescriptorsClosed() {
  return closed.load(std::memory_order_relaxed);
}

// Counts the attempt before closing, so a close that fails moves the count too. A caller watching
// the count may then register its descriptors once more than needed, but does not miss a close
// made here.
int System::Close(int fd) {
  closed.fetch_add(1, std::memory_order_relaxed);
  return ::close(fd);
}
ssize_t System::Read(int fd, void* buffer, size_t size) {
  return ::read(fd, buffer, size);
}
ssize_t System::Write(int fd, const void* buffer, size_t size) {
  return ::write(fd, buffer, size);
}
int System::Poll(pollfd* fds, nfds_t count, int timeoutMs) {
  return ::poll(fds, count, timeoutMs);
}
int System::PollPrecise(pollfd* fds, nfds_t count, const timespec* timeout) {
  return ::ppoll(fds, count, timeout, nullptr);
}
int System::Flock(int fd, int operation) {
  return ::flock(fd, operation);
}
// O_NOCTTY keeps the new terminal from becoming the program's controlling terminal. `slavePath` is
// written only on success, and the caller then owns the returned master.
int System::OpenPseudoTerminal(std::string& slavePath) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return -1;
  char name[128] = {};
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
      ::ptsname_r(master, name, sizeof name) != 0) {
    // Saved because close may overwrite the errno that tells why the setup failed.
    const int error = errno;
    ::close(master);
    errno = error;
    return -1;
  }
  slavePath = name;
  return master;
}
int System::Fcntl(int fd, int command, int argument) {
  return ::fcntl(fd, command, argument);
}
int System::EventFd(unsigned initial, int flags) {
  return ::eventfd(initial, flags);
}
int System::GetAttr(int fd, termios& settings) {
  return ::tcgetattr(fd, &settings);
}
int System::SetAttr(int fd, int when, const termios& settings) {
  return ::tcsetattr(fd, when, &settings);
}
int System::Flush(int fd, int queue) {
  return ::tcflush(fd, queue);
}
// Null selects the form without a third argument, for requests that take none.
int System::Ioctl(int fd, unsigned long request, int* argument) {
  return argument != nullptr ? ::ioctl(fd, request, argument) : ::ioctl(fd, request);
}
int System::Counters(int fd, serial_icounter_struct& counters) {
  return ::ioctl(fd, TIOCGICOUNT, &counters);
}
int System::WindowSize(int fd, winsize& size) {
  return ::ioctl(fd, TIOCGWINSZ, &size);
}
int System::Stat(const char* path, struct stat& info) {
  return ::stat(path, &info);
}
int System::Access(const char* path, int mode) {
  return ::access(path, mode);
}
int System::Dup(int fd) {
  return ::dup(fd);
}
int System::Fstat(int fd, struct stat& info) {
  return ::fstat(fd, &info);
}
int System::Link(const char* from, const char* to) {
  return ::link(from, to);
}
int System::Unlink(const char* path) {
  return ::unlink(path);
}
bool System::RealPath(const char* path, std::string& resolved) {
  char buffer[PATH_MAX];
  if (::realpath(path, buffer) == nullptr) return false;
  resolved = buffer;
  return true;
}

int System::Kill(pid_t pid, int signal) {
  return ::kill(pid, signal);
}
int System::SignalMask(int how, const sigset_t* set, sigset_t* previous) {
  return ::pthread_sigmask(how, set, previous);
}
int System::SignalWait(const sigset_t& set, int& signal) {
  return ::sigwait(&set, &signal);
}
int System::SignalFd(const sigset_t& set, int flags) {
  return ::signalfd(-1, &set, flags);
}
int System::SignalAction(int signal, const struct sigaction* action, struct sigaction* previous) {
  return ::sigaction(signal, action, previous);
}
int System::Pipe(int fds[2], int flags) {
  return ::pipe2(fds, flags);
}
pid_t System::Fork() {
  return ::fork();
}
pid_t System::WaitPid(pid_t pid, int* status, int options) {
  return ::waitpid(pid, status, options);
}
// _exit runs no atexit handlers and flushes no stdio buffers, so a forked child does not write out
// a second time what the parent had buffered.
void System::Exit(int status) {
  ::_exit(status);
}
// The setting belongs to the calling process and is cleared in a child by fork, so the child has
// to make this call itself.
int System::DieWithParent() {
  return ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}
// Descriptors closed this way bypass Close and do not move DescriptorsClosed.
int System::CloseRange(unsigned first, unsigned last) {
  return ::close_range(first, last, 0);
}

int System::Socket(int domain, int type, int protocol) {
  return ::socket(domain, type, protocol);
}
int System::Connect(int fd, const sockaddr* address, socklen_t length) {
  return ::connect(fd, address, length);
}
int System::Bind(int fd, const sockaddr* address, socklen_t length) {
  return ::bind(fd, address, length);
}
int System::Listen(int fd, int backlog) {
  return ::listen(fd, backlog);
}
// The peer's address is dropped. On Linux the accepted socket does not inherit the listener's
// non-blocking state, so `flags` has to ask for it.
int System::Accept(int fd, int flags) {
  return ::accept4(fd, nullptr, nullptr, flags);
}
int System::SocketName(int fd, sockaddr* address, socklen_t* length) {
  return ::getsockname(fd, address, length);
}
// Two kinds of failure: -1 means the query itself failed, with errno set, while a positive result
// is the socket's own error code. Reading SO_ERROR clears it, so a second call does not report the
// same error again.
int System::PendingError(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return -1;
  return error;
}
// Fits only options whose value is an int, not those that take a structure, such as SO_LINGER.
int System::SetOption(int fd, int level, int name, int value) {
  return ::setsockopt(fd, level, name, &value, sizeof value);
}
ssize_t System::Send(int fd, const void* buffer, size_t size) {
  return ::send(fd, buffer, size, MSG_NOSIGNAL);
}
int System::Shutdown(int fd, int how) {
  return ::shutdown(fd, how);
}
int System::Resolve(const char* host, const char* port, const addrinfo& hints, addrinfo** out) {
  return ::getaddrinfo(host, port, &hints, out);
}
void System::FreeResolved(addrinfo* list) {
  ::freeaddrinfo(list);
}
int System::EpollCreate() {
  return ::epoll_create1(EPOLL_CLOEXEC);
}
int System::EpollControl(int epollFd, int operation, int fd, epoll_event* event) {
  return ::epoll_ctl(epollFd, operation, fd, event);
}
int System::EpollWait(int epollFd, epoll_event* events, int count, const timespec* timeout) {
  const int n = ::epoll_pwait2(epollFd, events, count, timeout, nullptr);
  // Only ENOSYS leads to the fallback; other errors, EINTR included, go to the caller.
  if (n >= 0 || errno != ENOSYS) return n;
  // A kernel before epoll_pwait2: milliseconds, rounded up, so the wait never
  // ends early.
  int ms = -1;
  if (timeout != nullptr) {
    const long long ns = static_cast<long long>(timeout->tv_sec) * 1000000000LL + timeout->tv_nsec;
    // 1500000 ns becomes 2 ms, and zero stays 0, a plain check without waiting. The cap keeps a
    // very long time-out within int; such a wait can end before the time asked for.
    ms = static_cast<int>(std::min<long long>(INT_MAX, (ns + 999999) / 1000000));
  }
  return ::epoll_wait(epollFd, events, count, ms);
}

double System::Now() {
  return MonotonicSeconds();
}
timespec System::WallClock() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

System& RealSystem() {
  static System calls;  // stateless: every call goes straight to the system
  return calls;
}

int OpenRetry(System& sys, const char* path, int flags) {
  for (;;) {
    const int fd = sys.Open(path, flags);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

ssize_t ReadSome(System& sys, int fd, void* buffer, std::size_t count) {
  for (;;) {
    const ssize_t n = sys.Read(fd, buffer, count);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// The deadline is looked at only when the descriptor is full, so bytes that can be written at once
// still go out after it has passed. On any end but kDone, part of the bytes may already have been
// written.
WriteEnd WriteWithin(System& sys, int fd, std::string_view bytes, double deadline) {
  while (!bytes.empty()) {
    const ssize_t n = sys.Write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Past this test errno is EAGAIN or EWOULDBLOCK, so the descriptor is full rather than broken.
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      if (n == 0) errno = EIO;
      return WriteEnd::kFailed;
    }
    // Full: wait for room, but not past the deadline.
    long long timeoutMicros = -1;
    if (deadline < kNoDeadline) {
      const double left = deadline - sys.Now();
      if (left <= 0) return WriteEnd::kLate;
      // Rounded up so that a remainder under a microsecond does not become a zero time-out and a
      // busy loop: 0.0000015 s left waits 2 microseconds.
      timeoutMicros = static_cast<long long>(std::ceil(left * 1e6));
    }
    pollfd room{fd, POLLOUT, 0};
    const int ready = PollOnce(sys, &room, 1, timeoutMicros);
    // Without room and without a hang-up, as after a time-out or an interruption, the loop tries
    // the write again and then takes the time afresh.
    if (ready > 0 && (room.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return WriteEnd::kHungUp;
  }
  return WriteEnd::kDone;
}

bool WriteAll(System& sys, int fd, std::string_view bytes) {
  switch (WriteWithin(sys, fd, bytes, kNoDeadline)) {
    case WriteEnd::kDone:
      return true;
    case WriteEnd::kHungUp:
    case WriteEnd::kLate:
      // A hang-up seen by the poll sets no errno, so one is supplied here; kFailed already carries
      // its own.
      errno = EIO;
      return false;
    case WriteEnd::kFailed:
      break;
  }
  return false;
}

// The split into seconds and nanoseconds matters only for a limit: 1250000 gives 1 s and 250000000
// ns, while a negative value passes nullptr instead.
int PollOnce(System& sys, pollfd* fds, nfds_t count, long long timeoutMicros) {
  timespec timeout{};
  timeout.tv_sec = static_cast<time_t>(timeoutMicros / 1000000);
  timeout.tv_nsec = static_cast<long>(timeoutMicros % 1000000) * 1000;
  const int n = sys.PollPrecise(fds, count, timeoutMicros < 0 ? nullptr : &timeout);
  if (n < 0 && errno == EINTR) {
    // Callers may read revents whatever the count, so none may be left over from an earlier poll.
    for (nfds_t i = 0; i < count; ++i) fds[i].revents = 0;
    return 0;
  }
  return n;
}

// Repeating the whole call is harmless, since it sets the same complete settings each time.
bool SetAttributes(System& sys, int fd, int when, const termios& settings) {
  for (;;) {
    if (sys.SetAttr(fd, when, settings) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace sd::platform
