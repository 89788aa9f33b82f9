// DeviceOpener: COM1 and COM2 as device paths (a serial port, a USB adapter,
// a pseudo-terminal). Opens a port raw and exclusively with DTR and RTS
// raised; a port that is missing, held by another program, not permitted or
// without a UART behind its node is refused with 68 and the system's reason.
#pragma once

#include <memory>
#include <string>

#include "platform/serial_system.h"
#include "port/serial_device.h"

namespace sd::platform {

class DeviceOpener : public SerialOpener {
 public:
  DeviceOpener(std::string com1Path, std::string com2Path, SerialSystem& sys = SystemCalls());

  std::unique_ptr<SerialDevice> Open(int comPort, const LineSettings& settings) override;

 private:
  std::string paths_[2];
  SerialSystem& sys_;
};

}  // namespace sd::platform
