#include "platform/serial_opener.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>

#include "platform/codecs/sysfs_text.h"
#include "platform/port_list.h"
#include "platform/serial_device.h"
#include "platform/uucp_lock.h"
#include "port/device_fault.h"
#include "port/node_access.h"

namespace sd::platform {

namespace {

// /dev/tty (the opener's controlling terminal) and /dev/ptmx.
constexpr unsigned kTtyMajor = 5;
constexpr unsigned kControllingTtyMinor = 0;
constexpr unsigned kConsoleMinor = 1;
constexpr unsigned kPtmxMinor = 2;
constexpr std::size_t kMostAttribute = 4096;

// Closes the descriptor of a port that could not be opened fully.
struct Held {
  System& sys;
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

// The device with its lock file: the lock goes when the device is closed.
class LockedDevice : public SerialDevice {
 public:
  LockedDevice(std::unique_ptr<TermiosDevice> device, std::unique_ptr<UucpLock> lock,
               std::string note)
      : device_(std::move(device)), lock_(std::move(lock)), note_(std::move(note)) {}
  ~LockedDevice() override { LockedDevice::Close(); }

  int ReadAvailable(std::string& out, std::size_t max) override {
    return device_->ReadAvailable(out, max);
  }
  void Write(std::string_view bytes) override { device_->Write(bytes); }
  int PollFd() const override { return device_->PollFd(); }
  ModemLines Lines() override { return device_->Lines(); }
  void Close() override {
    device_->Close();
    lock_.reset();
  }
  std::string LatchedReason() const override { return device_->FaultReason(); }
  std::string OpenNote() const override { return note_; }

