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
// The close's last requests and the server's end of the stream, at most this long.
constexpr double kCloseSendLongest = 0.2;
// Reads of what is waiting that a close makes once its time is up.
constexpr int kCloseReadsLongest = 64;
// Answers queued for a server that does not read them: beyond this, nothing
// more is read from it until they go out.
constexpr std::size_t kOutboxLimit = 64 * 1024;
// A server that closes the connection before it agrees to the settings is
// tried again after these pauses, each longer than the last, within the
// connect's 3 s.
constexpr std::array<double, 3> kRetryDelays = {0.1, 0.4, 1.0};
// A connection the server ends this soon, before it confirmed the settings,
// was turned away: the port is likely held by another client.
constexpr double kAtOnce = 1.0;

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
  epollFd_.Reset();
  fd_.Reset();
  watched_ = 0;
}

// Starts the connect to the next address the host name gave; one that fails
// at once is passed over for the one after it.
void NetDevice::NextAddress(double now) {
  while (next_ < addresses_.size()) {
    const NetAddress& address = addresses_[next_++];
    fd_.Reset();
    watched_ = 0;
    fd_ =
        UniqueFd(sys_, sys_.Socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd_.valid()) {
      lastReason_ = address.text + " (" + std::strerror(errno) + ")";
      continue;
    }
    const int result = sys_.Connect(fd_.get(), reinterpret_cast<const sockaddr*>(&address.address),
                                    address.length);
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
      event.data.fd = fd_.get();
      if (sys_.EpollControl(epollFd_.get(), EPOLL_CTL_ADD, fd_.get(), &event) != 0) {
        lastReason_ = address.text + " (" + std::strerror(errno) + ")";
        continue;
      }
      watched_ = EPOLLOUT;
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
  retries_ = 0;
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
  epollFd_ = UniqueFd(sys_, sys_.EpollCreate());
  if (!epollFd_.valid())
    Refuse(std::string("cannot wait for a connect (") + std::strerror(errno) + ")");
  stage_ = Stage::kConnecting;
  deadline_ = connectDeadline_;
  NextAddress(now);
}

void NetDevice::Connected(double now) {
  const NetAddress& address = addresses_[next_ - 1];
  // Instrument commands are a few bytes each: they go out at once.
  sys_.SetOption(fd_.get(), IPPROTO_TCP, TCP_NODELAY, 1);
  if (log_ != nullptr) log_->Note(now, "NET " + name_ + " connected to " + address.text);
  connectedAt_ = now;
  if (transport_ == NetTransport::kRaw) {
    // A raw stream sends nothing of its own: the wait polls the socket itself.
    epollFd_.Reset();
    watched_ = 0;
    stage_ = Stage::kOpen;
    return;
  }
  stage_ = Stage::kNegotiating;
  deadline_ = now + kSettingsTimeout;
  Queue(client_.Start(), now);
  if (const int error = Flush(now); error != 0) LostWhileNegotiating(now, error);
}

// A serial device server still closing the last connection (the channel is
// closed and opened again for every pass of a demand mode's menu) may close
// or reset the next one before it agrees to anything: within the connect's
// 3 s that is tried again a few times, each a little later. One that turns
// every connection away is most likely serving another client.
void NetDevice::LostWhileNegotiating(double now, int error) {
  const bool closed = error == 0 || error == ECONNRESET || error == EPIPE;
  std::string reason;
  if (closed && now - connectedAt_ < kAtOnce) {
    reason = "the server closed the connection at once: the port may be in use by another client";
  } else if (error == 0) {
    reason = "the server closed the connection before it confirmed the line settings";
  } else {
    reason = "cannot reach the server (" + std::string(std::strerror(error)) + ")";
  }
  const auto tries = static_cast<std::size_t>(retries_);
  if (tries >= kRetryDelays.size() || now + kRetryDelays[tries] >= connectDeadline_) {
    Refuse(reason);
  }
  if (log_ != nullptr) log_->Note(now, "NET " + name_ + ": " + reason + "; connecting again");
  CloseSocket();
  client_ = ComPortClient(line_);
  outbox_.clear();
  early_.clear();
  next_ = 0;
  ++retries_;
  stage_ = Stage::kRetrying;
  deadline_ = now + kRetryDelays[tries];
}

// One pass: what the socket takes of the answers, then one read of what the
// server sent. A server that streams without end is met a pass at a time,
// the caller's wait and its deadlines between passes.
void NetDevice::Negotiate(double now) {
  if (const int error = Flush(now); error != 0) return LostWhileNegotiating(now, error);
  if (outbox_.size() >= kOutboxLimit) return;  // the server takes its answers first
  std::array<char, kReadChunk> buffer{};
  const ssize_t n = sys_.Read(fd_.get(), buffer.data(), buffer.size());
  if (n == 0) return LostWhileNegotiating(now, 0);
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return;
    return LostWhileNegotiating(now, errno);
  }
  std::string reply;
  // Data after the last confirmation is the line's own: it is kept for the
  // first read.
  client_.Receive(std::string_view(buffer.data(), static_cast<std::size_t>(n)), early_, reply);
  Log(now);
  Queue(reply, now);
  if (client_.state() == ComPortClient::State::kRefused) Refuse(client_.refusal());
  if (const int error = Flush(now); error != 0) return LostWhileNegotiating(now, error);
  if (client_.state() == ComPortClient::State::kReady) {
    // Open, the device keeps its own time: answers still queued count from now.
    stage_ = Stage::kOpen;
    outboxMoved_ = sys_.Now();
  }
}

