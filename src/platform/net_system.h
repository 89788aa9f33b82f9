// NetSystem: the serial device's system calls and those of a network port
// (sockets, name lookup, the connect wait), behind the same thin seam, so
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
};

// The calls as the operating system makes them.
NetSystem& NetCalls();

}  // namespace sd::platform
