// NetDevice: a COM port reached over the network, as a raw TCP stream or as
// telnet with the COM-PORT option. It opens without blocking (Settle): a
// host name not found at once is looked up by a child process, then each
// address it gave is tried in turn, all within 3 s; over RFC 2217 it then
// has the server set the line as the open asks and raise DTR and RTS, and
// waits at most 3 s more for the server to confirm. A host that cannot be
// found, a connection that cannot be made or a server that refuses is 68
// with the reason; a connection dropped while open is 57, latched once with
// its reason, after which the socket is no longer polled; a send the server
// does not take in time is 24, as on a local port.
//
// Whatever the server sends, no call blocks for it: each pass takes at most
// what one read gives, so that the caller's wait sees the keyboard, the
// signals and the deadlines between passes; the answers to the server's
// option requests are queued and sent as the socket takes them, the wait
// watching the socket for room while any are left.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codecs/com_port_client.h"
#include "platform/host_lookup.h"
#include "platform/net_address.h"
#include "platform/system.h"
#include "platform/unique_fd.h"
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
  NetDevice(System& sys, std::string name, NetTransport transport, std::string host,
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
  std::string LatchedReason() const override { return fault_ != 0 ? faultReason_ : ""; }

 private:
  enum class Stage { kIdle, kResolving, kConnecting, kNegotiating, kRetrying, kOpen, kClosed };

  void Begin(double now);
  void Resolve(double now);
  void Connect(double now);
  void NextAddress(double now);
  void Connected(double now);
  void Negotiate(double now);
  // `error` is 0 for the server's orderly close, else the errno.
  void LostWhileNegotiating(double now, int error);
  [[noreturn]] void Refuse(const std::string& reason);
  int Latch(int code, const std::string& reason);
  // Why the connection ended: `error` 0 for the server's orderly close.
  static std::string LossReason(int error);
  // Answers for the server, sent by Flush as the socket takes them.
  void Queue(const std::string& bytes, double now);
  // Sends what the socket takes of the queued answers without waiting; 0,
  // or the errno that broke the connection.
  int Flush(double now);
  // True when queued answers have not moved for as long as a send may wait.
  bool Stalled(double now) const;
  // The socket's events the wait watches: input while the queue has room,
  // room to send while answers are queued.
  void Watch();
  // Sends all of `bytes`, waiting for room until `deadline`; 0, or the
  // errno that broke the connection, or -1 when the deadline passed.
  int SendAll(std::string_view bytes, double deadline);
  // After the last bytes and the shutdown: what the server still sends is
  // read and dropped until it closes its end, or `deadline`; after that,
  // only what is waiting, a few reads at most.
  void DrainUntilClosed(double deadline);
  void Log(double now);
  void CloseSocket();

  System& sys_;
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
  UniqueFd fd_;
  UniqueFd epollFd_;            // the wait's view of the connect, then of the socket
  std::uint32_t watched_ = 0;   // the events epollFd_ watches the socket for
  double deadline_ = 0;         // of the stage under way
  double connectDeadline_ = 0;  // 3 s after the open began
  double connectedAt_ = 0;      // when the connection under way was made
  int retries_ = 0;             // connections the server closed before agreeing
  std::string lastReason_;
  std::string outbox_;      // answers for the server not yet sent
  double outboxMoved_ = 0;  // when the queued answers last went out, or began
  std::string early_;       // data that came with the server's last confirmation
  int fault_ = 0;
  std::string faultReason_;
};

}  // namespace sd::platform
