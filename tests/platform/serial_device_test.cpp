#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "modes/host/host_exchange.h"
#include "platform/pty.h"
#include "platform/serial_opener.h"
#include "port/device_fault.h"
#include "port/scale_port.h"
#include "port/traffic_log.h"
#include "tests/platform/serial_test_support.h"

namespace sd::platform {
namespace {

using namespace std::string_literals;
using testing::DeviceReadFor;
using testing::Fd;
using testing::PollIo;
using testing::ReadFor;

constexpr const char* kMissing = "/dev/scaledemo-no-such-port";

// The code and reason of the DeviceFault `body` raises; code 0 when none.
template <typename Body>
DeviceFault FaultOf(Body body) {
  try {
    body();
  } catch (const DeviceFault& fault) {
    return fault;
  }
  return DeviceFault(0, "");
}

// A pseudo-terminal with the far end's own handle on the slave, through which
// the test reads the settings the program set.
struct Line {
  Pty pty;
  Fd far{::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)};
  termios Settings() const {
    termios t{};
    EXPECT_EQ(tcgetattr(far.fd, &t), 0);
    return t;
  }
};

struct SettingsCase {
  LineSettings line;
  speed_t speed;
};

TEST(DeviceOpener, SetsSpeedParityAndStopBitsRawAsTheOtherSideSeesThem) {
  const SettingsCase cases[] = {
      {{9600, 'E', 7, 1}, B9600}, {{300, 'O', 7, 2}, B300},   {{1200, 'N', 8, 1}, B1200},
      {{4800, 'E', 7, 2}, B4800}, {{2400, 'O', 7, 1}, B2400}, {{115200, 'N', 8, 2}, B115200},
  };
  for (const SettingsCase& c : cases) {
    Line line;
    DeviceOpener opener(line.pty.slavePath(), kMissing);
    auto device = opener.Open(1, c.line);
    const termios t = line.Settings();
    const std::string name = std::to_string(c.line.baud) + c.line.parity;
    EXPECT_EQ(cfgetospeed(&t), c.speed) << name;
    EXPECT_EQ(cfgetispeed(&t), c.speed) << name;
    EXPECT_EQ((t.c_cflag & PARODD) != 0, c.line.parity == 'O') << name;
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.line.stopBits == 2) << name;
    EXPECT_NE(t.c_cflag & CLOCAL, 0u) << name;
    EXPECT_NE(t.c_cflag & CREAD, 0u) << name;
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u) << name;
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u) << name;
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u) << name;
    EXPECT_EQ(t.c_oflag & OPOST, 0u) << name;
    // Marked line errors exactly when parity is on.
    EXPECT_EQ((t.c_iflag & (INPCK | PARMRK)) == (INPCK | PARMRK), c.line.parity != 'N') << name;
    if (c.line.parity != 'N') {
      EXPECT_EQ(t.c_iflag & (IGNPAR | IGNBRK | BRKINT), 0u) << name;
    }
  }
}

TEST(DeviceOpener, CloseGivesBackTheSettingsItFound) {
  Line line;
  termios before = line.Settings();
  cfsetospeed(&before, B19200);
  cfsetispeed(&before, B19200);
  before.c_lflag |= ECHO | ICANON;
  ASSERT_EQ(tcsetattr(line.far.fd, TCSANOW, &before), 0);
  DeviceOpener opener(line.pty.slavePath(), kMissing);
  opener.Open(1, {1200, 'E', 7, 1})->Close();
  const termios after = line.Settings();
  EXPECT_EQ(cfgetospeed(&after), B19200);
  EXPECT_EQ(after.c_lflag & (ECHO | ICANON), static_cast<tcflag_t>(ECHO | ICANON));
}

struct RefusalCase {
  const char* name;
  std::string com1;
  std::string com2;
  int comPort;
  const char* reasonHas;
};

