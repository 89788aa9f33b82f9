// The read command without its wiring: opens the channel, reads the
// instrument the options name, and puts one record a reading into the sink
// until what was asked has been read, the time is up, no reading comes for
// --timeout seconds, or an ending signal comes. Records are put whole and the
// sink is flushed before every wait, so a signal never cuts one and none
// waits in a buffer while the program waits for the instrument.
//
// Faults of the channel (DeviceFault) pass through to the caller, which says
// what failed and ends with status 3.
#pragma once

#include <functional>
#include <string>

#include "console/console.h"
#include "port/scale_port.h"
#include "read/read_options.h"
#include "read/record_sink.h"

namespace sd::read {

inline constexpr int kReadDone = 0;
inline constexpr int kReadNothing = 1;
inline constexpr int kReadUsage = 2;
inline constexpr int kReadPortFailed = 3;

struct ReadContext {
  Console& console;  // the clock and the one wait; its screen is never shown
  ScalePort& port;   // not yet open
  RecordSink& sink;
  std::function<std::string()> wallStamp;  // the record's `time`, taken now
  std::string portName;                    // the record's `port`
};

struct ReadResult {
  int status = kReadDone;
  std::string message;  // for stderr; empty when there is nothing to say
};

ReadResult RunRead(const ReadOptions& options, ReadContext& context);

}  // namespace sd::read
