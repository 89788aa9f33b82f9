#include "platform/port_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace sd::platform {
namespace {

namespace fs = std::filesystem;

TEST(PortList, ByIdNamesResolvedThenPortsWithAUart) {
  char pattern[] = "/tmp/scaledemo-ports-XXXXXX";
  const std::string root = mkdtemp(pattern);
  const std::string dev = root + "/dev", sys = root + "/sys";
  fs::create_directories(dev + "/serial/by-id");
  for (const char* name :
       {"ttyS0", "ttyS1", "ttyS10", "ttyS2", "ttyUSB0", "ttyACM0", "tty1", "null"}) {
    std::ofstream(dev + "/" + name).put('\0');
  }
  for (const auto& [name, type] :
       {std::pair{"ttyS0", "4"}, {"ttyS1", "0"}, {"ttyS10", "4"}, {"ttyS2", "16"}}) {
    fs::create_directories(sys + "/class/tty/" + name);
    std::ofstream(sys + "/class/tty/" + name + "/type") << type << "\n";
  }
  fs::create_symlink("../../ttyUSB0", dev + "/serial/by-id/usb-Adapter_1234-if00-port0");

  EXPECT_EQ(
      ListSerialPorts(dev, sys),
      (std::vector<std::string>{
          dev + "/serial/by-id/usb-Adapter_1234-if00-port0 -> " + dev + "/ttyUSB0",
          dev + "/ttyACM0", dev + "/ttyS0", dev + "/ttyS2", dev + "/ttyS10", dev + "/ttyUSB0"}));
  fs::remove_all(root);
}

}  // namespace
}  // namespace sd::platform
