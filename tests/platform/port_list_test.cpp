// The port list walks sysfs and /dev; here both are a fake tree in a
// temporary folder, laid out as the kernel lays them out.
#include "platform/port_list.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace sd::platform {
namespace {

namespace fs = std::filesystem;

class FakeMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/scaledemo-ports-XXXXXX";
    root_ = mkdtemp(pattern);
    dev_ = root_ + "/dev";
    sys_ = root_ + "/sys";
    fs::create_directories(dev_ + "/serial/by-id");
    fs::create_directories(sys_ + "/class/tty");
    fs::create_directories(sys_ + "/bus/serial-base/drivers/port");
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  void Driver(const std::string& device, const std::string& bus, const std::string& driver) {
    fs::create_directories(sys_ + "/bus/" + bus + "/drivers/" + driver);
    fs::create_directory_symlink(sys_ + "/bus/" + bus + "/drivers/" + driver, device + "/driver");
    fs::create_directory_symlink(sys_ + "/bus/" + bus, device + "/subsystem");
  }
  // A tty in /sys/class/tty with its node in /dev; `device` (under
  // /sys/devices) stands behind it when not empty.
  void Tty(const std::string& name, const std::string& device, mode_t mode = 0660) {
    const std::string cls = sys_ + "/class/tty/" + name;
    fs::create_directories(cls);
    if (!device.empty()) {
      fs::create_directories(sys_ + "/devices/" + device);
      fs::create_directory_symlink(sys_ + "/devices/" + device, cls + "/device");
    }
    Write(dev_ + "/" + name, "");
    chmod((dev_ + "/" + name).c_str(), mode);
  }

  std::string root_, dev_, sys_;
};

std::string OwnGroup() {
  const group* g = getgrgid(getegid());
  return g != nullptr ? g->gr_name : std::to_string(getegid());
}

std::string OwnUser() {
  const passwd* p = getpwuid(geteuid());
  return p != nullptr ? p->pw_name : std::to_string(geteuid());
}

TEST_F(FakeMachine, EveryTtyWithADeviceIsListedWithWhatItIsAndWhoMayOpenIt) {
  // A PC's UART behind the serial core's own port device; it is the console.
  Tty("ttyS0", "pnp0/00:00/00:00:0/00:00:0.0");
  Write(sys_ + "/class/tty/ttyS0/type", "4\n");
  Driver(sys_ + "/devices/pnp0/00:00/00:00:0/00:00:0.0", "serial-base", "port");
  Driver(sys_ + "/devices/pnp0/00:00", "pnp", "serial");
  // Registered with no UART behind it: left out.
  Tty("ttyS1", "platform/serial8250/tty/ttyS1");
  Write(sys_ + "/class/tty/ttyS1/type", "0\n");
  Tty("ttyS10", "platform/serial8250/tty/ttyS10", 0600);
  Write(sys_ + "/class/tty/ttyS10/type", "4\n");
  Driver(sys_ + "/devices/platform/serial8250", "platform", "serial8250");
  // An ARM board's UART.
  Tty("ttyAMA0", "platform/fe201000.serial");
  Driver(sys_ + "/devices/platform/fe201000.serial", "amba", "uart-pl011");
  // A USB adapter whose product string carries a terminal escape.
  const std::string usb = "pci0000:00/usb1/1-1";
  Tty("ttyUSB0", usb + "/1-1:1.0/ttyUSB0");
  Driver(sys_ + "/devices/" + usb + "/1-1:1.0/ttyUSB0", "usb-serial", "ftdi_sio");
  Write(sys_ + "/devices/" + usb + "/idVendor", "0403\n");
  Write(sys_ + "/devices/" + usb + "/idProduct", "6001\n");
  Write(sys_ + "/devices/" + usb + "/manufacturer", "FTDI\n");
  Write(sys_ + "/devices/" + usb + "/product", "FT232R\x1b[2J USB UART\n");
  Write(sys_ + "/devices/" + usb + "/serial", "A123\n");
  // Virtual terminals and the console's own node have no device.
  Tty("tty1", "");
  Tty("console", "");
  Write(sys_ + "/class/tty/console/active", "tty0 ttyS0\n");
  fs::create_symlink("../../ttyUSB0",
                     dev_ + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A123-if00-port0");
  fs::create_symlink("../../ttyUSB9", dev_ + "/serial/by-id/usb-gone-if00-port0");

  const std::string group = OwnGroup();
  const bool root = geteuid() == 0;
  EXPECT_EQ(
      ListSerialPorts(dev_, sys_),
      (std::vector<std::string>{
          dev_ + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A123-if00-port0 -> " + dev_ + "/ttyUSB0",
          dev_ + "/ttyAMA0: driver uart-pl011, you may open it (group " + group + ")",
          dev_ +
              "/ttyS0: driver serial, the system console: not for an instrument, you "
              "may open it (group " +
              group + ")",
          dev_ + "/ttyS10: driver serial8250, you may open it",
          dev_ +
              "/ttyUSB0: driver ftdi_sio, USB 0403:6001 FTDI FT232R?[2J USB UART, "
              "serial A123, you may open it (group " +
              group + ")",
      }));

  // A node this user may not read and write: said so, with who may.
  chmod((dev_ + "/ttyS10").c_str(), 0);
  const std::vector<SerialPortInfo> ports = FindSerialPorts(dev_, sys_);
  ASSERT_EQ(ports.size(), 4u);
  EXPECT_EQ(ports[2].name, "ttyS10");
  EXPECT_EQ(ports[2].mayOpen, root);
  if (!root) {
    EXPECT_EQ(
        DescribePort(ports[2]),
        dev_ + "/ttyS10: driver serial8250, you may not open it (only " + OwnUser() + " may)");
  }
}

TEST_F(FakeMachine, NoPortOrOnlyTheConsoleIsSaidSo) {
  const std::vector<std::string> none{"no serial ports found"};
  EXPECT_EQ(ListSerialPorts(root_ + "/none", root_ + "/none"), none);
  EXPECT_EQ(ListSerialPorts(dev_, sys_), none);
  Tty("tty1", "");  // a virtual terminal is no serial port
  EXPECT_EQ(ListSerialPorts(dev_, sys_), none);

  Tty("ttyS0", "pnp0/00:00/00:00:0/00:00:0.0", 0600);
  Write(sys_ + "/class/tty/ttyS0/type", "4\n");
  Tty("console", "");
  Write(sys_ + "/class/tty/console/active", "tty0 ttyS0\n");
  const std::vector<std::string> lines = ListSerialPorts(dev_, sys_);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].find(dev_ + "/ttyS0: the system console: not for an instrument"), 0u)
      << lines[0];
  EXPECT_EQ(lines[1], "no serial ports found besides the system console");
}

}  // namespace
}  // namespace sd::platform
