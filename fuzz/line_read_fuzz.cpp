// Any byte stream on a line with parity checking on, as the kernel marks it
// (0xFF doubled, 0xFF 0x00 before a character in error, 0xFF 0x00 0x00 for a
// break), read as lines through the real serial device and the channel's
// queue: every read ends (no byte for 1.0 s ends it as incomplete), no line is
// longer than the bound, no line holds a CR that ended it, and the lines give
// back exactly the received characters, NULs and ending CRs aside, in order:
// all of them, or, once a mark or an overflow has ended the channel, a first
// part of them. A mark is raised as 57 exactly when the stream holds one.
// The stream is over once the line has handed over every byte and a read
// finds none queued: a short incomplete line says nothing, since the bound
// counts the dropped NULs too.
//
// The first byte says how many bytes the kernel hands over per read.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "console/console.h"
#include "platform/serial_device.h"
#include "platform/system.h"
#include "port/device_fault.h"
#include "port/scale_port.h"

namespace {

// A clock that jumps to each deadline.
class FuzzIo : public sd::Io {
 public:
  double Now() override { return now_; }
  std::string ReadKey() override { return ""; }
  void Wait(double deadline, int) override {
    if (++waits_ > 1000000) std::abort();  // a read that never ends
    now_ = deadline == sd::kForever ? now_ + 1.0 : std::max(now_, deadline);
  }
  void Show(const sd::Screen&) override {}

 private:
  double now_ = 0;
  long waits_ = 0;
};

// The kernel's side of the port: the marked bytes, handed over `burst` at a
// time; every other call succeeds and changes nothing.
class MarkedLine : public sd::platform::System {
 public:
  MarkedLine(std::string raw, std::size_t burst) : raw_(std::move(raw)), burst_(burst) {}
  ssize_t Read(int, void* buffer, size_t size) override {
    const std::size_t n = std::min({size, raw_.size() - at_, burst_});
    if (n == 0) {
      errno = EAGAIN;
      return -1;
    }
    raw_.copy(static_cast<char*>(buffer), n, at_);
    at_ += n;
    return static_cast<ssize_t>(n);
  }
  bool Drained() const { return at_ == raw_.size(); }
  ssize_t Write(int, const void*, size_t size) override { return static_cast<ssize_t>(size); }
  int Poll(pollfd* fds, nfds_t count, int) override {
    for (nfds_t i = 0; i < count; ++i) fds[i].revents = 0;
    return 0;
  }
  int Close(int) override { return 0; }
  int Flock(int, int) override { return 0; }
  int GetAttr(int, termios&) override { return 0; }
  int SetAttr(int, int, const termios&) override { return 0; }
  int Flush(int, int) override { return 0; }
  int Ioctl(int, unsigned long, int* argument) override {
    if (argument != nullptr) *argument = 0;
    return 0;
  }

 private:
  std::string raw_;
  std::size_t at_ = 0;
  std::size_t burst_;
};

class FuzzOpener : public sd::SerialOpener {
 public:
  FuzzOpener(MarkedLine& line, int fd) : line_(line), fd_(fd) {}
  std::unique_ptr<sd::SerialDevice> Open(int, const sd::LineSettings& settings) override {
    return std::make_unique<sd::platform::TermiosDevice>(line_, fd_, "COM1", settings, termios{});
  }

 private:
  MarkedLine& line_;
  int fd_;
};

struct Expected {
  std::string characters;  // received, NULs left out
  bool marked = false;     // a character error or a break ends the stream
};

// What the line carries, read straight from the marking rules.
Expected Unmark(const std::string& raw) {
  Expected expected;
  for (std::size_t i = 0; i < raw.size();) {
    const char byte = raw[i];
    if (byte != '\xFF') {
      if (byte != '\0') expected.characters.push_back(byte);
      ++i;
      continue;
    }
    if (i + 1 >= raw.size()) break;  // a mark cut at the end: not yet seen
    const char next = raw[i + 1];
    if (next == '\0') {
      expected.marked = i + 2 < raw.size();
      break;
    }
    expected.characters.push_back('\xFF');
    if (next != '\xFF' && next != '\0') expected.characters.push_back(next);
    i += 2;
  }
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t burst = 1 + data[0] % 64;
  const std::string raw(reinterpret_cast<const char*>(data + 1), size - 1);
  const Expected expected = Unmark(raw);

  const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (fd < 0) return 0;
  MarkedLine line(raw, burst);
  FuzzIo io;
  sd::Console console(io);
  FuzzOpener opener(line, fd);
  std::string kept;  // the lines as read, each complete one with its CR
  int fault = 0;
  {
    sd::ScalePort port(opener, console);
    console.SetReceiver(&port);
    port.Open("COM1:9600,E,7,1,CS,DS,CD");
    try {
      for (std::size_t reads = 0; reads <= raw.size() + 1; ++reads) {
        const sd::LineRead read = port.ReadLine();
        if (read.text.size() > sd::ScalePort::kMaxLineLength) std::abort();
        for (std::size_t i = 0; i < read.text.size(); ++i) {
          if (read.text[i] == '\0') std::abort();
          if (read.text[i] == '\r' && (i == 0 || read.text[i - 1] != '\n')) std::abort();
        }
        kept += read.text;
        if (read.complete) kept += '\r';
        if (!read.complete && line.Drained() && port.Queued().empty()) break;
      }
    } catch (const sd::DeviceFault& e) {
      fault = e.code();
    }
    console.SetReceiver(nullptr);
  }
  ::close(fd);

  if (fault != 0 && fault != sd::kDeviceIoError && fault != sd::kBufferOverflow) std::abort();
  if (fault != sd::kBufferOverflow && (fault == sd::kDeviceIoError) != expected.marked) {
    std::abort();
  }
  // No character invented, none lost, none out of order.
  if (fault == 0) {
    if (kept != expected.characters) std::abort();
  } else if (expected.characters.compare(0, kept.size(), kept) != 0) {
    std::abort();
  }
  return 0;
}
