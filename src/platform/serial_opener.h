// DeviceOpener: COM1 and COM2 as device paths (a serial port, a USB adapter,
// a pseudo-terminal). Opens a port raw and exclusively with DTR and RTS
// raised, under a UUCP lock file as well as flock and TIOCEXCL, so that no
// other serial program opens it meanwhile. A port that is missing, held by
// another program (or lock), not permitted, without a UART behind its node,
// the program's own terminal or a pseudo-terminal master is refused with 68,
// the device's name and the system's reason.
#pragma once

#include <memory>
#include <string>

#include "platform/serial_system.h"
#include "port/serial_device.h"

namespace sd::platform {

class DeviceOpener : public SerialOpener {
 public:
  // `lockDir` holds the UUCP lock files ("/var/lock" on a real machine).
  DeviceOpener(std::string com1Path, std::string com2Path, SerialSystem& sys = SystemCalls(),
               std::string lockDir = "/var/lock");

  std::unique_ptr<SerialDevice> Open(int comPort, const LineSettings& settings) override;

 private:
  // Opens one device path; `name` is "COM1 (/dev/ttyUSB0)".
  std::unique_ptr<SerialDevice> OpenPath(const std::string& name, const std::string& path,
                                         const LineSettings& settings);
  // Refuses what is no serial port for this program to take: its own
  // terminal and a pseudo-terminal's master.
  void RefuseOwnTerminal(const std::string& name, const std::string& path);

  std::string paths_[2];
  SerialSystem& sys_;
  std::string lockDir_;
};

}  // namespace sd::platform
