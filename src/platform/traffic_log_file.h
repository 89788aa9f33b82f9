// TrafficLogFile: the traffic log a technician can send to support. One line
// per event, each starting with the wall-clock time (ISO 8601, local time
// with its offset, to the microsecond) and the channel's monotonic seconds:
// every burst of bytes sent, every burst received (bytes less than two
// character times apart, at most 32 a line; written once the burst is over),
// every open with its open string, every close, every fault with its code
// and the system's reason, and notes such as a lock file not taken. The
// file is appended to and created with mode 0600; a symbolic link, a file
// with a second hard link and anything but a regular file (a FIFO, a
// directory) are refused, and the open never blocks. A write that fails (a
// full disk) stops the log for the rest of the run and is kept, for the
// program to tell when it ends, while the session goes on.
#pragma once

#include <ctime>
#include <memory>
#include <string>

#include "platform/system.h"
#include "platform/unique_fd.h"
#include "port/receive_bursts.h"
#include "port/traffic_log.h"

namespace sd::platform {

class TrafficLogFile : public TrafficLog {
 public:
  // nullptr with `error` set when the file cannot be opened safely.
  static std::unique_ptr<TrafficLogFile> Open(const std::string& path, std::string& error,
                                              System& sys = RealSystem());
  ~TrafficLogFile() override;

  void Opened(double time, std::string_view openString) override;
  void Closed(double time) override;
  void Sent(double time, std::string_view bytes) override;
  void Received(double time, std::string_view bytes) override;
  void Fault(double time, int code, std::string_view reason) override;
  void Note(double time, std::string_view text) override;
  // The end of the burst being received, so that it is written then, not at
  // the next event: a run that is killed loses nothing it received.
  double Due() const override { return bursts_.OverAt(); }

  // Writes the burst still being received.
  void Flush();
  // Why the log stopped ("cannot write the traffic log FILE: ..."); empty while it works.
  const std::string& WriteFailure() const { return failure_; }

  // "2026-03-14T09:26:53.589793+01:00": `local` is the broken-down local
  // time of `seconds` (with its offset from UTC in tm_gmtoff).
  static std::string WallStamp(const std::tm& local, long microseconds);
  // What follows the stamps for a burst of bytes: "<dir> <n> | hex | text".
  static std::string BurstText(const char* direction, std::string_view bytes);

 private:
  TrafficLogFile(System& sys, int fd, std::string path)
      : sys_(sys), fd_(sys, fd), path_(std::move(path)) {}
  // One line for an event at `time` on the channel's clock.
  void Line(double time, const std::string& text);
  void WriteBursts(const std::vector<ReceiveBursts::Burst>& bursts);
  std::string Stamps(double time);

  System& sys_;
  UniqueFd fd_;
  std::string path_;
  ReceiveBursts bursts_;
  std::string failure_;
};

}  // namespace sd::platform
