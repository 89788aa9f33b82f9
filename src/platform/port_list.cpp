#include "platform/port_list.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace sd::platform {

namespace fs = std::filesystem;

namespace {

bool HasUart(const std::string& sysRoot, const std::string& name) {
  std::ifstream type(sysRoot + "/class/tty/" + name + "/type");
  int value = 0;
  return type >> value && value != 0;
}

// ttyS10 sorts after ttyS9.
bool NaturalLess(const std::string& a, const std::string& b) {
  const auto digits = [](const std::string& s) { return s.find_first_of("0123456789"); };
  const size_t da = digits(a), db = digits(b);
  if (da != std::string::npos && db != std::string::npos && a.substr(0, da) == b.substr(0, db)) {
    return std::stoul(a.substr(da)) < std::stoul(b.substr(db));
  }
  return a < b;
}

}  // namespace

std::vector<std::string> ListSerialPorts(const std::string& devRoot, const std::string& sysRoot) {
  std::vector<std::string> lines;
  std::error_code ec;
  std::vector<std::string> byId;
  for (const auto& entry : fs::directory_iterator(devRoot + "/serial/by-id", ec)) {
    const fs::path target = fs::canonical(entry.path(), ec);
    if (ec) continue;
    byId.push_back(entry.path().string() + " -> " + target.string());
  }
  std::sort(byId.begin(), byId.end());
  lines.insert(lines.end(), byId.begin(), byId.end());

  std::vector<std::string> devices;
  for (const auto& entry : fs::directory_iterator(devRoot, ec)) {
    const std::string name = entry.path().filename().string();
    const bool serial = name.rfind("ttyS", 0) == 0, usb = name.rfind("ttyUSB", 0) == 0,
               acm = name.rfind("ttyACM", 0) == 0;
    if (!serial && !usb && !acm) continue;
    if (serial && !HasUart(sysRoot, name)) continue;
    devices.push_back(name);
  }
  std::sort(devices.begin(), devices.end(), NaturalLess);
  for (const std::string& name : devices) lines.push_back(devRoot + "/" + name);
  return lines;
}

}  // namespace sd::platform
