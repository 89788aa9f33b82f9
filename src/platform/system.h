// System: the one seam through which platform/ and sim/ make their system
// calls (terminal, serial and network devices, lock files, the traffic log,
// the name lookup's child process) and read the monotonic clock, so that a
// test can make one call fail (EINTR, EAGAIN, a short write, EIO, ENOSPC) or
// run the devices' deadlines on a clock of its own while the rest reach real
// pseudo-terminals, sockets and files. The default forwards every call
// unchanged and keeps no state. Below it, the few loops every caller needs:
// an interrupted call retried, a write finished whole, a poll in microseconds.
#pragma once

#include <linux/serial.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sd::platform {

class System {
 public:
  virtual ~System() = default;

  // Files, devices and terminals.
  virtual int Open(const char* path, int flags);
  // open(2) with a mode for a file it may create.
  virtual int Create(const char* path, int flags, mode_t mode);
  virtual int Close(int fd);
  virtual ssize_t Read(int fd, void* buffer, size_t size);
  virtual ssize_t Write(int fd, const void* buffer, size_t size);
  virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs);
  // ppoll(2) without a signal mask: the time-out to the nanosecond, nullptr for none.
  virtual int PollPrecise(pollfd* fds, nfds_t count, const timespec* timeout);
  virtual int Flock(int fd, int operation);
  // posix_openpt(3), grantpt(3), unlockpt(3) and ptsname_r(3): the master
  // end of a new pseudo-terminal, its slave's path in `slavePath`; -1 with errno.
  virtual int OpenPseudoTerminal(std::string& slavePath);
  // fcntl(2) with an int argument (F_GETFL, F_SETFL).
  virtual int Fcntl(int fd, int command, int argument);
  // eventfd(2): a counter that wakes a poll, such as a thread's stop request.
  virtual int EventFd(unsigned initial, int flags);
  virtual int GetAttr(int fd, termios& settings);
  // tcsetattr(3); `when` is TCSANOW, TCSADRAIN or TCSAFLUSH.
  virtual int SetAttr(int fd, int when, const termios& settings);
  virtual int Flush(int fd, int queue);
  // ioctl with an int argument (TIOCMBIS, TIOCMBIC, TIOCMGET, TIOCOUTQ) or none.
  virtual int Ioctl(int fd, unsigned long request, int* argument);
  // ioctl TIOCGICOUNT: the port's line error counters, where it has them (a
  // UART, most USB adapters; not a pseudo-terminal).
  virtual int Counters(int fd, serial_icounter_struct& counters);
  // ioctl TIOCGWINSZ: the terminal's size.
  virtual int WindowSize(int fd, winsize& size);
  virtual int Stat(const char* path, struct stat& info);
  // access(2): 0 when the user may use `path` as `mode` (R_OK, W_OK) asks.
  virtual int Access(const char* path, int mode);
  // dup(2): a second descriptor for what `fd` refers to.
  virtual int Dup(int fd);
  virtual int Fstat(int fd, struct stat& info);
  virtual int Link(const char* from, const char* to);
  virtual int Unlink(const char* path);
  // realpath(3): false with errno when the path does not resolve.
  virtual bool RealPath(const char* path, std::string& resolved);

  // Processes and signals.
  // kill(2): signal 0 asks whether the process exists.
  virtual int Kill(pid_t pid, int signal);
  // pthread_sigmask(3): returns its error (errno is left alone).
  virtual int SignalMask(int how, const sigset_t* set, sigset_t* previous);
  // sigwait(3): blocks until a signal of `set` (blocked) is pending and takes it.
  virtual int SignalWait(const sigset_t& set, int& signal);
  // signalfd(2): a new descriptor that reads the signals of `set`.
  virtual int SignalFd(const sigset_t& set, int flags);
  virtual int SignalAction(int signal, const struct sigaction* action, struct sigaction* previous);
  // The child process that looks a host name up: pipe2(2), fork(2), waitpid(2),
  // _exit(2); prctl(2) PR_SET_PDEATHSIG with SIGKILL, so that a child never
  // outlives the program; close_range(2) from `first` to `last`.
  virtual int Pipe(int fds[2], int flags);
  virtual pid_t Fork();
  virtual pid_t WaitPid(pid_t pid, int* status, int options);
  [[noreturn]] virtual void Exit(int status);
  virtual int DieWithParent();
  virtual int CloseRange(unsigned first, unsigned last);

  // Sockets and the name lookup.
  virtual int Socket(int domain, int type, int protocol);
  virtual int Connect(int fd, const sockaddr* address, socklen_t length);
  // The serving side (the simulator's TCP line): bind(2), listen(2),
  // accept4(2) and getsockname(2).
  virtual int Bind(int fd, const sockaddr* address, socklen_t length);
  virtual int Listen(int fd, int backlog);
  virtual int Accept(int fd, int flags);
  virtual int SocketName(int fd, sockaddr* address, socklen_t* length);
  // The pending error of a socket (SO_ERROR): 0 once a connect succeeded.
  virtual int PendingError(int fd);
  virtual int SetOption(int fd, int level, int name, int value);
  // send(2) without SIGPIPE on a connection the server closed.
  virtual ssize_t Send(int fd, const void* buffer, size_t size);
  virtual int Shutdown(int fd, int how);
  // getaddrinfo(3): 0 or its EAI_ error.
  virtual int Resolve(const char* host, const char* port, const addrinfo& hints, addrinfo** out);
  virtual void FreeResolved(addrinfo* list);
  virtual int EpollCreate();
  virtual int EpollControl(int epollFd, int operation, int fd, epoll_event* event);
  // epoll_pwait2(2) without a signal mask: the time-out to the nanosecond,
  // nullptr for none.
  virtual int EpollWait(int epollFd, epoll_event* events, int count, const timespec* timeout);

  // Clocks. The monotonic one, in seconds, is the only one a wait or a
  // deadline reads; the wall clock only stamps the traffic log and lock files.
  virtual double Now();
  virtual timespec WallClock();
};

