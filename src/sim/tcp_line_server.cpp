/*
 * Offers a simulated instrument to one network client after another. The constructor resolves the
 * host, listens on the first address that lets it, and then starts a thread that runs Serve. Serve
 * polls a wake descriptor, the listening socket and the current client; an accepted connection is
 * wrapped in a SocketEnd and handed to a LineServer with a fresh instrument from the factory. Stop
 * writes to the wake descriptor and joins the thread, so Serve itself ends the client on its way
 * out and the client's state needs no lock.
 */
#include "sim/tcp_line_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "platform/system.h"
#include "port/device_fault.h"

namespace sd::sim {

namespace {

// Every call of the line servers goes through the platform's seam.
platform::System& Sys() {
  return platform::RealSystem();
}

// The client's connection as the instrument's side of the line. What the
// client does not take is lost, as on a wire.
class SocketEnd : public SerialDevice {
 public:
  explicit SocketEnd(int fd) : fd_(fd) {}
  int ReadAvailable(std::string& out, std::size_t max) override {
    return ReadWaiting(fd_, out, max);  // kDeviceIoError: the client has gone
  }
  void Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = Sys().Send(fd_, bytes.data(), bytes.size());  // never blocks: O_NONBLOCK
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return;
      } else {
        throw DeviceFault(kDeviceIoError, "client gone");
      }
    }
  }
  int PollFd() const override { return fd_; }
  ModemLines Lines() override { return {}; }
  // Does nothing because the descriptor belongs to Serve, which closes it in endClient; closing it
  // here too could hit a number already reused.
  void Close() override {}

 private:
  int fd_;
};

std::string Shown(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    // The brackets keep the colons of an IPv6 address apart from the one before the port.
    std::string shown = "[";
    shown += text;
    shown += "]:";
    shown += std::to_string(ntohs(v6.sin6_port));
    return shown;
  }
  const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
  inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(v4.sin_port));
}

}  // namespace

TcpLineServer::TcpLineServer(const std::string& host, const std::string& port, LineSpeed speed,
                             Factory factory)
    : speed_(speed), factory_(std::move(factory)) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int result = Sys().Resolve(host.c_str(), port.c_str(), hints, &found);
  if (result != 0) {
    throw std::runtime_error("cannot find " + host + " (" + gai_strerror(result) + ")");
  }
  std::string reason = "no address";
  for (const addrinfo* a = found; a != nullptr && !listenFd_.valid(); a = a->ai_next) {
    const int fd = Sys().Socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    Sys().SetOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
    if (Sys().Bind(fd, a->ai_addr, a->ai_addrlen) == 0 && Sys().Listen(fd, 4) == 0) {
      listenFd_ = platform::UniqueFd(Sys(), fd);
    } else {
      // Read before Close, which may change errno.
      reason = std::strerror(errno);
      Sys().Close(fd);
    }
  }
  Sys().FreeResolved(found);
  if (!listenFd_.valid())
    throw std::runtime_error("cannot listen on " + host + ":" + port + " (" + reason + ")");
  // The socket is asked for its own name because with port "0" the system has just picked the
  // number.
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  Sys().SocketName(listenFd_.get(), reinterpret_cast<sockaddr*>(&bound), &length);
  address_ = Shown(bound);
  wakeFd_ = platform::UniqueFd(Sys(), Sys().EventFd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!wakeFd_.valid()) {
    throw std::runtime_error("eventfd: " + std::string(std::strerror(errno)));
  }
  // Started last, since Serve uses both descriptors, the speed and the factory from its first
  // pass.
  thread_ = std::thread([this] { Serve(); });
}

TcpLineServer::~TcpLineServer() {
  Stop();  // the descriptors close with their owners
}

void TcpLineServer::Stop() {
  const std::uint64_t one = 1;
  // Serve does not read the count back, so the descriptor stays readable and the wake cannot be
  // missed. On a second call the thread is no longer joinable and the write has no further effect.
  [[maybe_unused]] const ssize_t n = Sys().Write(wakeFd_.get(), &one, sizeof one);
  if (thread_.joinable()) thread_.join();
}

// Waits for a client, serves it until it goes, and closes at once any other
// that comes meanwhile.
void TcpLineServer::Serve() {
  int client = -1;
  std::unique_ptr<LineServer> line;
  auto endClient = [&] {
    // The line server stops first, as it still uses the descriptor through its SocketEnd; then the
    // descriptor can be closed.
    if (line) line->Stop();
    line.reset();
    if (client >= 0) Sys().Close(client);
    client = -1;
  };
  for (;;) {
    // Built anew each pass with revents at 0, so after an EINTR the checks below find nothing and
    // the loop polls again. The client is watched for its hang-up and not for data, which is the
    // line server's to read.
    std::array<pollfd, 3> fds = {
        {{wakeFd_.get(), POLLIN, 0}, {listenFd_.get(), POLLIN, 0}, {client, POLLRDHUP, 0}}};
    if (Sys().Poll(fds.data(), client >= 0 ? 3 : 2, -1) < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) break;
    // Done before the accept, so a client that connects just as the last one leaves is served in
    // the same pass.
    if (client >= 0 && fds[2].revents != 0) endClient();
    if ((fds[1].revents & POLLIN) != 0) {
      const int fd = Sys().Accept(listenFd_.get(), SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) continue;
      if (client >= 0) {
        Sys().Close(fd);  // one client at a time
        continue;
      }
      client = fd;
      // Sends short frames at once instead of letting TCP gather them, which would upset the pace.
      Sys().SetOption(client, IPPROTO_TCP, TCP_NODELAY, 1);
      line = std::make_unique<LineServer>(std::make_unique<SocketEnd>(client), -1);
      line->SetLineSpeed(speed_);
      line->SetInstrument(factory_());
      line->Start();
    }
  }
  endClient();
}

}  // namespace sd::sim