TEST(DeviceOpener, APortThatCannotBeOpenedIs68WithTheSystemsReason) {
  const RefusalCase cases[] = {
      {"missing COM1", kMissing, kMissing, 1, "No such file or directory"},
      {"missing COM2", "/dev/null", kMissing, 2, "No such file or directory"},
      {"not a serial port", "/dev/null", kMissing, 1, "no serial port behind this device"},
      {"a directory", "/", kMissing, 1, "Is a directory"},
  };
  for (const RefusalCase& c : cases) {
    DeviceOpener opener(c.com1, c.com2);
    const DeviceFault fault = FaultOf([&] { opener.Open(c.comPort, {9600, 'E', 7, 1}); });
    EXPECT_EQ(fault.code(), kDeviceUnavailable) << c.name;
    EXPECT_NE(fault.reason().find(c.reasonHas), std::string::npos)
        << c.name << ": " << fault.reason();
  }
}

TEST(DeviceOpener, AHeldPortIsRefusedToASecondOpenerUntilItIsClosed) {
  Line line;
  DeviceOpener first(line.pty.slavePath(), kMissing);
  DeviceOpener second(line.pty.slavePath(), kMissing);
  auto held = first.Open(1, {9600, 'E', 7, 1});
  const DeviceFault busy = FaultOf([&] { second.Open(1, {9600, 'E', 7, 1}); });
  EXPECT_EQ(busy.code(), kDeviceUnavailable);
  EXPECT_NE(busy.reason().find("in use by another program"), std::string::npos) << busy.reason();
  held->Close();
  EXPECT_EQ(FaultOf([&] { second.Open(1, {9600, 'E', 7, 1}); }).code(), 0);
}

TEST(TermiosDevice, CarriesBytesBothWaysAndUndoesTheDoubledEscapeUnderParity) {
  struct Case {
    LineSettings line;
    std::string sent;      // by the instrument
    std::string received;  // as the program reads it
  };
  const Case cases[] = {
      {{9600, 'E', 7, 1}, "12.5 kg\r\n", "12.5 kg\r\n"},
      {{9600, 'E', 7, 1},
       "A\xFF"
       "B",
       "A\xFF"
       "B"},
      // A literal escape and NUL from the instrument are data, not a mark.
      {{9600, 'O', 7, 1},
       "\xFF\x00"
       "A"s,
       "\xFF\x00"
       "A"s},
      {{9600, 'N', 8, 1}, "\xFF\xFF\x00"s, "\xFF\xFF\x00"s},
  };
  for (const Case& c : cases) {
    Line line;
    DeviceOpener opener(line.pty.slavePath(), kMissing);
    auto device = opener.Open(1, c.line);
    ASSERT_EQ(::write(line.pty.master(), c.sent.data(), c.sent.size()),
              static_cast<ssize_t>(c.sent.size()));
    std::string got;
    EXPECT_EQ(DeviceReadFor(*device, got, c.received.size()), 0);
    EXPECT_EQ(got, c.received) << c.line.parity;
    device->Write(
        "\x02"
        "2W\r");
    EXPECT_EQ(ReadFor(line.pty.master(), 4),
              "\x02"
              "2W\r");
  }
}

TEST(TermiosDevice, TheOtherSideClosingIs57OnceAndTheDeviceIsNoLongerPolled) {
  Pty pty;  // no other handle on the slave: closing the master hangs it up
  DeviceOpener opener(pty.slavePath(), kMissing);
  auto device = opener.Open(1, {9600, 'E', 7, 1});
  ASSERT_EQ(::write(pty.master(), "AB", 2), 2);
  std::string got;
  ASSERT_EQ(DeviceReadFor(*device, got, 2), 0);
  EXPECT_EQ(got, "AB");
  EXPECT_GE(device->PollFd(), 0);
  pty.CloseMaster();
  got.clear();
  EXPECT_EQ(DeviceReadFor(*device, got, 1), kDeviceIoError);
  EXPECT_EQ(device->PollFd(), -1);
  EXPECT_EQ(device->ReadAvailable(got, 10), kDeviceIoError);
  EXPECT_EQ(FaultOf([&] { device->Write("X"); }).code(), kDeviceIoError);
  device->Close();  // a hung-up line closes without waiting
}

