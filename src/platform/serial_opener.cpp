#include "platform/serial_opener.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

#include "platform/serial_device.h"
#include "port/device_fault.h"

namespace sd::platform {

namespace {

// Closes the descriptor of a port that could not be opened fully.
struct Held {
  SerialSystem& sys;
  int fd;
  ~Held() {
    if (fd >= 0) sys.Close(fd);
  }
  int Release() {
    const int released = fd;
    fd = -1;
    return released;
  }
};

}  // namespace

DeviceOpener::DeviceOpener(std::string com1Path, std::string com2Path, SerialSystem& sys)
    : paths_{std::move(com1Path), std::move(com2Path)}, sys_(sys) {}

std::unique_ptr<SerialDevice> DeviceOpener::Open(int comPort, const LineSettings& settings) {
  if (comPort != 1 && comPort != 2) {
    throw DeviceFault(kDeviceUnavailable, "no such port: COM" + std::to_string(comPort));
  }
  const std::string& path = paths_[comPort - 1];
  if (path.empty()) {
    throw DeviceFault(kDeviceUnavailable,
                      "COM" + std::to_string(comPort) + ": no device stands behind it");
  }
  const std::string name = "COM" + std::to_string(comPort) + " (" + path + ")";
  auto refuse = [&](const char* what, int error) {
    return DeviceFault(kDeviceUnavailable, name + ": " + what + " (" + std::strerror(error) + ")");
  };

  Held held{sys_, sys_.Open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)};
  if (held.fd < 0) throw refuse("cannot open", errno);
  if (sys_.Flock(held.fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    throw refuse(error == EWOULDBLOCK ? "in use by another program" : "cannot lock", error);
  }
  termios found{};
  if (sys_.GetAttr(held.fd, found) != 0) {
    // EIO: a registered node with no UART behind it; ENOTTY: not a serial port at all.
    throw refuse("no serial port behind this device", errno);
  }
  termios wanted{};
  if (!MakeLineSettings(found, settings, wanted)) {
    throw DeviceFault(kDeviceUnavailable,
                      name + ": no speed for " + std::to_string(settings.baud) + " baud");
  }
  if (sys_.SetAttr(held.fd, wanted) != 0) throw refuse("cannot set the line", errno);
  // From here the device gives the settings it found back when it closes.
  const int fd = held.Release();
  auto device = std::make_unique<TermiosDevice>(sys_, fd, name, settings, found);
  if (sys_.Ioctl(fd, TIOCEXCL, nullptr) != 0) throw refuse("cannot hold exclusively", errno);
  int lines = TIOCM_DTR | TIOCM_RTS;
  sys_.Ioctl(fd, TIOCMBIS, &lines);  // a pseudo-terminal has no modem lines
  // The receive queue starts empty. Output is left alone: on a
  // pseudo-terminal a flush would throw away what the last holder wrote
  // and the other side has not read yet.
  sys_.Flush(fd, TCIFLUSH);
  return device;
}

}  // namespace sd::platform
