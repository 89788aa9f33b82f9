#include "platform/net_device.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "port/device_fault.h"

namespace sd::platform {

namespace {

constexpr std::size_t kReadChunk = 4096;
// As on a local port: a send may take this much longer than its bytes need
// at the line speed before it counts as one the other end does not take.
constexpr double kWriteMargin = 1.0;
// The server's last answers to the close, at most this long.
constexpr double kCloseSendLongest = 0.2;

int PollMs(double seconds) {
  return seconds <= 0 ? 0 : static_cast<int>(std::ceil(seconds * 1000));
}

}  // namespace

NetDevice::NetDevice(System& sys, std::string name, NetTransport transport, std::string host,
                     std::string port, std::vector<NetAddress> addresses, const LineSettings& line,
                     TrafficLog* log)
    : sys_(sys),
      name_(std::move(name)),
      transport_(transport),
      host_(std::move(host)),
      port_(std::move(port)),
      lookup_(sys),
      addresses_(std::move(addresses)),
      line_(line),
      log_(log),
      client_(line) {}

NetDevice::~NetDevice() {
  Close();
}

void NetDevice::Log(double now) {
  if (log_ == nullptr) {
    client_.TakeNotes();
    return;
  }
  for (const std::string& note : client_.TakeNotes()) log_->Note(now, note);
}

void NetDevice::Refuse(const std::string& reason) {
  CloseSocket();
  stage_ = Stage::kClosed;
  throw DeviceFault(kDeviceUnavailable, name_ + ": " + reason);
}

// The socket, its wait, and a lookup still at work.
void NetDevice::CloseSocket() {
  lookup_.Stop();
  if (epollFd_ >= 0) sys_.Close(epollFd_);
  if (fd_ >= 0) sys_.Close(fd_);
  epollFd_ = -1;
  fd_ = -1;
}

// Starts the connect to the next address the host name gave; one that fails
// at once is passed over for the one after it.
void NetDevice::NextAddress(double now) {
  while (next_ < addresses_.size()) {
    const NetAddress& address = addresses_[next_++];
    if (fd_ >= 0) sys_.Close(fd_);
    fd_ = sys_.Socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
      lastReason_ = address.text + " (" + std::strerror(errno) + ")";
      continue;
    }
    const int result =
        sys_.Connect(fd_, reinterpret_cast<const sockaddr*>(&address.address), address.length);
    // An interrupted connect goes on in the background: it is waited for as
    // one in progress.
    if (result != 0 && errno == EINTR) errno = EINPROGRESS;
    if (result == 0) {
      Connected(now);
      return;
    }
    if (errno == EINPROGRESS) {
      epoll_event event{};
      event.events = EPOLLOUT;
      event.data.fd = fd_;
      if (sys_.EpollControl(epollFd_, EPOLL_CTL_ADD, fd_, &event) != 0) {
        lastReason_ = address.text + " (" + std::strerror(errno) + ")";
        continue;
      }
      return;
    }
    lastReason_ = address.text + " (" + std::strerror(errno) + ")";
  }
  Refuse("cannot connect to " + lastReason_);
}

// The open's 3 s start: with the host's addresses at hand the connect
// starts at once; otherwise the host is looked up first, in the same 3 s.
void NetDevice::Begin(double now) {
  connectDeadline_ = now + kConnectTimeout;
  if (!addresses_.empty()) return Connect(now);
  lookup_.Start(host_, port_);
  stage_ = Stage::kResolving;
  deadline_ = connectDeadline_;
  Resolve(now);
}

void NetDevice::Resolve(double now) {
  switch (lookup_.Poll()) {
    case HostLookup::State::kFound:
      addresses_ = std::move(lookup_.addresses());
      if (addresses_.empty()) Refuse(host_ + " has no IP address");
      return Connect(now);
    case HostLookup::State::kFailed:
      Refuse("cannot find " + host_ + " (" + lookup_.reason() + ")");
    default:
      if (now >= deadline_) Refuse("cannot find " + host_ + " (timed out after 3 s)");
  }
}

