/*
 * Passes the calls straight to Linux and returns their results, leaving errno for the caller to
 * read before another call changes it.
 */
#include "platform/net_system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sd::platform {

int NetSystem::Socket(int domain, int type, int protocol) {
  return ::socket(domain, type, protocol);
}
int NetSystem::Connect(int fd, const sockaddr* address, socklen_t length) {
  return ::connect(fd, address, length);
}
int NetSystem::PendingError(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  // -1 means the query itself failed and errno says why; a positive value is the socket's own
  // error. Reading SO_ERROR also clears it, so a second call would not report it again.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return -1;
  return error;
}
int NetSystem::SetOption(int fd, int level, int name, int value) {
  return ::setsockopt(fd, level, name, &value, sizeof value);
}
ssize_t NetSystem::Send(int fd, const void* buffer, size_t size) {
  // A broken connection comes back as EPIPE, which NetDevice reports as closed by the far end.
  return ::send(fd, buffer, size, MSG_NOSIGNAL);
}
int NetSystem::Shutdown(int fd, int how) {
  return ::shutdown(fd, how);
}
int NetSystem::Resolve(const char* host, const char* port, const addrinfo& hints, addrinfo** out) {
  return ::getaddrinfo(host, port, &hints, out);
}
void NetSystem::FreeResolved(addrinfo* list) {
  ::freeaddrinfo(list);
}
int NetSystem::EpollCreate() {
  return ::epoll_create1(EPOLL_CLOEXEC);
}
int NetSystem::EpollControl(int epollFd, int operation, int fd, epoll_event* event) {
  return ::epoll_ctl(epollFd, operation, fd, event);
}
int NetSystem::Pipe(int fds[2], int flags) {
  return ::pipe2(fds, flags);
}
pid_t NetSystem::Fork() {
  return ::fork();
}
pid_t NetSystem::WaitPid(pid_t pid, int* status, int options) {
  return ::waitpid(pid, status, options);
}
// _exit skips exit handlers and stdio flushing, so a forked child does not write out buffers
// copied from its parent.
void NetSystem::Exit(int status) {
  ::_exit(status);
}
int NetSystem::DieWithParent() {
  // The setting belongs to the calling process and is not inherited through fork, so the child
  // must make this call itself.
  return ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}
int NetSystem::CloseRange(unsigned first, unsigned last) {
  return ::close_range(first, last, 0);
}

NetSystem& NetCalls() {
  static NetSystem calls;  // stateless: every call goes straight to the system
  return calls;
}

}  // namespace sd::platform
