// NetSystem: the serial device's system calls and those of a network port
// (sockets, name lookup and its child process, the connect wait), behind the
// same thin seam, so
// that a test can make one of them fail while the rest reach real sockets on
// the loopback. The default forwards every call unchanged and keeps no state.
#pragma once

#include <netdb.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include "platform/serial_system.h"

namespace sd::platform {

class NetSystem : public SerialSystem {
 public:
  virtual int Socket(int domain, int type, int protocol);
  virtual int Connect(int fd, const sockaddr* address, socklen_t length);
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
  // The child process that looks a host name up: pipe2(2), fork(2), waitpid(2),
  // _exit(2); prctl(2) PR_SET_PDEATHSIG with SIGKILL, so that a child never
  // outlives the program; close_range(2) from `first` to `last`.
  virtual int Pipe(int fds[2], int flags);
  virtual pid_t Fork();
  virtual pid_t WaitPid(pid_t pid, int* status, int options);
  [[noreturn]] virtual void Exit(int status);
  virtual int DieWithParent();
  virtual int CloseRange(unsigned first, unsigned last);
};

// The calls as the operating system makes them.
NetSystem& NetCalls();

}  // namespace sd::platform