void NetDevice::Connect(double now) {
  epollFd_ = sys_.EpollCreate();
  if (epollFd_ < 0) Refuse(std::string("cannot wait for a connect (") + std::strerror(errno) + ")");
  stage_ = Stage::kConnecting;
  deadline_ = connectDeadline_;
  NextAddress(now);
}

void NetDevice::Connected(double now) {
  const NetAddress& address = addresses_[next_ - 1];
  sys_.Close(epollFd_);
  epollFd_ = -1;
  // Instrument commands are a few bytes each: they go out at once.
  sys_.SetOption(fd_, IPPROTO_TCP, TCP_NODELAY, 1);
  if (log_ != nullptr) log_->Note(now, "NET " + name_ + " connected to " + address.text);
  if (transport_ == NetTransport::kRaw) {
    stage_ = Stage::kOpen;
    return;
  }
  stage_ = Stage::kNegotiating;
  deadline_ = now + kSettingsTimeout;
  if (SendAll(client_.Start(), now + kSettingsTimeout) != 0) {
    LostWhileNegotiating(now,
                         "cannot reach the server (" + std::string(std::strerror(errno)) + ")");
  }
}

// A serial device server still closing the last connection (the channel is
// closed and opened again for every pass of a demand mode's menu) may close
// or reset the next one before it agrees to anything: within the connect's
// 3 s that is tried again, a little later.
void NetDevice::LostWhileNegotiating(double now, const std::string& reason) {
  if (now + kRetryDelay >= connectDeadline_) Refuse(reason);
  if (log_ != nullptr) log_->Note(now, "NET " + name_ + ": " + reason + "; connecting again");
  CloseSocket();
  client_ = ComPortClient(line_);
  next_ = 0;
  stage_ = Stage::kRetrying;
  deadline_ = now + kRetryDelay;
}

