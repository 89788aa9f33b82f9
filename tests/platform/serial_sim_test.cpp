/*
 * Checks the simulated serial line first inside the test process, then through the separate
 * scalesim program. In process, a SimulatedLine gets an instrument and its slave path goes to
 * DeviceOpener, so the tests talk to it as to a real port. For scalesim, Spawn starts the binary
 * and fills a Child with its pid and the read ends of its pipes; the tests then compare its output
 * and exit status.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "main/demo_instruments.h"
#include "platform/monotonic_clock.h"
#include "platform/serial_opener.h"
#include "port/device_fault.h"
#include "sim/echo_instrument.h"
#include "sim/line_server.h"
#include "tests/platform/serial_test_support.h"

namespace sd::platform {
namespace {

using sim::LineServer;
using sim::LineSpeed;
using sim::SimulatedLine;
using sim::SpeedOf;

using testing::DeviceReadFor;

constexpr const char* kMissing = "/dev/scaledemo-no-such-port";

// Waits for as many bytes as were sent, so it suits an echo only. DeviceReadFor gives 0 on a
// time-out too; a missing reply shows as a short string in the caller's comparison.
std::string Exchange(SerialDevice& device, const std::string& bytes) {
  device.Write(bytes);
  std::string got;
  EXPECT_EQ(DeviceReadFor(device, got, bytes.size()), 0);
  return got;
}

TEST(SpeedOf, CountsStartDataParityAndStopBits) {
  struct Case {
    speed_t speed;
    tcflag_t cflag;
    LineSpeed expected;
  };
  // A character is one start bit, the data bits, a parity bit with PARENB, and one stop bit or two
  // with CSTOPB: 1 + 7 + 1 + 2 = 11 in the 300 baud case. PARODD does not change the count.
  const Case cases[] = {
      {B9600, CS7 | PARENB, {9600, 10}},
      {B300, CS7 | PARENB | PARODD | CSTOPB, {300, 11}},
      {B1200, CS8, {1200, 10}},  // what a pseudo-terminal reports for 7E1
      {B4800, CS8 | CSTOPB, {4800, 11}},
  };
  for (const Case& c : cases) {
    termios t{};
    t.c_cflag = c.cflag;
    // Comes after c_cflag is assigned: on Linux the speed bits lie in that field and the
    // assignment would wipe them.
    cfsetospeed(&t, c.speed);
    EXPECT_EQ(SpeedOf(t), c.expected) << c.expected.baud;
  }
}

TEST(SimulatedLine, ServesTheEchoInstrumentToTheProgramsOwnOpener) {
  SimulatedLine line;
  line.SetInstrument(std::make_unique<sim::EchoInstrument>());
  DeviceOpener opener(line.SlavePath(), kMissing);
  auto device = opener.Open(1, {9600, 'E', 7, 1});
  EXPECT_EQ(Exchange(*device,
                     "\x02"
                     "2W\r"),
            "\x02"
            "2W\r");
  // The program's close is no hang-up: the next open is served again.
  device->Close();
  device = opener.Open(1, {2400, 'N', 8, 1});
  EXPECT_EQ(Exchange(*device, "again"), "again");
}

TEST(SimulatedLine, PacesTheEchoAtTheSpeedTheProgramSet) {
  SimulatedLine line;
  line.SetInstrument(std::make_unique<sim::EchoInstrument>());
  DeviceOpener opener(line.SlavePath(), kMissing);
  auto device = opener.Open(1, {1200, 'E', 7, 1});
  // Taken before the write, so the whole exchange is timed. Only the lower bound is checked, 60
  // bits / 1200 = 0.05 s, so a slow machine cannot fail it.
  const double start = MonotonicSeconds();
  EXPECT_EQ(Exchange(*device, "123456"), "123456");
  // Six characters of ten bits at 1200 baud cannot be back sooner.
  EXPECT_GE(MonotonicSeconds() - start, 6 * 10.0 / 1200);
}

TEST(SimulatedLine, TheHostDemoGetsTheHostPortOnTheLine) {
  SimulatedLine line;
  DemoInstruments demos(
      [&](std::unique_ptr<sim::Instrument> instrument) {
        line.SetInstrument(std::move(instrument));
      },
      MonotonicSeconds);
  demos.Connect(Demo::kHost);
  DeviceOpener opener(line.SlavePath(), kMissing);
  auto device = opener.Open(1, {9600, 'E', 7, 1});
  device->Write(
      "\x02"
      "2UI\r");
  std::string got;
  EXPECT_EQ(DeviceReadFor(*device, got, 1), 0);
  EXPECT_FALSE(got.empty()) << "the 3160 host port answers a status request";
  line.Stop();
  line.Stop();  // stopping twice is harmless
}

// ---- scalesim ---------------------------------------------------------------

std::string Scalesim() {
  char self[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.rfind('/')) + "/../scalesim";
}

struct Child {
  pid_t pid = -1;
  int out = -1;  // its stdout
  int err = -1;  // its stderr
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
    if (err >= 0) close(err);
  }
  // Death by a signal is reported as 128 plus its number, so SIGKILL (9) gives 137. Clearing pid
  // keeps the destructor from killing a number the system may have given to another process.
  int Wait() {
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

void Spawn(Child& child, const std::vector<std::string>& args) {
  int out[2];
  int err[2];
  // Close-on-exec drops these descriptors at execv; the copies dup2 makes on 1 and 2 lack the flag
  // and stay open.
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
  const std::string binary = Scalesim();
  child.pid = fork();
  if (child.pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    // Reached only if execv failed. _exit skips the exit handlers and buffered output inherited
    // from the test program.
    _exit(127);
  }
  // With the parent's write ends closed, the child's exit brings end of file, and a read stops
  // there instead of waiting out its bound.
  close(out[1]);
  close(err[1]);
  child.out = out[0];
  child.err = err[0];
}

std::string ReadLineFrom(int fd) {
  std::string line;
  const std::string got = testing::ReadFor(fd, 1, 5.0);
  line = got;
  while (line.find('\n') == std::string::npos) {
    const std::string more = testing::ReadFor(fd, 1, 5.0);
    if (more.empty()) break;
    line += more;
  }
  return line;
}

TEST(Scalesim, ServesTheEchoOnANewPseudoTerminalUntilSigterm) {
  Child child;
  Spawn(child, {"--pty", "--instrument", "echo"});
  const std::string printed = ReadLineFrom(child.out);
  ASSERT_FALSE(printed.empty());
  ASSERT_EQ(printed.back(), '\n');
  const std::string path = printed.substr(0, printed.size() - 1);
  EXPECT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
  {
    DeviceOpener opener(path, kMissing);
    auto device = opener.Open(1, {9600, 'E', 7, 1});
    EXPECT_EQ(Exchange(*device,
                       "\x02"
                       "2UI\r"),
              "\x02"
              "2UI\r");
  }
  kill(child.pid, SIGTERM);
  EXPECT_EQ(child.Wait(), 0);
}

TEST(Scalesim, RefusesWhatItDoesNotKnowWithOneLineAndStatusTwo) {
  const std::vector<std::string> cases[] = {
      {"--bogus"},  {"--pty", "--instrument", "nonesuch"}, {}, {"--pty", "--device", "/dev/null"},
      {"--device"},
  };
  for (const std::vector<std::string>& args : cases) {
    Child child;
    Spawn(child, args);
    const int status = child.Wait();
    const std::string err = testing::ReadFor(child.err, 1000, 2.0);
    EXPECT_EQ(status, 2) << (args.empty() ? "" : args[0]);
    EXPECT_EQ(err.rfind("scalesim: ", 0), 0u) << err;
    // The first newline must be the last character, which means exactly one line. Empty output is
    // caught by the prefix check before it.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  }
}

TEST(Scalesim, HelpNamesItsInstruments) {
  Child child;
  Spawn(child, {"--help"});
  // Waiting before reading works while the help text fits in the pipe's buffer; a longer one would
  // block the child.
  EXPECT_EQ(child.Wait(), 0);
  const std::string out = testing::ReadFor(child.out, 4000, 2.0);
  EXPECT_NE(out.find("--instrument NAME"), std::string::npos) << out;
  EXPECT_NE(out.find("echo:"), std::string::npos) << out;
}

}  // namespace
}  // namespace sd::platform
