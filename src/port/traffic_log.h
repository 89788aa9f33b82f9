// TrafficLog: what the channel reports to a log a technician can send to
// support. ScalePort calls it, when one is set, for every open, close, byte
// and fault.
#pragma once

#include <string_view>

#include "console/io.h"

namespace sd {

class TrafficLog {
 public:
  virtual ~TrafficLog() = default;
  virtual void Opened(double time, std::string_view openString) = 0;
  virtual void Closed(double time) = 0;
  virtual void Sent(double time, std::string_view bytes) = 0;
  // Every read of the device, also one that found nothing (`bytes` empty).
  virtual void Received(double time, std::string_view bytes) = 0;
  virtual void Fault(double time, int code, std::string_view reason) = 0;
  // A remark about the channel that is no fault: a lock file not taken, the
  // address a network port reached, the line settings agreed with its server.
  virtual void Note(double /*time*/, std::string_view /*text*/) {}
  // When the log wants to hear of a read even if the line stays quiet (the
  // end of a burst it holds back): the channel's wait wakes for it.
  virtual double Due() const { return kForever; }
};

}  // namespace sd
