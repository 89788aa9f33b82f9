// TermiosDevice: a serial port (or a pseudo-terminal) opened raw through
// termios. It holds the port exclusively while open, decodes marked line
// errors when parity is on, and reports a hang-up or an I/O error as 57 once,
// after which it is no longer polled; bytes the port lost (its overrun
// counters rose since the open, where it has them) are reported as 69. Close drains output for a
// bounded time, drops DTR and RTS, gives the exclusive hold back, discards unread input and
// restores the settings it found.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "platform/codecs/parity_mark.h"
#include "platform/system.h"
#include "platform/unique_fd.h"
#include "port/device_fault.h"
#include "port/serial_device.h"

namespace sd::platform {

// The raw settings for `line` on top of those the port had: no echo, no
// translation, no flow control, CLOCAL and CREAD; with parity, errors marked
// in the data (INPCK, PARMRK) and nothing stripped or ignored. False when the
// baud rate has no speed.
bool MakeLineSettings(const termios& found, const LineSettings& line, termios& out);

class TermiosDevice : public SerialDevice {
 public:
  // Takes ownership of `fd`, already locked, exclusive and set to `line`.
  TermiosDevice(System& sys, int fd, std::string name, const LineSettings& line,
                const termios& found);
  ~TermiosDevice() override;

  int ReadAvailable(std::string& out, std::size_t max) override;
  void Write(std::string_view bytes) override;
  int PollFd() const override { return fault_ == 0 ? fd_.get() : -1; }
  ModemLines Lines() override;
  void Close() override;

  // Why the device latched its fault; empty while it has none.
  const std::string& FaultReason() const { return faultReason_; }

 private:
  int Latch(std::string reason, int code = kDeviceIoError);
  // Whether the port's overrun counters rose since the open.
  bool LostBytes();
  void Drain();

  System& sys_;
  UniqueFd fd_;
  std::string name_;
  LineSettings line_;
  termios found_;
  bool marked_;
  ParityMarkDecoder decoder_;
  // The overrun counters at the open; none where the port keeps none.
  bool counted_ = false;
  unsigned long long overrunsAtOpen_ = 0;
  int fault_ = 0;
  std::string faultReason_;
};

}  // namespace sd::platform