 private:
  std::unique_ptr<TermiosDevice> device_;
  std::unique_ptr<UucpLock> lock_;
  std::string note_;
};

// A small sysfs attribute; empty when it cannot be read.
std::string ReadAttribute(System& sys, const std::string& path) {
  Held held{sys, sys.Open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  std::string text;
  char buffer[256];
  while (held.fd >= 0 && text.size() < kMostAttribute) {
    const ssize_t n = ReadSome(sys, held.fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// Who may open the node at `path` (after its links), for a user it refused.
std::string AccessAdvice(System& sys, const std::string& path) {
  struct stat node {};
  if (sys.Stat(path.c_str(), node) != 0) return {};
  constexpr mode_t kOwner = S_IRUSR | S_IWUSR, kGroup = S_IRGRP | S_IWGRP,
                   kOthers = S_IROTH | S_IWOTH;
  NodeAccess access;
  access.owner = UserName(node.st_uid);
  access.group = GroupName(node.st_gid);
  access.ownerMay = (node.st_mode & kOwner) == kOwner;
  access.groupMay = (node.st_mode & kGroup) == kGroup;
  access.othersMay = (node.st_mode & kOthers) == kOthers;
  access.rootGroup = node.st_gid == 0;
  return sd::AccessAdvice(access);
}

DeviceFault Refusal(const std::string& name, const std::string& what, int error) {
  return DeviceFault(kDeviceUnavailable, name + ": " + what + " (" + std::strerror(error) + ")",
                     name, error);
}

}  // namespace

DeviceOpener::DeviceOpener(std::string com1Path, std::string com2Path, System& sys,
                           std::string lockDir, std::string sysRoot)
    : paths_{std::move(com1Path), std::move(com2Path)},
      sys_(sys),
      lockDir_(std::move(lockDir)),
      sysRoot_(std::move(sysRoot)) {}

std::unique_ptr<SerialDevice> DeviceOpener::Open(int comPort, const LineSettings& settings) {
  if (comPort != 1 && comPort != 2) {
    throw DeviceFault(kDeviceUnavailable, "no such port: COM" + std::to_string(comPort));
  }
  const std::string& path = paths_[comPort - 1];
  const std::string com = "COM" + std::to_string(comPort);
  if (path.empty())
    throw DeviceFault(kDeviceUnavailable, com + ": no device stands behind it", com);
  return OpenPath(com + " (" + path + ")", path, settings);
}

bool DeviceOpener::IsConsole(dev_t device) {
  if (major(device) == kTtyMajor && minor(device) == kConsoleMinor) return true;
  // The names are the console's ttys ("tty0 ttyS0"); each one's number is in
  // its own folder, so a device reached by any name or link is found.
  const std::string ttys = sysRoot_ + "/class/tty/";
  for (const std::string& name : ConsoleNames(ReadAttribute(sys_, ttys + "console/active"))) {
    const auto number = DeviceNumber(ReadAttribute(sys_, ttys + name + "/dev"));
    if (number && number->first == major(device) && number->second == minor(device)) return true;
  }
  return false;
}

void DeviceOpener::RefuseOwnTerminal(const std::string& name, const std::string& path) {
  struct stat target {};
  if (sys_.Stat(path.c_str(), target) != 0 || !S_ISCHR(target.st_mode)) return;
  const auto refuse = [&](const std::string& what) {
    return DeviceFault(kDeviceUnavailable, name + ": " + what, name);
  };
  if (major(target.st_rdev) == kTtyMajor && minor(target.st_rdev) == kPtmxMinor) {
    throw refuse("a pseudo-terminal master, not a serial port");
  }
  if (major(target.st_rdev) == kTtyMajor && minor(target.st_rdev) == kControllingTtyMinor) {
    throw refuse("the program's own terminal, not a serial port");
  }
  // Set to the line's settings and held, it would take the machine's
  // console away from the system.
  if (IsConsole(target.st_rdev)) throw refuse("the system console, not for an instrument");
  // Everything sent to the program's own terminal would land on its screen.
  for (int fd : {0, 1}) {
    struct stat own {};
    termios settings{};
    if (sys_.Fstat(fd, own) == 0 && S_ISCHR(own.st_mode) && own.st_rdev == target.st_rdev &&
        sys_.GetAttr(fd, settings) == 0) {
      throw refuse("the program's own terminal, not a serial port");
    }
  }
}

std::unique_ptr<SerialDevice> DeviceOpener::OpenPath(const std::string& name,
                                                     const std::string& path,
                                                     const LineSettings& settings) {
  RefuseOwnTerminal(name, path);
  UucpLock::Attempt lock = UucpLock::Take(sys_, lockDir_, path);
  if (lock.holder > 0) {
    throw DeviceFault(kDeviceUnavailable,
                      name + ": in use by another program (lock " + lock.lockPath +
                          " held by PID " + std::to_string(lock.holder) + ")",
                      name, EBUSY);
  }
  if (!lock.held.empty()) {
    throw DeviceFault(kDeviceUnavailable, name + ": in use by another program (" + lock.held + ")",
                      name, EBUSY);
  }

  Held held{sys_, sys_.Open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)};
  if (held.fd < 0) {
    const int error = errno;
    // EBUSY: another holder's exclusive mode (TIOCEXCL) turns away anyone
    // but root before the flock below is reached.
    if (error == EACCES || error == EPERM) {
      throw DeviceFault(kDeviceUnavailable, Refusal(name, "cannot open", error).reason(), name,
                        error, AccessAdvice(sys_, path));
    }
    throw Refusal(name, error == EBUSY ? "in use by another program" : "cannot open", error);
  }
  if (sys_.Flock(held.fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    throw Refusal(name, error == EWOULDBLOCK ? "in use by another program" : "cannot lock", error);
  }
  unsigned ptyNumber = 0;
  if (sys_.Ioctl(held.fd, TIOCGPTN, reinterpret_cast<int*>(&ptyNumber)) == 0) {
    throw DeviceFault(kDeviceUnavailable, name + ": a pseudo-terminal master, not a serial port",
                      name);
  }
  termios found{};
  if (sys_.GetAttr(held.fd, found) != 0) {
    // EIO: a registered node with no UART behind it; ENOTTY: not a serial port at all.
    throw Refusal(name, "no serial port behind this device", errno);
  }
  termios wanted{};
  if (!MakeLineSettings(found, settings, wanted)) {
    throw DeviceFault(kDeviceUnavailable,
                      name + ": no speed for " + std::to_string(settings.baud) + " baud", name);
  }
  if (sys_.SetAttr(held.fd, TCSANOW, wanted) != 0)
    throw Refusal(name, "cannot set the line", errno);
  // From here the device gives the settings it found back when it closes.
  const int fd = held.Release();
  auto device = std::make_unique<LockedDevice>(
      std::make_unique<TermiosDevice>(sys_, fd, name, settings, found), std::move(lock.lock),
      lock.note.empty() ? std::string() : name + ": " + lock.note);
  if (sys_.Ioctl(fd, TIOCEXCL, nullptr) != 0) throw Refusal(name, "cannot hold exclusively", errno);
  int lines = TIOCM_DTR | TIOCM_RTS;
  sys_.Ioctl(fd, TIOCMBIS, &lines);  // a pseudo-terminal has no modem lines
  // The receive queue starts empty. Output is left alone: on a
  // pseudo-terminal a flush would throw away what the last holder wrote
  // and the other side has not read yet.
  sys_.Flush(fd, TCIFLUSH);
  return device;
}

}  // namespace sd::platform
