/*
 * Gathers serial port records from sysfs and the device directory, then turns them into lines of
 * text. FindSerialPorts walks the tty class, drops entries with no hardware behind them, fills one
 * record per port through the Read helpers, sorts the records and last joins the by-id links to
 * them. ListSerialPorts calls it and passes each record to DescribePort. A detail that cannot be
 * looked up leaves its field empty or false rather than dropping the port.
 */
#include "platform/port_list.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/codecs/sysfs_text.h"
#include "platform/system.h"

namespace sd::platform {

namespace fs = std::filesystem;

namespace {

// Tested before each 256-byte read; 16 full reads make exactly 4096, so the text never grows past
// it.
constexpr std::size_t kMostAttribute = 4096;

// A file that cannot be opened gives empty text, since the stream starts out failed. The last,
// short read also fails the stream, yet gcount still tells its bytes, so they are appended before
// the loop tests the stream again.
std::string ReadAttribute(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  char buffer[256];
  while (in && text.size() < kMostAttribute) {
    in.read(buffer, sizeof buffer);
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  return text;
}

// ttyS10 sorts after ttyS9.
bool NaturalLess(const std::string& a, const std::string& b) {
  const auto digits = [](const std::string& s) { return s.find_first_of("0123456789"); };
  const size_t da = digits(a), db = digits(b);
  // Numbers are compared only when the text before them is equal and nothing but digits follows:
  // ttyS9 and ttyS10 share "ttyS", and 9 < 10. At most nine digits are taken, so stoul cannot
  // overflow; other names compare as plain text.
  if (da != std::string::npos && db != std::string::npos && a.substr(0, da) == b.substr(0, db) &&
      a.find_first_not_of("0123456789", da) == std::string::npos &&
      b.find_first_not_of("0123456789", db) == std::string::npos && a.size() - da < 10 &&
      b.size() - db < 10) {
    return std::stoul(a.substr(da)) < std::stoul(b.substr(db));
  }
  return a < b;
}

// The USB device above a tty's device in sysfs: the first directory up the
// path that has an idVendor.
void ReadUsb(const fs::path& device, const std::string& sysRoot, SerialPortInfo& port) {
  std::error_code ec;
  // The class entry is a link; only its resolved path has the real parent devices to climb
  // through.
  fs::path at = fs::canonical(device, ec);
  if (ec) return;
  const fs::path root = fs::canonical(sysRoot, ec);
  for (; !ec && at.has_relative_path() && at != root; at = at.parent_path()) {
    // A missing idVendor leaves ec clear and the climb goes on; another error sets ec and ends the
    // loop.
    if (!fs::exists(at / "idVendor", ec)) continue;
    port.usbId = SysfsText(ReadAttribute(at / "idVendor"), 4) + ":" +
                 SysfsText(ReadAttribute(at / "idProduct"), 4);
    port.manufacturer = SysfsText(ReadAttribute(at / "manufacturer"));
    port.product = SysfsText(ReadAttribute(at / "product"));
    port.serial = SysfsText(ReadAttribute(at / "serial"));
    return;
  }
}

// The driver of a tty's device; above the serial core's own port and
// controller devices (subsystem serial-base, driver "port" and "ctrl"), the
// driver of the hardware they belong to.
std::string ReadDriver(const fs::path& device, const std::string& sysRoot) {
  std::error_code ec;
  fs::path at = fs::canonical(device, ec);
  if (ec) return {};
  const fs::path root = fs::canonical(sysRoot, ec);
  for (; !ec && at.has_relative_path() && at != root; at = at.parent_path()) {
    // Kept apart from ec, which ends the loop: a directory without a driver link is ordinary and
    // must not stop the climb.
    std::error_code none;
    const fs::path driver = fs::read_symlink(at / "driver", none);
    if (none) continue;
    if (fs::read_symlink(at / "subsystem", none).filename() == "serial-base") continue;
    return SysfsText(driver.filename().string());
  }
  return {};
}

// When the node cannot be examined, mayOpen stays false and group and owner stay empty.
void ReadAccess(SerialPortInfo& port) {
  struct stat st {};
  System& sys = RealSystem();
  if (sys.Stat(port.device.c_str(), st) != 0) return;
  port.mayOpen = sys.Access(port.device.c_str(), R_OK | W_OK) == 0;
  // The group needs both bits: mode 0660 names it, 0640 leaves it empty.
  if ((st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP)) port.group = GroupName(st.st_gid);
  port.owner = UserName(st.st_uid);
}

}  // namespace

std::string GroupName(gid_t gid) {
  char buffer[4096];
  group entry{};
  group* found = nullptr;
  // A group that does not exist also returns 0, but with found null, so both are tested. The name
  // lies in the local buffer and must be copied out before returning.
  if (getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    return SysfsText(found->gr_name);
  }
  return std::to_string(gid);
}

std::string UserName(uid_t uid) {
  char buffer[4096];
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    return SysfsText(found->pw_name);
  }
  return std::to_string(uid);
}

std::vector<SerialPortInfo> FindSerialPorts(const std::string& devRoot,
                                            const std::string& sysRoot) {
  std::error_code ec;
  const fs::path ttys = fs::path(sysRoot) / "class" / "tty";
  const std::vector<std::string> consoles =
      ConsoleNames(ReadAttribute(ttys / "console" / "active"));
  std::vector<SerialPortInfo> ports;
  // With ec given, a missing directory yields no entries instead of throwing.
  for (const auto& entry : fs::directory_iterator(ttys, ec)) {
    SerialPortInfo port;
    port.name = entry.path().filename().string();
    if (ConsoleNames(port.name) != std::vector<std::string>{port.name}) continue;
    const fs::path device = entry.path() / "device";
    std::error_code missing;
    if (!fs::exists(device, missing)) continue;  // a virtual terminal or a pty: no hardware
    // A type that is unreadable or unparsable counts as 0, so that ttyS is skipped too.
    if (port.name.rfind("ttyS", 0) == 0 &&
        UartType(ReadAttribute(entry.path() / "type")).value_or(0) == 0) {
      continue;  // a registered node with no UART behind it
    }
    port.device = devRoot + "/" + port.name;
    port.driver = ReadDriver(device, sysRoot);
    ReadUsb(device, sysRoot, port);
    port.console = std::find(consoles.begin(), consoles.end(), port.name) != consoles.end();
    ReadAccess(port);
    ports.push_back(std::move(port));
  }
  std::sort(ports.begin(), ports.end(), [](const SerialPortInfo& a, const SerialPortInfo& b) {
    return NaturalLess(a.name, b.name);
  });

  const std::string byIdDir = devRoot + "/serial/by-id";
  std::vector<std::pair<std::string, std::string>> links;
  for (const auto& entry : fs::directory_iterator(byIdDir, ec)) {
    std::error_code bad;
    const fs::path target = fs::read_symlink(entry.path(), bad);
    if (bad) continue;
    links.emplace_back(entry.path().filename().string(), LinkTarget(byIdDir, target.string()));
  }
  // Directory order is arbitrary; sorting by name here puts each port's byId in a stable order.
  std::sort(links.begin(), links.end());
  for (const auto& [name, target] : links) {
    for (SerialPortInfo& port : ports) {
      // The port's path goes through LinkTarget as well, so that both sides are compared in the
      // same form.
      if (LinkTarget("/", port.device) == target) port.byId.push_back(byIdDir + "/" + name);
    }
  }
  return ports;
}

// Builds, for instance, "/dev/ttyUSB0: driver ftdi_sio, USB 0403:6001, you may open it (group
// dialout)"; empty fields are left out, the access part is always there.
std::string DescribePort(const SerialPortInfo& port) {
  std::string text = port.device + ":";
  bool first = true;
  const auto add = [&text, &first](const std::string& part) {
    text += (first ? " " : ", ") + part;
    first = false;
  };
  if (!port.driver.empty()) add("driver " + port.driver);
  if (!port.usbId.empty()) {
    std::string usb = "USB " + port.usbId;
    if (!port.manufacturer.empty()) usb += " " + port.manufacturer;
    if (!port.product.empty()) usb += " " + port.product;
    add(usb);
    if (!port.serial.empty()) add("serial " + port.serial);
  }
  if (port.console) add("the system console: not for an instrument");
  std::string access = port.mayOpen ? "you may open it" : "you may not open it";
  if (!port.group.empty()) {
    // The owner is named only when the user may not open the port and no group may.
    access += port.mayOpen ? " (group " + port.group + ")" : " (group " + port.group + " may)";
  } else if (!port.mayOpen && !port.owner.empty()) {
    access += " (only " + port.owner + " may)";
  }
  add(access);
  return text;
}

std::vector<std::string> ListSerialPorts(const std::string& devRoot, const std::string& sysRoot) {
  const std::vector<SerialPortInfo> ports = FindSerialPorts(devRoot, sysRoot);
  std::vector<std::string> lines;
  for (const SerialPortInfo& port : ports) {
    for (const std::string& name : port.byId) lines.push_back(name + " -> " + port.device);
  }
  for (const SerialPortInfo& port : ports) lines.push_back(DescribePort(port));
  // Tested first because all_of is true for an empty list, which would otherwise get the console
  // message.
  if (ports.empty()) {
    lines.emplace_back("no serial ports found");
  } else if (std::all_of(ports.begin(), ports.end(),
                         [](const SerialPortInfo& port) { return port.console; })) {
    lines.emplace_back("no serial ports found besides the system console");
  }
  return lines;
}

}  // namespace sd::platform
