// NetDevice: a COM port reached over the network, as a raw TCP stream or as
// telnet with the COM-PORT option. It opens without blocking (Settle): a
// host name not found at once is looked up by a child process, then each
// address it gave is tried in turn, all within 3 s; over RFC 2217 it then
// has the server set the line as the open asks and raise DTR and RTS, and
// waits at most 3 s more for the server to confirm. A host that cannot be
// found, a connection that cannot be made or a server that refuses is 68
// with the reason; a connection dropped while open is 57, latched once,
// after which the socket is no longer polled; a send the server does not
// take in time is 24, as on a local port.
#pragma once

#include <sys/socket.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codecs/com_port_client.h"
#include "platform/host_lookup.h"
#include "platform/net_address.h"
#include "platform/net_system.h"
#include "port/net_url.h"
#include "port/serial_device.h"
#include "port/traffic_log.h"

namespace sd::platform {

class NetDevice : public SerialDevice {
 public:
  static constexpr double kConnectTimeout = 3.0;
  static constexpr double kSettingsTimeout = 3.0;

  // `name` is how faults and the log name the port ("COM1 (tcp://h:2000)").
  // `addresses` are those `host` was found at already; with none, the open
  // looks `host` up first, for the TCP port `port`.
  NetDevice(NetSystem& sys, std::string name, NetTransport transport, std::string host,
            std::string port, std::vector<NetAddress> addresses, const LineSettings& line,
            TrafficLog* log);
  ~NetDevice() override;
  NetDevice(const NetDevice&) = delete;
  NetDevice& operator=(const NetDevice&) = delete;

  bool Settle(double now, double& wakeBy) override;
  int ReadAvailable(std::string& out, std::size_t max) override;
  void Write(std::string_view bytes) override;
  int PollFd() const override;
  ModemLines Lines() override;
  void Close() override;

 private:
  enum class Stage { kIdle, kResolving, kConnecting, kNegotiating, kRetrying, kOpen, kClosed };
  static constexpr double kRetryDelay = 0.1;

  void Begin(double now);
  void Resolve(double now);
  void Connect(double now);
  void NextAddress(double now);
  void Connected(double now);
  void Negotiate(double now);
  void LostWhileNegotiating(double now, const std::string& reason);
  [[noreturn]] void Refuse(const std::string& reason);
  int Latch(std::string reason);
  // Sends all of `bytes`, waiting for room until `deadline`; 0, or the
  // errno that broke the connection, or -1 when the deadline passed.
  int SendAll(std::string_view bytes, double deadline);
  void Log(double now);
  void CloseSocket();

  NetSystem& sys_;
  std::string name_;
  NetTransport transport_;
  std::string host_;
  std::string port_;
  HostLookup lookup_;
  std::vector<NetAddress> addresses_;
  std::size_t next_ = 0;
  LineSettings line_;
  TrafficLog* log_;
  ComPortClient client_;
  Stage stage_ = Stage::kIdle;
  int fd_ = -1;
  int epollFd_ = -1;            // wakes the wait when a connect ends
  double deadline_ = 0;         // of the stage under way
  double connectDeadline_ = 0;  // 3 s after the open began
  std::string lastReason_;
  int fault_ = 0;
};

}  // namespace sd::platform
