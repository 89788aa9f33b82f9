// TrafficLog: what the channel reports to a log a technician can send to
// support. ScalePort calls it, when one is set, for every open, close, byte
// and fault.
#pragma once

#include <string_view>

namespace sd {

class TrafficLog {
 public:
  virtual ~TrafficLog() = default;
  virtual void Opened(double time, std::string_view openString) = 0;
  virtual void Closed(double time) = 0;
  virtual void Sent(double time, std::string_view bytes) = 0;
  virtual void Received(double time, std::string_view bytes) = 0;
  virtual void Fault(double time, int code, std::string_view reason) = 0;
  // What a network port's device tells of its open: the address it reached
  // and the line settings it agreed with the server.
  virtual void Note(double time, std::string_view text) {
    (void)time;
    (void)text;
  }
};

}  // namespace sd
