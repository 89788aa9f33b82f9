#include "platform/serial_device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/serial_speed.h"
#include "port/device_fault.h"

namespace sd::platform {

namespace {

// Output still queued at close may take this much longer than its bytes need
// at the line speed; after that it is discarded rather than hold the close.
constexpr double kDrainMargin = 0.5;
constexpr double kDrainLongest = 3.0;
constexpr int kDrainPollMs = 5;
// A write may take this much longer than its bytes need before it counts as
// a transfer that did not complete in time.
constexpr double kWriteMargin = 1.0;
constexpr std::size_t kReadChunk = 4096;

unsigned long long Overruns(const serial_icounter_struct& counters) {
  // A byte the UART had no room for, or one the driver's buffer had none for.
  return static_cast<unsigned long long>(counters.overrun) +
         static_cast<unsigned long long>(counters.buf_overrun);
}

std::string Reason(const std::string& name, const char* what, int error) {
  return name + ": " + what + " (" + std::strerror(error) + ")";
}

}  // namespace

bool MakeLineSettings(const termios& found, const LineSettings& line, termios& out) {
  const std::optional<speed_t> speed = SpeedForBaud(line.baud);
  if (!speed) return false;
  out = found;
  cfmakeraw(&out);
  out.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
  out.c_cflag |= (line.dataBits == 7 ? CS7 : CS8) | CLOCAL | CREAD;
  if (line.stopBits == 2) out.c_cflag |= CSTOPB;
  out.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // Seven data bits without parity strip the eighth as well: a no-op on a
  // UART, which delivers seven, and the one mark of them a pseudo-terminal
  // keeps (it forces CS8), so that the other end can tell.
  if (line.dataBits == 7 && line.parity == 'N') out.c_iflag |= ISTRIP;
  if (line.parity != 'N') {
    out.c_cflag |= PARENB;
    if (line.parity == 'O') out.c_cflag |= PARODD;
    out.c_iflag |= INPCK | PARMRK;
    out.c_iflag &= ~static_cast<tcflag_t>(ISTRIP | IGNPAR | IGNBRK | BRKINT);
  }
  out.c_cc[VMIN] = 1;
  out.c_cc[VTIME] = 0;
  cfsetispeed(&out, *speed);
  cfsetospeed(&out, *speed);
  return true;
}

TermiosDevice::TermiosDevice(System& sys, int fd, std::string name, const LineSettings& line,
                             const termios& found)
    : sys_(sys),
      fd_(sys, fd),
      name_(std::move(name)),
      line_(line),
      found_(found),
      marked_(line.parity != 'N') {
  serial_icounter_struct counters{};
  counted_ = sys_.Counters(fd_.get(), counters) == 0;
  if (counted_) overrunsAtOpen_ = Overruns(counters);
}

TermiosDevice::~TermiosDevice() {
  Close();
}

int TermiosDevice::Latch(std::string reason, int code) {
  if (fault_ == 0) {
    fault_ = code;
    faultReason_ = std::move(reason);
  }
  return fault_;
}

int TermiosDevice::ReadAvailable(std::string& out, std::size_t max) {
  if (!fd_.valid()) return 0;
  if (fault_ != 0) return fault_;
  std::array<char, kReadChunk> buffer;  // filled by each read, never read beyond it
  bool received = false;
  while (max > 0) {
    const std::size_t asked = std::min(max, buffer.size());
    const ssize_t n = ReadSome(sys_, fd_.get(), buffer.data(), asked);
    if (n > 0) {
      const std::string_view raw(buffer.data(), static_cast<std::size_t>(n));
      max -= static_cast<std::size_t>(n);
      received = true;
      if (!marked_) {
        out.append(raw);
      } else {
        switch (decoder_.Decode(raw, out)) {
          case LineMark::kNone:
            break;
          case LineMark::kCharacterError:
            return Latch(name_ + ": parity or framing error");
          case LineMark::kBreak:
            return Latch(name_ + ": break received");
        }
      }
      // A read that gives less than it was asked for has taken all the device
      // held: asking again would only return EAGAIN. A hang-up shows in the
      // next read, which the wait's poll (POLLHUP) brings about.
      if (static_cast<std::size_t>(n) < asked) break;
      continue;
    }
    if (n == 0) return Latch(name_ + ": hang-up");
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    return Latch(Reason(name_, "read failed", errno));
  }
  // Bytes are lost only while bytes come, so the counters are read only then.
  if (received && LostBytes()) {
    return Latch(name_ + ": receive overrun, bytes were lost", kBufferOverflow);
  }
  return 0;
}

bool TermiosDevice::LostBytes() {
  if (!counted_) return false;
  serial_icounter_struct counters{};
  if (sys_.Counters(fd_.get(), counters) != 0) {
    counted_ = false;
    return false;
  }
  return Overruns(counters) > overrunsAtOpen_;
}

void TermiosDevice::Write(std::string_view bytes) {
  if (!fd_.valid()) throw DeviceFault(kDeviceIoError, name_ + ": not open");
  const double deadline =
      sys_.Now() + static_cast<double>(bytes.size()) * line_.CharacterTime() + kWriteMargin;
  switch (WriteWithin(sys_, fd_.get(), bytes, deadline)) {
    case WriteEnd::kDone:
      return;
    case WriteEnd::kFailed: {
      const int error = errno;
      Latch(Reason(name_, "write failed", error));
      throw DeviceFault(kDeviceIoError, Reason(name_, "write failed", error));
    }
    case WriteEnd::kLate:
      // The output queue stayed full past the time the bytes take on the line.
      throw DeviceFault(kDeviceTimeout, name_ + ": output did not drain in time");
    case WriteEnd::kHungUp:
      Latch(name_ + ": hang-up");
      throw DeviceFault(kDeviceIoError, name_ + ": hang-up");
  }
}

ModemLines TermiosDevice::Lines() {
  int status = 0;
  if (!fd_.valid() || sys_.Ioctl(fd_.get(), TIOCMGET, &status) != 0) return {};
  return {(status & TIOCM_CTS) != 0, (status & TIOCM_DSR) != 0, (status & TIOCM_CAR) != 0};
}

void TermiosDevice::Drain() {
  int queued = 0;
  if (sys_.Ioctl(fd_.get(), TIOCOUTQ, &queued) != 0) return;
  const double deadline =
      sys_.Now() + std::min(kDrainLongest, queued * line_.CharacterTime() + kDrainMargin);
  while (queued > 0 && sys_.Now() < deadline) {
    sys_.Poll(nullptr, 0, kDrainPollMs);
    if (sys_.Ioctl(fd_.get(), TIOCOUTQ, &queued) != 0) return;
  }
}

bool TermiosDevice::SetLine(const LineSettings& line, std::string& why) {
  if (!fd_.valid() || fault_ != 0) {
    why = fault_ != 0 ? faultReason_ : name_ + ": not open";
    return false;
  }
  termios settings{};
  if (!MakeLineSettings(found_, line, settings)) {
    why = name_ + ": no speed for " + std::to_string(line.baud) + " baud";
    return false;
  }
  Drain();  // what is still going out goes at the settings it was written for
  if (sys_.SetAttr(fd_.get(), TCSANOW, settings) != 0) {
    // The C library reports EINVAL when the device kept other data bits or
    // parity than asked, as a pseudo-terminal does (it keeps CS8 and no
    // parity): the line is set as far as the device can, which is all a
    // pseudo-terminal carries.
    const int error = errno;
    termios kept{};
    const bool asFarAsItCan =
        error == EINVAL && sys_.GetAttr(fd_.get(), kept) == 0 &&
        cfgetospeed(&kept) == cfgetospeed(&settings) &&
        (kept.c_cflag & (CSTOPB | PARODD)) == (settings.c_cflag & (CSTOPB | PARODD));
    if (!asFarAsItCan) {
      why = Reason(name_, "cannot set the line", error);
      return false;
    }
  }
  sys_.Flush(fd_.get(), TCIFLUSH);
  line_ = line;
  marked_ = line.parity != 'N';
  decoder_ = ParityMarkDecoder{};
  return true;
}

void TermiosDevice::Close() {
  if (!fd_.valid()) return;
  if (fault_ == 0) Drain();
  int lines = TIOCM_DTR | TIOCM_RTS;
  sys_.Ioctl(fd_.get(), TIOCMBIC, &lines);  // a pseudo-terminal has no modem lines
  // A pseudo-terminal keeps the exclusive flag after this close while its
  // other end stays open: clear it, or the next open by a user fails.
  sys_.Ioctl(fd_.get(), TIOCNXCL, nullptr);
  // Output is thrown away only when the drain left some, so that the close
  // cannot hang: on a pseudo-terminal, whose queue reads empty at once,
  // flushing output would throw away what the other side has not read yet.
  int queued = 0;
  const bool outputLeft =
      fault_ != 0 || sys_.Ioctl(fd_.get(), TIOCOUTQ, &queued) != 0 || queued > 0;
  sys_.Flush(fd_.get(), outputLeft ? TCIOFLUSH : TCIFLUSH);
  sys_.SetAttr(fd_.get(), TCSANOW, found_);
  sys_.Flock(fd_.get(), LOCK_UN);
  fd_.Reset();
}

}  // namespace sd::platform
