// Helpers for the network port tests: a listening socket of the test's own
// on the loopback, a recording traffic log, a device driven with handed-in
// time, and a channel whose console waits in poll for real.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/console.h"
#include "platform/monotonic_clock.h"
#include "platform/net_opener.h"
#include "platform/serial_opener.h"
#include "port/scale_port.h"
#include "port/traffic_log.h"
#include "tests/platform/serial_test_support.h"

namespace sd::platform::testing {

// A TCP socket bound to 127.0.0.1 on a free port; listening unless told not to.
struct Listener {
  int fd = -1;
  int port = 0;
  explicit Listener(bool listening = true, int backlog = 4) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    if (listening) ::listen(fd, backlog);
  }
  ~Listener() {
    if (fd >= 0) ::close(fd);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  // The next connection, waited for at most 2 s; -1 when none came.
  int Accept() const {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) return -1;
    return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  }
  std::string Url(const char* scheme = "tcp") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port);
  }
};

// A server of the test's own on the loopback that serves one client with a
// script, in a thread of its own: the script gets the accepted socket and
// this server, whose Wait and Stream end once the test is over (or after
// 20 s), so that the destructor always ends the thread.
class ScriptedServer {
 public:
  using Script = std::function<void(int peer, ScriptedServer& server)>;
  // `receiveBuffer` (bytes, 0 for the system's) makes a server that reads
  // nothing stop taking bytes soon.
  explicit ScriptedServer(Script script, int receiveBuffer = 0) {
    if (receiveBuffer > 0) {
      ::setsockopt(listener_.fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    ::pipe2(stop_, O_CLOEXEC);
    thread_ = std::thread([this, script = std::move(script)] {
      if (!Wait(listener_.fd, POLLIN)) return;
      const int peer = ::accept4(listener_.fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) return;
      script(peer, *this);
      ::close(peer);
    });
  }
  ~ScriptedServer() {
    ::close(stop_[1]);
    thread_.join();
    ::close(stop_[0]);
  }
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;
  std::string Url(const char* scheme) const { return listener_.Url(scheme); }

  // Waits until `fd` shows `events`; false once the test is over.
  bool Wait(int fd, short events) {
    const double left = end_ - MonotonicSeconds();
    if (left <= 0) return false;
    pollfd p[2] = {{fd, events, 0}, {stop_[0], POLLIN, 0}};
    return ::poll(p, 2, static_cast<int>(left * 1000) + 1) > 0 && p[1].revents == 0;
  }
  // Sends `bytes` whole, the socket blocking; false if the connection broke.
  static bool Send(int peer, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // Sends `pattern` again and again, as fast as the client takes it, until
  // the test is over or the connection breaks.
  void Stream(int peer, std::string_view pattern) {
    std::string block;
    while (block.size() < 64 * 1024) block += pattern;
    std::size_t at = 0;
    while (Wait(peer, POLLOUT)) {
      const ssize_t n =
          ::send(peer, block.data() + at, block.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno != EAGAIN) return;
      if (n > 0) at = (at + static_cast<std::size_t>(n)) % pattern.size();
    }
  }

 private:
  Listener listener_;
  double end_ = MonotonicSeconds() + 20;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

// What a server that does the COM-PORT option sends to agree to it and to
// confirm 9600 baud, 7 data bits, even parity and 1 stop bit.
inline std::string AgreeTo9600E71() {
  const char bytes[] =
      "\xFF\xFD\x2C"
      "\xFF\xFA\x2C\x65\x00\x00\x25\x80\xFF\xF0\xFF\xFA\x2C\x66\x07\xFF\xF0"
      "\xFF\xFA\x2C\x67\x03\xFF\xF0\xFF\xFA\x2C\x68\x01\xFF\xF0";
  return std::string(bytes, sizeof bytes - 1);
}

// Every event of the channel, one text each.
class RecordingLog : public TrafficLog {
 public:
  void Opened(double, std::string_view text) override {
    lines.push_back("OPEN " + std::string(text));
  }
  void Closed(double) override { lines.push_back("CLOSE"); }
  void Sent(double, std::string_view) override {}
  void Received(double, std::string_view) override {}
  void Fault(double, int code, std::string_view reason) override {
    lines.push_back("FAULT " + std::to_string(code) + " " + std::string(reason));
  }
  void Note(double, std::string_view text) override { lines.push_back(std::string(text)); }
  bool Has(const std::string& part) const {
    for (const std::string& line : lines) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::string All() const {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
  }
  std::vector<std::string> lines;
};

// Drives `device` with the handed-in time `now` for up to `rounds` times
// 10 ms of real time: true once ready; a fault passes out.
inline bool SettleFor(SerialDevice& device, double now, int rounds = 100) {
  double wakeBy = 0;
  for (int i = 0; i < rounds; ++i) {
    if (device.Settle(now, wakeBy)) return true;
    pollfd p{device.PollFd(), POLLIN, 0};
    ::poll(&p, device.PollFd() >= 0 ? 1 : 0, 10);
  }
  return false;
}

// The channel with COM1 named by `url` (a network port) and COM2 a path that
// does not exist, on a console that polls, its traffic log recorded.
struct Channel {
  explicit Channel(const std::string& url)
      : local(url, "/nonexistent/com2"),
        opener(local, url, "/nonexistent/com2", &log),
        console(io),
        port(opener, console) {
    port.SetLog(&log);
    console.SetReceiver(&port);
  }
  ~Channel() { console.SetReceiver(nullptr); }
  RecordingLog log;
  DeviceOpener local;
  NetOpener opener;
  PollIo io;
  Console console;
  ScalePort port;
};

}  // namespace sd::platform::testing