TEST(TermiosDevice, ModemLinesAreRaisedOnOpenWhereTheDeviceHasThem) {
  Line line;
  int status = 0;
  if (ioctl(line.far.fd, TIOCMGET, &status) != 0) {
    GTEST_SKIP() << "a pseudo-terminal has no modem lines: " << std::strerror(errno);
  }
  DeviceOpener opener(line.pty.slavePath(), kMissing);
  auto device = opener.Open(1, {9600, 'E', 7, 1});
  ASSERT_EQ(ioctl(line.far.fd, TIOCMGET, &status), 0);
  EXPECT_EQ(status & (TIOCM_DTR | TIOCM_RTS), TIOCM_DTR | TIOCM_RTS);
  device->Close();
  ASSERT_EQ(ioctl(line.far.fd, TIOCMGET, &status), 0);
  EXPECT_EQ(status & (TIOCM_DTR | TIOCM_RTS), 0);
}

// ---- system calls that fail ------------------------------------------------

// Forwards to the system, but interrupts, refuses or shortens the calls a
// case names.
class Flaky : public System {
 public:
  int writeEintr = 0;   // writes that fail with EINTR first
  int writeEagain = 0;  // then writes that fail with EAGAIN
  bool writeByteAtATime = false;
  bool writeEio = false;
  int readEintr = 0;
  bool readEio = false;
  bool getAttrEio = false;  // a registered node with no UART behind it
  // The port's line error counters; none (ENOTTY, as on a pseudo-terminal)
  // while `hasCounters` is false.
  bool hasCounters = true;
  serial_icounter_struct counters{};

  int Counters(int, serial_icounter_struct& out) override {
    if (!hasCounters) return static_cast<int>(Fail(ENOTTY));
    out = counters;
    return 0;
  }

  int GetAttr(int fd, termios& settings) override {
    if (getAttrEio) return static_cast<int>(Fail(EIO));
    return System::GetAttr(fd, settings);
  }

  ssize_t Write(int fd, const void* buffer, size_t size) override {
    if (writeEio) return Fail(EIO);
    if (writeEintr > 0) return --writeEintr, Fail(EINTR);
    if (writeEagain > 0) return --writeEagain, Fail(EAGAIN);
    return System::Write(fd, buffer, writeByteAtATime ? std::min<size_t>(size, 1) : size);
  }
  ssize_t Read(int fd, void* buffer, size_t size) override {
    if (readEio) return Fail(EIO);
    if (readEintr > 0) return --readEintr, Fail(EINTR);
    return System::Read(fd, buffer, size);
  }

 private:
  static ssize_t Fail(int error) {
    errno = error;
    return -1;
  }
};

// Counts the reads and the polls the device makes.
class Counting : public System {
 public:
  ssize_t Read(int fd, void* buffer, size_t size) override {
    ++reads;
    return System::Read(fd, buffer, size);
  }
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override {
    ++polls;
    return System::Poll(fds, count, timeoutMs);
  }
  int reads = 0;
  int polls = 0;
};

