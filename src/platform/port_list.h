// The serial ports of this machine, for --list-ports: every tty that sysfs
// shows with a device behind it (ttyS, ttyUSB, ttyACM, ttyAMA, ttymxc, ttyTHS,
// ttyO and the rest; a ttyS only with a UART), each with its driver, the USB
// vendor, product and serial where there are any, the names under
// serial/by-id that stand for it, whether this user may open it and which
// group may, and whether it is the system console (never one for an
// instrument). Nothing is opened; what sysfs says is shown as safe text.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace sd::platform {

struct SerialPortInfo {
  std::string name;    // "ttyUSB0"
  std::string device;  // "/dev/ttyUSB0"
  std::string driver;  // "ftdi_sio"; empty when sysfs names none
  std::string usbId;   // "0403:6001"; empty for a port not on USB
  std::string manufacturer, product, serial;
  std::vector<std::string> byId;  // the serial/by-id names that stand for it
  bool console = false;           // named in the console's active list
  bool mayOpen = false;           // this user may read and write it
  std::string group;              // the group that may read and write it; empty when none
  std::string owner;              // the user who owns it
};

// `devRoot` and `sysRoot` are "/dev" and "/sys" on a real machine; in natural
// order (ttyS2 before ttyS10).
std::vector<SerialPortInfo> FindSerialPorts(const std::string& devRoot = "/dev",
                                            const std::string& sysRoot = "/sys");
// One line a port, after the by-id names each with the device it stands for;
// "no serial ports found" where there is none, and a last line saying so
// where the only ones are the system console.
std::vector<std::string> ListSerialPorts(const std::string& devRoot = "/dev",
                                         const std::string& sysRoot = "/sys");
std::string DescribePort(const SerialPortInfo& port);

// The names of a user and a group as safe text; the number where the system
// has no name for it.
std::string UserName(uid_t uid);
std::string GroupName(gid_t gid);

}  // namespace sd::platform