void NetDevice::Negotiate(double now) {
  std::array<char, kReadChunk> buffer{};
  for (;;) {
    const ssize_t n = sys_.Read(fd_, buffer.data(), buffer.size());
    if (n > 0) {
      std::string data;
      std::string reply;
      client_.Receive(std::string_view(buffer.data(), static_cast<std::size_t>(n)), data, reply);
      Log(now);
      if (!reply.empty() && SendAll(reply, now + kSettingsTimeout) != 0) {
        return LostWhileNegotiating(
            now, "cannot reach the server (" + std::string(std::strerror(errno)) + ")");
      }
      if (client_.state() == ComPortClient::State::kRefused) Refuse(client_.refusal());
      if (client_.state() == ComPortClient::State::kReady) {
        stage_ = Stage::kOpen;
        return;
      }
      continue;
    }
    if (n == 0) {
      return LostWhileNegotiating(
          now, "the server closed the connection before it confirmed the line settings");
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;
    return LostWhileNegotiating(
        now, "cannot reach the server (" + std::string(std::strerror(errno)) + ")");
  }
}

bool NetDevice::Settle(double now, double& wakeBy) {
  if (stage_ == Stage::kIdle) {
    Begin(now);
  } else if (stage_ == Stage::kResolving) {
    Resolve(now);
  } else if (stage_ == Stage::kRetrying && now >= deadline_) {
    Connect(now);
  }
  if (stage_ == Stage::kConnecting) {
    pollfd p{fd_, POLLOUT, 0};
    if (sys_.Poll(&p, 1, 0) > 0) {
      const int error = sys_.PendingError(fd_);
      if (error == 0) {
        Connected(now);
      } else {
        lastReason_ =
            addresses_[next_ - 1].text + " (" + std::strerror(error > 0 ? error : errno) + ")";
        NextAddress(now);
      }
    }
    if (stage_ == Stage::kConnecting && now >= deadline_) {
      Refuse("cannot connect to " + addresses_[next_ - 1].text + " (timed out after 3 s)");
    }
  }
  if (stage_ == Stage::kNegotiating) {
    Negotiate(now);
    if (stage_ == Stage::kNegotiating && now >= deadline_) {
      Refuse(
          "the server did not confirm the line settings within 3 s (does it do the COM-PORT "
          "option, RFC 2217?)");
    }
  }
  wakeBy = deadline_;
  return stage_ == Stage::kOpen;
}

int NetDevice::PollFd() const {
  if (fault_ != 0) return -1;
  if (stage_ == Stage::kResolving) return lookup_.PollFd();
  if (stage_ == Stage::kConnecting) return epollFd_;
  return stage_ == Stage::kNegotiating || stage_ == Stage::kOpen ? fd_ : -1;
}

int NetDevice::Latch(std::string reason) {
  if (fault_ == 0) {
    fault_ = kDeviceIoError;
    if (log_ != nullptr) log_->Note(sys_.Now(), "NET " + name_ + ": " + reason);
  }
  return fault_;
}

int NetDevice::ReadAvailable(std::string& out, std::size_t max) {
  if (stage_ != Stage::kOpen) return 0;
  if (fault_ != 0) return fault_;
  std::array<char, kReadChunk> buffer{};
  while (max > 0) {
    const ssize_t n = sys_.Read(fd_, buffer.data(), std::min(max, buffer.size()));
    if (n > 0) {
      const std::string_view raw(buffer.data(), static_cast<std::size_t>(n));
      max -= static_cast<std::size_t>(n);
      if (transport_ == NetTransport::kRaw) {
        out.append(raw);
        continue;
      }
      std::string reply;
      client_.Receive(raw, out, reply);
      Log(sys_.Now());
      if (!reply.empty()) {
        const int error = SendAll(reply, sys_.Now() + kWriteMargin);
        if (error > 0) return Latch(std::string("connection lost (") + std::strerror(error) + ")");
      }
      continue;
    }
    if (n == 0) return Latch("the server closed the connection");
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    return Latch(std::string("connection lost (") + std::strerror(errno) + ")");
  }
  return 0;
}

int NetDevice::SendAll(std::string_view bytes, double deadline) {
  while (!bytes.empty()) {
    const ssize_t n = sys_.Send(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    // The socket's send queue is full: wait for room, but not past the deadline.
    const double left = deadline - sys_.Now();
    if (left <= 0) return -1;
    // A connection that broke meanwhile shows in the next send's error.
    pollfd p{fd_, POLLOUT, 0};
    sys_.Poll(&p, 1, PollMs(left));
  }
  return 0;
}

void NetDevice::Write(std::string_view bytes) {
  if (stage_ != Stage::kOpen || fd_ < 0) throw DeviceFault(kDeviceIoError, name_ + ": not open");
  if (fault_ != 0) throw DeviceFault(fault_, name_ + ": connection lost");
  std::string escaped;
  if (transport_ == NetTransport::kRfc2217) {
    ComPortClient::Escape(bytes, escaped);
    bytes = escaped;
  }
  const double deadline =
      sys_.Now() + static_cast<double>(bytes.size()) * line_.CharacterTime() + kWriteMargin;
  const int error = SendAll(bytes, deadline);
  if (error < 0) throw DeviceFault(kDeviceTimeout, name_ + ": the server does not take the output");
  if (error > 0) {
    const std::string reason = std::string("connection lost (") + std::strerror(error) + ")";
    Latch(reason);
    throw DeviceFault(kDeviceIoError, name_ + ": " + reason);
  }
}

ModemLines NetDevice::Lines() {
  return transport_ == NetTransport::kRfc2217 ? client_.Lines() : ModemLines{};
}

void NetDevice::Close() {
  if (fd_ >= 0 && stage_ == Stage::kOpen && fault_ == 0) {
    // DTR and RTS drop, as a local close drops them; then nothing more is sent.
    const std::string closing = client_.Closing();
    if (!closing.empty()) SendAll(closing, sys_.Now() + kCloseSendLongest);
    sys_.Shutdown(fd_, SHUT_WR);
    // Unread input is discarded here, so that the close is an orderly end
    // of the stream and not a reset that could throw away what was sent last.
    std::array<char, kReadChunk> buffer{};
    for (int i = 0; i < 64 && sys_.Read(fd_, buffer.data(), buffer.size()) > 0; ++i) {
    }
  }
  CloseSocket();
  stage_ = Stage::kClosed;
}

}  // namespace sd::platform
