// Helpers for the network port tests: a listening socket of the test's own
// on the loopback, a recording traffic log, a device driven with handed-in
// time, and a channel whose console waits in poll for real.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/console.h"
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