void NetDevice::Queue(const std::string& bytes, double now) {
  if (bytes.empty()) return;
  if (outbox_.empty()) outboxMoved_ = now;
  outbox_ += bytes;
}

int NetDevice::Flush(double now) {
  while (!outbox_.empty()) {
    const ssize_t n = sys_.Send(fd_.get(), outbox_.data(), outbox_.size());
    if (n > 0) {
      outbox_.erase(0, static_cast<std::size_t>(n));
      outboxMoved_ = now;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return n < 0 ? errno : EPIPE;
  }
  Watch();
  return 0;
}

bool NetDevice::Stalled(double now) const {
  return !outbox_.empty() && now - outboxMoved_ >= kWriteMargin;
}

void NetDevice::Watch() {
  if (!epollFd_.valid() || !fd_.valid()) return;
  const std::uint32_t wanted =
      (outbox_.size() < kOutboxLimit ? EPOLLIN : 0u) | (outbox_.empty() ? 0u : EPOLLOUT);
  if (wanted == watched_) return;
  epoll_event event{};
  event.events = wanted;
  event.data.fd = fd_.get();
  const int operation = watched_ == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
  if (sys_.EpollControl(epollFd_.get(), operation, fd_.get(), &event) == 0) watched_ = wanted;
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
    pollfd p{fd_.get(), POLLOUT, 0};
    if (sys_.Poll(&p, 1, 0) > 0) {
      const int error = sys_.PendingError(fd_.get());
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
    if (stage_ == Stage::kNegotiating && Stalled(now)) {
      Refuse("the server does not take the output");
    }
    if (stage_ == Stage::kNegotiating && now >= deadline_) {
      Refuse(
          "the server did not confirm the line settings within 3 s (does it do the COM-PORT "
          "option, RFC 2217?)");
    }
  }
  wakeBy = deadline_;
  if (stage_ == Stage::kNegotiating && !outbox_.empty()) {
    wakeBy = std::min(wakeBy, outboxMoved_ + kWriteMargin);
  }
  return stage_ == Stage::kOpen;
}

int NetDevice::PollFd() const {
  if (fault_ != 0) return -1;
  if (stage_ == Stage::kResolving) return lookup_.PollFd();
  if (stage_ == Stage::kConnecting) return epollFd_.get();
  if (stage_ != Stage::kNegotiating && stage_ != Stage::kOpen) return -1;
  return transport_ == NetTransport::kRfc2217 ? epollFd_.get() : fd_.get();
}

int NetDevice::Latch(int code, const std::string& reason) {
  if (fault_ == 0) {
    fault_ = code;
    faultReason_ = name_ + ": " + reason;
  }
  return fault_;
}

std::string NetDevice::LossReason(int error) {
  if (error == 0 || error == EPIPE) return "connection closed by the far end";
  if (error == ECONNRESET) return "connection reset";
  return std::string("connection lost (") + std::strerror(error) + ")";
}

int NetDevice::ReadAvailable(std::string& out, std::size_t max) {
  if (stage_ != Stage::kOpen) return 0;
  if (fault_ != 0) return fault_;
  if (!early_.empty()) {
    const std::size_t n = std::min(max, early_.size());
    out.append(early_, 0, n);
    early_.erase(0, n);
    max -= n;
  }
  const double now = sys_.Now();
  if (const int error = Flush(now); error != 0) return Latch(kDeviceIoError, LossReason(error));
  if (Stalled(now)) return Latch(kDeviceTimeout, "the server does not take the output");
  // At most `max` bytes a call, and nothing while the server leaves its
  // answers unread: however fast it sends, the call ends.
  std::array<char, kReadChunk> buffer{};
  while (max > 0 && outbox_.size() < kOutboxLimit) {
    const ssize_t n = ReadSome(sys_, fd_.get(), buffer.data(), std::min(max, buffer.size()));
    if (n > 0) {
      const std::string_view raw(buffer.data(), static_cast<std::size_t>(n));
      max -= static_cast<std::size_t>(n);
      if (transport_ == NetTransport::kRaw) {
        out.append(raw);
        continue;
      }
      std::string reply;
      client_.Receive(raw, out, reply);
      Log(now);
      Queue(reply, now);
      if (const int error = Flush(now); error != 0) {
        return Latch(kDeviceIoError, LossReason(error));
      }
      continue;
    }
    if (n == 0) return Latch(kDeviceIoError, LossReason(0));
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    return Latch(kDeviceIoError, LossReason(errno));
  }
  Watch();
  return 0;
}

int NetDevice::SendAll(std::string_view bytes, double deadline) {
  while (!bytes.empty()) {
    const ssize_t n = sys_.Send(fd_.get(), bytes.data(), bytes.size());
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
    pollfd p{fd_.get(), POLLOUT, 0};
    sys_.Poll(&p, 1, PollMs(left));
  }
  return 0;
}

void NetDevice::Write(std::string_view bytes) {
  if (stage_ != Stage::kOpen || !fd_.valid())
    throw DeviceFault(kDeviceIoError, name_ + ": not open");
  if (fault_ != 0) throw DeviceFault(fault_, faultReason_);
  // Answers still queued go first, whole, then the data.
  std::string escaped;
  if (transport_ == NetTransport::kRfc2217) {
    escaped.swap(outbox_);
    ComPortClient::Escape(bytes, escaped);
    bytes = escaped;
  }
  const double deadline =
      sys_.Now() + static_cast<double>(bytes.size()) * line_.CharacterTime() + kWriteMargin;
  const int error = SendAll(bytes, deadline);
  Watch();
  if (error < 0) throw DeviceFault(kDeviceTimeout, name_ + ": the server does not take the output");
  if (error > 0) {
    Latch(kDeviceIoError, LossReason(error));
    throw DeviceFault(kDeviceIoError, faultReason_);
  }
}

ModemLines NetDevice::Lines() {
  return transport_ == NetTransport::kRfc2217 ? client_.Lines() : ModemLines{};
}

void NetDevice::Close() {
  if (fd_.valid() && stage_ == Stage::kOpen && fault_ == 0) {
    // DTR and RTS drop, as a local close drops them; then nothing more is sent.
    const double deadline = sys_.Now() + kCloseSendLongest;
    std::string last;
    last.swap(outbox_);
    last += client_.Closing();
    if (!last.empty()) SendAll(last, deadline);
    sys_.Shutdown(fd_.get(), SHUT_WR);
    // Under RFC 2217 the server answers the last requests: it has had
    // everything once it closes its end. A socket closed before that meets
    // its answers with a reset, and a server may then drop the bytes that
    // came with them. A raw stream has nothing to answer: what is waiting is
    // read and dropped, so that the close is an orderly end of the stream.
    DrainUntilClosed(transport_ == NetTransport::kRfc2217 ? deadline : 0);
  }
  CloseSocket();
  stage_ = Stage::kClosed;
}

void NetDevice::DrainUntilClosed(double deadline) {
  std::array<char, kReadChunk> buffer{};
  int taken = 0;
  for (;;) {
    const ssize_t n = ReadSome(sys_, fd_.get(), buffer.data(), buffer.size());
    if (n == 0) return;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
    const double left = deadline - sys_.Now();
    if (left <= 0 && (n < 0 || ++taken >= kCloseReadsLongest)) return;
    if (n < 0) {
      pollfd p{fd_.get(), POLLIN, 0};
      sys_.Poll(&p, 1, PollMs(left));
    }
  }
}

}  // namespace sd::platform
