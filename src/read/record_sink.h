// RecordSink: where the read command's records go: standard output as JSON
// Lines or CSV, or a broker. Put takes a record; Flush sends on what Put
// kept, and the command calls it before every wait, so that no record is
// held back while the program waits for the instrument. A sink that talks
// to the network is also a WaitWatch, driven from inside the same wait.
#pragma once

#include <string>

#include "console/wait_watch.h"
#include "read/record.h"

namespace sd::read {

// Thrown by a sink whose reader has gone: `reason` is empty when that is
// the reader's own choice (a pipe closed by `head -1`), which ends the
// command quietly; otherwise it says what failed.
struct SinkClosed {
  std::string reason;
  int status = 1;  // the command's exit status when there is a reason
};

class RecordSink : public WaitWatch {
 public:
  virtual void Put(const Record& record) = 0;
  // The record just put, `times` times more, as one after the other: a scale
  // at rest sends a run of frames alike, whose records of one pass are
  // alike too. Only a sink that takes them at once says so in TakesRuns.
  virtual bool TakesRuns() const { return false; }
  virtual void PutAgain(const Record& record, long long times) {
    for (long long i = 0; i < times; ++i) Put(record);
  }
  virtual void Flush() {}
  // True once every record put has reached its reader (a broker's
  // acknowledgement); the command waits for it before it ends.
  virtual bool Delivered() const { return true; }
  // What has not been delivered, for the message when the wait gives up.
  virtual std::string Undelivered() const { return {}; }
  // After the last record: ends the sink's work, such as telling a broker
  // that the instrument goes offline; the command waits, within --timeout,
  // until Ended().
  virtual void End(double now) { (void)now; }
  virtual bool Ended() const { return true; }
};

}  // namespace sd::read
