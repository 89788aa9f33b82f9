// ScalePort: the program's one serial channel to the instrument. It opens a
// device from an open string, keeps a bounded receive queue that the wait
// feeds in the background, and raises the channel's faults as DeviceFault:
// 64 for a refused open string, 68 for a port that cannot be opened, 24 for a
// handshake line that stays inactive past its time-out, 57 for a line error or
// hang-up, 69 when the device lost received bytes (its overrun counters rose).
// The queue never overflows: what does not fit stays in the device. A fault
// seen in the background is raised by the next read or test of the channel
// and forgotten by Close.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"
#include "port/open_spec.h"
#include "port/serial_device.h"
#include "port/traffic_log.h"

namespace sd {

// Thrown by Open when Esc is typed while a port reached over the network is
// still connecting: the mode that opened the channel is left as on Esc.
struct OpenAbandoned {};

struct LineRead {
  std::string text;
  bool complete = false;  // false: the line stopped (1.0 s without a byte) or ran too long
};

class ScalePort : public Receiver {
 public:
  // 8 KiB holds several seconds of the fastest instrument output while a menu
  // leaves the channel unread; more than that waits in the device.
  static constexpr std::size_t kQueueCapacity = 8192;
  // And after this many bytes (dropped NULs included) without a CR: no
  // instrument line is this long.
  static constexpr std::size_t kMaxLineLength = 1024;

  ScalePort(SerialOpener& opener, Console& console);
  ~ScalePort() override;

  void Close();
  void Open(std::string_view openString);
  bool IsOpen() const { return device_ != nullptr; }
  // Sets the line anew without closing the port (DTR and RTS stay up) and
  // drops what was queued. Throws DeviceFault(68) with the reason where the
  // device cannot (a raw network port), or the fault latched meanwhile.
  void SetLine(const LineSettings& line);
  // The line settings of the last open, or of the last SetLine.
  const LineSettings& Line() const { return options_.line; }

  // What a reading pass asks the channel. The device is asked at most once a
  // millisecond (AskDevice), so a pass costs one device read however it
  // takes its bytes.
  //
  // The bytes waiting, the device asked first (always while the queue is
  // empty, so that no byte waits longer than it must). Never waits.
  std::size_t Count();
  // The deadline for the wait of a loop that may have left bytes queued for
  // its next pass: now while any are (a look at the keyboard and the signals,
  // no sleep, since the device may hold nothing more to wake the wait),
  // `deadline` otherwise.
  double PassDeadline(double deadline) const { return HasQueued() ? console_.Now() : deadline; }
  // Throws away what is queued and what the device holds at this moment, and
  // no more, so that a line that never stops sending cannot hold the caller.
  // Raises a latched fault as a read would.
  void DropWaiting();
  // Up to n bytes, waiting for each; fewer when the line falls silent for 1.0 s.
  std::string Read(std::size_t n);
  // The queued bytes, left in the queue (Drop takes them), never waiting;
  // valid until the next call on the channel. The device is asked first
  // unless the queue holds `enough` bytes already or it was asked less than
  // a millisecond before `now`: then the next wait finds any newer byte at
  // once, so a streaming mode costs one wait and one device read per batch.
  std::string_view Waiting(double now, std::size_t enough = kQueueCapacity + 1);
  // The bytes already queued, without asking the device.
  std::string_view Queued() const { return std::string_view(queue_).substr(head_); }
  // Takes the first `n` queued bytes (at most what Waiting gave).
  void Drop(std::size_t n);
  // The line ReadLine would read after the first `skip` queued bytes, when
  // the queue already holds all of it (its CR, or `maxBytes` bytes without
  // one): taken with the bytes skipped, and true. Otherwise nothing is taken
  // and false: ReadLine waits for the rest.
  bool TakeQueuedLine(LineRead& line, std::size_t maxBytes = kMaxLineLength, std::size_t skip = 0);
  // The next line as protocol/instrument_line.h puts it together: bytes up
  // to the next CR (consumed, not returned); NUL dropped; an LF stays in the
  // line and a CR right after it does not end the line. Incomplete
  // after 1.0 s without a byte, once `maxBytes` bytes came without a CR, or
  // at `deadline` (on the console's clock).
  LineRead ReadLine(std::size_t maxBytes = kMaxLineLength, double deadline = kForever);
  // Sends the text unchanged, an LF after every CR under "LF". A fault
  // latched in the background is left to the next read or test.
  void Write(std::string_view text);
  void WriteLine(std::string_view text) { Write(std::string(text) + "\r"); }

  // The time one character takes on the line now open (start, data, parity
  // and stop bits at its baud rate).
  double CharacterTime() const;
  // How many bytes the latest device read that found any took: a few on a
  // line that trickles, thousands on one that streams.
  std::size_t LastRead() const { return lastRead_; }

  void SetLog(TrafficLog* log) { log_ = log; }
  bool Logging() const { return log_ != nullptr; }

  int PollFd() const override;
  void Receive() override;
  // The log's: a received burst is written once it is over.
  double Due() const override;

 private:
  // True while bytes already taken from the device wait in the queue; asks the
  // device nothing.
  bool HasQueued() const { return head_ < queue_.size(); }
  void RaiseLatched();
  // Moves what the device holds into the queue, unless it was asked less
  // than kReceiveInterval before `now` and not `always`; raises a latched fault.
  void AskDevice(double now, bool always);
  bool TakeByte(char& byte);
  bool AwaitByte(double deadline);
  void AwaitLine(bool ModemLines::*line, int timeoutMs, std::string_view name);
  void AwaitSettled();

  SerialOpener& opener_;
  Console& console_;
  TrafficLog* log_ = nullptr;
  std::unique_ptr<SerialDevice> device_;
  OpenOptions options_;
  std::string queue_;
  std::size_t head_ = 0;
  int latched_ = 0;
  std::string latchedReason_;
  double lastReceive_ = -1e300;
  bool filled_ = false;       // the last read took all the queue had room for
  std::size_t lastRead_ = 0;  // bytes of the latest read that found any
  static constexpr double kReceiveInterval = 0.001;
};

}  // namespace sd