// The calls as the operating system makes them.
System& RealSystem();

// How many descriptors System::Close has closed in this process so far: a
// wait that keeps descriptors registered with the kernel registers them again
// once this moves, since a number closed and opened again is another file.
std::uint64_t DescriptorsClosed();

// open(2), retried while interrupted; -1 with errno on failure.
int OpenRetry(System& sys, const char* path, int flags);
// read(2), retried while interrupted: the count read, 0 at end of file, or -1
// with errno (EAGAIN when nothing is waiting on a non-blocking descriptor).
ssize_t ReadSome(System& sys, int fd, void* buffer, std::size_t count);
// The one write loop: all of `bytes` by `deadline` (on sys.Now(); kNoDeadline
// for none), retried while interrupted, partial writes finished, waiting for
// room while the descriptor is non-blocking and full. kFailed leaves the
// failed write's errno (EIO for a write that took nothing); kLate comes with
// bytes left at the deadline; kHungUp when the wait for room saw a hang-up or
// an error of the descriptor.
enum class WriteEnd { kDone, kFailed, kLate, kHungUp };
inline constexpr double kNoDeadline = 1e300;
WriteEnd WriteWithin(System& sys, int fd, std::string_view bytes, double deadline);
// WriteWithin with no deadline: false with errno when the descriptor fails.
bool WriteAll(System& sys, int fd, std::string_view bytes);
// Polls once for up to `timeoutMicros` microseconds (-1: no limit); an
// interruption counts as nothing ready (0), so the caller's loop takes the
// time again and waits for what is left.
int PollOnce(System& sys, pollfd* fds, nfds_t count, long long timeoutMicros);
// tcsetattr(3), retried while interrupted.
bool SetAttributes(System& sys, int fd, int when, const termios& settings);

}  // namespace sd::platform
