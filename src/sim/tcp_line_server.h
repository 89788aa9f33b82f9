// TcpLineServer: a simulated instrument served on a TCP port, raw, so that
// the network path can be tried without hardware. One client at a time: a
// connection made while one is served is closed at once. Each client gets a
// new instrument from the factory, paced at the line speed given, since
// nothing on a raw stream tells the instrument what the program set.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/unique_fd.h"
#include "sim/instrument.h"
#include "sim/line_server.h"

namespace sd::sim {

class TcpLineServer {
 public:
  using Factory = std::function<std::unique_ptr<Instrument>()>;

  // Listens on `host` and `port` ("0": any free port). Throws
  // std::runtime_error with the reason when it cannot.
  TcpLineServer(const std::string& host, const std::string& port, LineSpeed speed, Factory factory);
  ~TcpLineServer();
  TcpLineServer(const TcpLineServer&) = delete;
  TcpLineServer& operator=(const TcpLineServer&) = delete;

  // Where it listens, "127.0.0.1:2000" or "[::1]:2000".
  const std::string& Address() const { return address_; }
  void Stop();  // idempotent

 private:
  void Serve();

  platform::UniqueFd listenFd_;
  platform::UniqueFd wakeFd_;
  std::string address_;
  LineSpeed speed_;
  Factory factory_;
  std::thread thread_;
};

}  // namespace sd::sim
