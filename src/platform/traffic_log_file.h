// TrafficLogFile: the traffic log a technician can send to support. One line
// per event: every burst of bytes sent or received (hex and printable text),
// every open with its open string, every close, every fault with its code and
// the operating system's reason. The file is appended to, created with mode
// 0600, and never opened through a symbolic link.
#pragma once

#include <memory>
#include <string>

#include "port/traffic_log.h"

namespace sd::platform {

class TrafficLogFile : public TrafficLog {
 public:
  // nullptr with `error` set when the file cannot be opened safely.
  static std::unique_ptr<TrafficLogFile> Open(const std::string& path, std::string& error);
  ~TrafficLogFile() override;

  void Opened(double time, std::string_view openString) override;
  void Closed(double time) override;
  void Sent(double time, std::string_view bytes) override;
  void Received(double time, std::string_view bytes) override;
  void Fault(double time, int code, std::string_view reason) override;
  void Note(double time, std::string_view text) override;

  // The line written for a burst of bytes: "<time> <dir> <n> | hex | text".
  static std::string BurstLine(double time, const char* direction, std::string_view bytes);

 private:
  explicit TrafficLogFile(int fd) : fd_(fd) {}
  void Line(const std::string& line);
  int fd_;
};

}  // namespace sd::platform
