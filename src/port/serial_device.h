// The serial device beneath ScalePort: a real port (platform/), a pseudo-
// terminal, or the virtual-time bench's line. It moves bytes and reports
// faults; everything the channel promises is built on it in ScalePort.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace sd {

struct LineSettings {
  int baud = 9600;
  char parity = 'E';  // 'E', 'O' or 'N'
  int dataBits = 7;
  int stopBits = 1;
  bool operator==(const LineSettings&) const = default;

  // Start bit, data bits, parity bit and stop bits.
  int BitsPerCharacter() const { return 1 + dataBits + (parity == 'N' ? 0 : 1) + stopBits; }
  // One character's time on the line, in seconds.
  double CharacterTime() const {
    return static_cast<double>(BitsPerCharacter()) / (baud > 1 ? baud : 1);
  }
};

struct ModemLines {
  bool cts = false;
  bool dsr = false;
  bool cd = false;
};

class SerialDevice {
 public:
  virtual ~SerialDevice() = default;
  // Appends what up to `max` received bytes hold to `out` without blocking
  // (a marked line may decode them into fewer), leaving the rest in the
  // device. Returns 0; or 57 once a marked parity or framing error, a break,
  // an I/O error or a hang-up has been seen; or 69 once the device reports
  // received bytes lost (an overrun), where it can tell; or 24 once a
  // network server has stopped taking what the device must answer it. The
  // bytes before a fault are delivered first.
  virtual int ReadAvailable(std::string& out, std::size_t max) = 0;
  // Sends all of `bytes`; throws DeviceFault(57) when the device fails.
  virtual void Write(std::string_view bytes) = 0;
  // The descriptor the wait polls for received bytes; -1 when there is none.
  virtual int PollFd() const = 0;
  virtual ModemLines Lines() = 0;
  // Drains output, drops DTR and RTS, discards unread input, releases the port.
  virtual void Close() = 0;
  // The system's reason for the fault ReadAvailable reported ("COM1
  // (/dev/ttyUSB0): hang-up", "... read failed (Input/output error)"); empty
  // while there is none or where the device cannot tell.
  virtual std::string LatchedReason() const { return {}; }
  // Something the traffic log should hear about this open (for instance that
  // no lock file could be taken); empty when there is nothing to say.
  virtual std::string OpenNote() const { return {}; }
  // A port reached over the network is still connecting, or agreeing on the
  // line settings, when the opener returns it. Settle moves it on without
  // blocking and is true once it carries bytes; until then the caller waits
  // on PollFd until `wakeBy` at the latest and asks again. Throws
  // DeviceFault(68) with the reason when the connection cannot be made.
  virtual bool Settle(double now, double& wakeBy) {
    (void)now;
    (void)wakeBy;
    return true;
  }
};

class SerialOpener {
 public:
  virtual ~SerialOpener() = default;
  // Opens COM1 or COM2 (comPort 1 or 2) raw with `settings`, DTR and RTS
  // raised. Throws DeviceFault(68) when the port is missing, held by another
  // program or not permitted.
  virtual std::unique_ptr<SerialDevice> Open(int comPort, const LineSettings& settings) = 0;
};

}  // namespace sd