// After the wait's poll said bytes are there, taking them costs one read: a
// read that gives less than it asked for has taken all the device held, so
// no read that returns EAGAIN follows, and no poll of its own.
TEST(TermiosDevice, TakingWhatArrivedIsOneReadAndNoPoll) {
  Line line;
  Counting sys;
  DeviceOpener opener(line.pty.slavePath(), kMissing, sys);
  auto device = opener.Open(1, {9600, 'N', 8, 1});
  const std::string sent(300, 'w');
  ASSERT_EQ(::write(line.pty.master(), sent.data(), sent.size()), 300);
  std::string got;
  int takes = 0;
  while (got.size() < sent.size()) {
    pollfd p{device->PollFd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    sys.reads = sys.polls = 0;
    ASSERT_EQ(device->ReadAvailable(got, 8192), 0);
    EXPECT_EQ(sys.reads, 1);
    EXPECT_EQ(sys.polls, 0);
    ASSERT_LT(++takes, 100);
  }
  EXPECT_EQ(got, sent);
}

TEST(DeviceOpener, ANodeWithNoUartBehindItCountsAsMissing) {
  Line line;
  Flaky sys;
  sys.getAttrEio = true;
  DeviceOpener opener(line.pty.slavePath(), kMissing, sys);
  const DeviceFault fault = FaultOf([&] { opener.Open(1, {9600, 'E', 7, 1}); });
  EXPECT_EQ(fault.code(), kDeviceUnavailable);
  EXPECT_NE(fault.reason().find("Input/output error"), std::string::npos) << fault.reason();
  // Nothing is left held: the port opens once the node answers.
  sys.getAttrEio = false;
  EXPECT_EQ(FaultOf([&] { opener.Open(1, {9600, 'E', 7, 1}); }).code(), 0);
}

TEST(TermiosDevice, WritesWholeThroughInterruptedFullAndShortWrites) {
  struct Case {
    const char* name;
    int eintr;
    int eagain;
    bool byteAtATime;
  };
  const Case cases[] = {
      {"interrupted", 3, 0, false},
      {"output full", 0, 2, false},
      {"short writes", 0, 0, true},
      {"all of them", 2, 2, true},
  };
  for (const Case& c : cases) {
    Line line;
    Flaky sys;
    DeviceOpener opener(line.pty.slavePath(), kMissing, sys);
    auto device = opener.Open(1, {9600, 'E', 7, 1});
    sys.writeEintr = c.eintr;
    sys.writeEagain = c.eagain;
    sys.writeByteAtATime = c.byteAtATime;
    device->Write(
        "\x02"
        "2SP1 1000\r");
    EXPECT_EQ(ReadFor(line.pty.master(), 11),
              "\x02"
              "2SP1 1000\r")
        << c.name;
  }
}

TEST(TermiosDevice, AnIoErrorIs57ForWritesAndReads) {
  Line line;
  Flaky sys;
  DeviceOpener opener(line.pty.slavePath(), kMissing, sys);
  auto writer = opener.Open(1, {9600, 'E', 7, 1});
  sys.writeEio = true;
  EXPECT_EQ(FaultOf([&] { writer->Write("P"); }).code(), kDeviceIoError);
  writer->Close();
  sys.writeEio = false;

  auto reader = opener.Open(1, {9600, 'E', 7, 1});
  sys.readEintr = 2;
  ASSERT_EQ(::write(line.pty.master(), "OK", 2), 2);
  std::string got;
  EXPECT_EQ(DeviceReadFor(*reader, got, 2), 0);
  EXPECT_EQ(got, "OK");
  sys.readEio = true;
  EXPECT_EQ(reader->ReadAvailable(got, 10), kDeviceIoError);
  EXPECT_EQ(reader->PollFd(), -1);
}

// Bytes lost are told by the port's overrun counters: 69 only when they rose
// since the open, never for a port that keeps none; the bytes read before
// are delivered first.
TEST(TermiosDevice, BytesLostAre69OnlyWhenTheOverrunCountersRoseSinceTheOpen) {
  struct Case {
    const char* name;
    bool hasCounters;
    int overrunsAfter;     // added to the UART overrun counter after the open
    int bufOverrunsAfter;  // added to the driver's buffer overrun counter
    int code;
  };
  const Case cases[] = {
      {"no counters", false, 0, 0, 0},
      {"counters unchanged", true, 0, 0, 0},
      {"UART overrun", true, 1, 0, kBufferOverflow},
      {"buffer overrun", true, 0, 3, kBufferOverflow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Line line;
    Flaky sys;
    sys.hasCounters = c.hasCounters;
    sys.counters.overrun = 5;  // counted before this open: not this channel's
    sys.counters.buf_overrun = 2;
    DeviceOpener opener(line.pty.slavePath(), kMissing, sys);
    auto device = opener.Open(1, {9600, 'E', 7, 1});
    sys.counters.overrun += c.overrunsAfter;
    sys.counters.buf_overrun += c.bufOverrunsAfter;
    ASSERT_EQ(::write(line.pty.master(), "OK", 2), 2);
    std::string got;
    EXPECT_EQ(DeviceReadFor(*device, got, 2), c.code);
    EXPECT_EQ(got, "OK");
  }
}

TEST(ScalePortOnAPseudoTerminal, BytesLostRaise69AtTheNextTest) {
  Line line;
  Flaky sys;
  DeviceOpener opener(line.pty.slavePath(), kMissing, sys);
  PollIo io;
  Console console(io);
  ScalePort port(opener, console);
  console.SetReceiver(&port);
  port.Open("COM1:9600,E,7,1,CS,DS,CD");
  sys.counters.overrun = 1;
  ASSERT_EQ(::write(line.pty.master(), "12", 2), 2);
  EXPECT_EQ(FaultOf([&] { port.Read(2); }).code(), kBufferOverflow);
  console.SetReceiver(nullptr);
}

// ---- the channel on a real line ---------------------------------------------

class ReceivedLog : public TrafficLog {
 public:
  void Opened(double, std::string_view) override {}
  void Closed(double) override {}
  void Sent(double, std::string_view) override {}
  void Received(double, std::string_view bytes) override { received.append(bytes); }
  void Fault(double, int, std::string_view) override {}
  std::string received;
};

TEST(ScalePortOnAPseudoTerminal, ReadsALineThenAHangUpInTheMiddleOfALineIs57) {
  Pty pty;
  DeviceOpener opener(pty.slavePath(), kMissing);
  PollIo io;
  Console console(io);
  ReceivedLog log;
  ScalePort port(opener, console);
  port.SetLog(&log);
  console.SetReceiver(&port);
  port.Open("COM1:9600,E,7,1,CS,DS,CD");

  ASSERT_EQ(::write(pty.master(), "  12.5 kg\r\n", 11), 11);
  const LineRead first = port.ReadLine();
  EXPECT_TRUE(first.complete);
  EXPECT_EQ(first.text, "  12.5 kg");

  // The instrument goes away after the first bytes of the next line.
  io.beforeWait = [&] {
    if (log.received.find("AB") != std::string::npos) pty.CloseMaster();
  };
  ASSERT_EQ(::write(pty.master(), "AB", 2), 2);
  EXPECT_EQ(FaultOf([&] { port.ReadLine(); }).code(), kDeviceIoError);
  console.SetReceiver(nullptr);
}

// ---- a user who is not root ---------------------------------------------------

// Opens `path` as the user nobody in a child process; returns the errno of
// the open (0 when it opened).
int OpenAsNobody(const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    _exit(fd >= 0 ? 0 : errno);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DeviceOpener, APortTheUserMayNotUseIs68) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  Pty pty;
  ASSERT_EQ(chmod(pty.slavePath().c_str(), 0600), 0);
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    DeviceOpener opener(pty.slavePath(), kMissing);
    const DeviceFault fault = FaultOf([&] { opener.Open(1, {9600, 'E', 7, 1}); });
    const bool said = fault.reason().find("Permission denied") != std::string::npos;
    _exit(said ? fault.code() : 101);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kDeviceUnavailable);
}

