// NetOpener: COM1 and COM2 by what names them. A network port
// ("tcp://HOST:PORT", "rfc2217://HOST:PORT") becomes a NetDevice that
// connects while the channel waits for it; anything else is a device path,
// handed to the opener of local ports. A malformed network port or a host
// that cannot be found is refused with 68 and the reason; a host name that
// may wait on a name server is looked up by the device, while it opens.
#pragma once

#include <memory>
#include <string>

#include "platform/system.h"
#include "port/serial_device.h"
#include "port/traffic_log.h"

namespace sd::platform {

class NetOpener : public SerialOpener {
 public:
  // `log` (may be nullptr) hears where each network open connected and the
  // settings agreed with the server.
  NetOpener(SerialOpener& local, std::string com1, std::string com2, TrafficLog* log,
            System& sys = RealSystem());

  std::unique_ptr<SerialDevice> Open(int comPort, const LineSettings& settings) override;

 private:
  SerialOpener& local_;
  std::string paths_[2];
  TrafficLog* log_;
  System& sys_;
};

}  // namespace sd::platform
