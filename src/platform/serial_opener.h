// DeviceOpener: COM1 and COM2 as device paths (a serial port, a USB adapter,
// a pseudo-terminal). Opens a port raw and exclusively with DTR and RTS
// raised, under a UUCP lock file as well as flock and TIOCEXCL, so that no
// other serial program opens it meanwhile. A port that is missing, held by
// another program (or lock), not permitted, without a UART behind its node,
// the program's own terminal, the system console or a pseudo-terminal master
// is refused with 68, the device's name and the system's reason.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/system.h"
#include "port/serial_device.h"

namespace sd::platform {

class DeviceOpener : public SerialOpener {
 public:
  // `lockDir` holds the UUCP lock files ("/var/lock" on a real machine);
  // `sysRoot` is where sysfs names the active consoles ("/sys").
  DeviceOpener(std::string com1Path, std::string com2Path, System& sys = RealSystem(),
               std::string lockDir = "/var/lock", std::string sysRoot = "/sys");

  std::unique_ptr<SerialDevice> Open(int comPort, const LineSettings& settings) override;
  // Opens one device path as Open does; `name` is what its faults call it
  // ("COM1 (/dev/ttyUSB0)", or the path alone where there are no COM ports).
  std::unique_ptr<SerialDevice> OpenPath(const std::string& name, const std::string& path,
                                         const LineSettings& settings);

 private:
  // Refuses what is no serial port for this program to take: its own
  // terminal, the system console and a pseudo-terminal's master.
  void RefuseOwnTerminal(const std::string& name, const std::string& path);
  // Whether `device` is /dev/console or a tty that sysfs names among the
  // active consoles.
  bool IsConsole(dev_t device);

  std::string paths_[2];
  System& sys_;
  std::string lockDir_;
  std::string sysRoot_;
};

}  // namespace sd::platform