// A demand command written just before the channel is closed and opened
// again (as the demand modes do on every pass) must still reach the
// instrument, even when its side has not read the line yet: a close and an
// open give up unread input only.
TEST(DeviceOpener, BytesWrittenBeforeACloseAndReopenReachTheOtherSide) {
  Line line;
  DeviceOpener opener(line.pty.slavePath(), kMissing);
  for (const std::string command : {"C", "T00025\r", "Z"}) {
    auto device = opener.Open(1, {9600, 'E', 7, 1});
    device->Write(command);
    device->Close();
  }
  auto last = opener.Open(1, {9600, 'E', 7, 1});
  EXPECT_EQ(ReadFor(line.pty.master(), 9), "CT00025\rZ");
  last->Close();
}

TEST(DeviceOpener, AnotherUserIsKeptOutWhileHeldAndLetInAfterClose) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  Line line;  // the far end stays open, as an instrument's side does
  ASSERT_EQ(chmod(line.pty.slavePath().c_str(), 0666), 0);
  ASSERT_EQ(OpenAsNobody(line.pty.slavePath()), 0);

  DeviceOpener opener(line.pty.slavePath(), kMissing);
  auto device = opener.Open(1, {9600, 'E', 7, 1});
  EXPECT_EQ(OpenAsNobody(line.pty.slavePath()), EBUSY);
  device->Close();
  EXPECT_EQ(OpenAsNobody(line.pty.slavePath()), 0);

  // What the close prevents: the exclusive flag outlives a plain close.
  {
    Fd plain(::open(line.pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
    ASSERT_EQ(ioctl(plain.fd, TIOCEXCL), 0);
  }
  EXPECT_EQ(OpenAsNobody(line.pty.slavePath()), EBUSY);
}

// ---- a line faster than the program ------------------------------------------

// Writes `bytes` to the pseudo-terminal's master from a thread of its own, as
// fast as the line takes them, waiting while its buffer is full (never
// blocked in a write, so that it can always be stopped).
class Writer {
 public:
  Writer(int fd, std::string bytes, bool repeat)
      : thread_([this, fd, bytes = std::move(bytes), repeat] {
          ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
          const double end = MonotonicSeconds() + kLongest;
          std::size_t at = 0;
          while (!stop_ && MonotonicSeconds() < end) {
            const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
            if (n > 0) at += static_cast<std::size_t>(n);
            if (at == bytes.size()) {
              if (!repeat) break;
              at = 0;
            }
            if (n <= 0) {
              pollfd p{fd, POLLOUT, 0};
              ::poll(&p, 1, 10);
            }
          }
          done_ = true;
        }) {}
  ~Writer() {
    stop_ = true;
    thread_.join();
  }
  bool done() const { return done_; }

  // A flood that the program cannot stop gives up after this long.
  static constexpr double kLongest = 10.0;

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// One burst far larger than the receive queue, 0xFF bytes included (doubled
// on the line under parity), is read whole and in order: what does not fit
// waits in the device and nothing is reported lost.
TEST(ScalePortOnAPseudoTerminal, ABurstOfAnySizeIsReadWhole) {
  Pty pty;
  DeviceOpener opener(pty.slavePath(), kMissing);
  PollIo io;
  Console console(io);
  ScalePort port(opener, console);
  console.SetReceiver(&port);
  port.Open("COM1:9600,E,7,1,CS,DS,CD");
  std::string bytes;
  for (int i = 0; i < 40000; ++i) bytes.push_back(static_cast<char>(i * 7 % 256));
  Writer writer(pty.master(), bytes, false);
  console.Pause(0.2);  // a menu leaves the channel unread while the burst comes in
  std::string got;
  EXPECT_EQ(FaultOf([&] { got = port.Read(bytes.size()); }).code(), 0);
  EXPECT_EQ(got.size(), bytes.size());
  EXPECT_TRUE(got == bytes);
  console.SetReceiver(nullptr);
}

// While a menu leaves the channel unread and the queue is full, the rest of
// a burst waits in the device and the wait sleeps: it does not wake again
// and again for bytes the queue has no room for.
TEST(ScalePortOnAPseudoTerminal, AFullQueueLetsTheWaitSleep) {
  Pty pty;
  DeviceOpener opener(pty.slavePath(), kMissing);
  PollIo io;
  int waits = 0;
  io.beforeWait = [&] { ++waits; };
  Console console(io);
  ScalePort port(opener, console);
  console.SetReceiver(&port);
  port.Open("COM1:9600,N,8,1,CS,DS,CD");
  const std::string bytes(2 * ScalePort::kQueueCapacity, 'x');
  Writer writer(pty.master(), bytes, false);
  console.Pause(0.3);
  EXPECT_LT(waits, 100) << "the wait woke at once for bytes with no room";
  std::string got;
  EXPECT_EQ(FaultOf([&] { got = port.Read(bytes.size()); }).code(), 0);
  EXPECT_EQ(got.size(), bytes.size());
  console.SetReceiver(nullptr);
}

// A stream of 0xFF under parity, as fast as a pseudo-terminal carries it:
// dropping the waiting bytes takes what waits when it starts and returns
// while the stream still flows.
TEST(ScalePortOnAPseudoTerminal, DroppingWaitingBytesEndsUnderAStreamThatNeverStops) {
  Pty pty;
  DeviceOpener opener(pty.slavePath(), kMissing);
  PollIo io;
  Console console(io);
  ScalePort port(opener, console);
  console.SetReceiver(&port);
  for (const char* openString : {"COM1:9600,E,7,1,CS,DS,CD", "COM1:9600,N,8,1,CS,DS,CD"}) {
    SCOPED_TRACE(openString);
    port.Open(openString);
    Writer flood(pty.master(), std::string(65536, '\xFF'), true);
    // Let the stream fill the device first.
    console.Wait(MonotonicSeconds() + 0.05);
    for (int i = 0; i < 20; ++i) DropWaitingBytes(port);
    EXPECT_FALSE(flood.done()) << "the drop ran until the stream gave up";
  }
  port.Close();
  console.SetReceiver(nullptr);
}

}  // namespace
}  // namespace sd::platform

namespace sd::platform {
namespace {

// A port whose output never drains, on a clock of the test's own: each wait
// for room or for the queue moves the clock on by what it asked for.
class StuckOutput : public System {
 public:
  ssize_t Write(int fd, const void* buffer, size_t size) override {
    if (!stuck) return System::Write(fd, buffer, size);  // the lock file, while opening
    errno = EAGAIN;
    return -1;
  }
  int PollPrecise(pollfd* fds, nfds_t count, const timespec* timeout) override {
    if (timeout != nullptr) now += static_cast<double>(timeout->tv_sec) + timeout->tv_nsec * 1e-9;
    for (nfds_t i = 0; i < count; ++i) fds[i].revents = 0;
    return 0;
  }
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override {
    if (count == 0) {  // the drain's pause between two looks at the queue
      now += timeoutMs / 1000.0;
      return 0;
    }
    return System::Poll(fds, count, timeoutMs);
  }
  int Ioctl(int fd, unsigned long request, int* argument) override {
    if (request == TIOCOUTQ && argument != nullptr) {
      *argument = 100;  // never fewer: the line does not move
      return 0;
    }
    return System::Ioctl(fd, request, argument);
  }
  double Now() override { return now; }
  double now = 1000.0;
  bool stuck = false;
};

// The write's and the close's time limits count on the device's clock, so a
// port that takes nothing gives up when its bytes' time and the margin have
// passed on that clock, however fast the real one runs.
TEST(TermiosDevice, WriteAndDrainDeadlinesRunOnTheSeamsClock) {
  Line line;
  StuckOutput sys;
  DeviceOpener opener(line.pty.slavePath(), kMissing, sys);
  auto device = opener.Open(1, {9600, 'N', 8, 1});
  sys.stuck = true;
  const double start = sys.now;
  const double realStart = MonotonicSeconds();
  try {
    device->Write(std::string(96, 'w'));  // 0.1 s at 9600 8N1, then the 1.0 s margin
    ADD_FAILURE() << "the write was taken";
  } catch (const DeviceFault& fault) {
    EXPECT_EQ(fault.code(), kDeviceTimeout) << fault.reason();
  }
  EXPECT_NEAR(sys.now - start, 1.1, 0.01);
  const double closing = sys.now;
  device->Close();  // 100 bytes queued: 0.1 s and the 0.5 s margin
  EXPECT_NEAR(sys.now - closing, 0.6, 0.01);
  EXPECT_LT(MonotonicSeconds() - realStart, 0.5) << "a deadline ran on the real clock";
}

}  // namespace
}  // namespace sd::platform
