// The host name of a network port, looked up while the open waits: a name
// server that never answers holds nothing up and is given up with the
// connect's 3 s, leaving no process behind; one that answers late still
// gets the connection; its errors read as the system's; a name of the
// hosts file is found at once, with no lookup process at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "platform/hosts_file.h"
#include "platform/monotonic_clock.h"
#include "platform/net_opener.h"
#include "platform/serial_opener.h"
#include "port/device_fault.h"
#include "tests/platform/net_test_support.h"

namespace sd::platform {
namespace {

using testing::Listener;
using testing::RecordingLog;
using testing::SettleFor;

// The system's own calls, but with the test's name server in the lookup's
// child: a name is answered there after `delaySeconds` with 127.0.0.1 or
// with the error `result` (and `error` as errno), or never when `never`.
// Every child started is counted.
class TestNameServer : public System {
 public:
  bool never = false;
  double delaySeconds = 0;
  int result = 0;
  int error = 0;
  int forks = 0;
  pid_t child = -1;
  const pid_t parent = ::getpid();

  pid_t Fork() override {
    const pid_t pid = System::Fork();
    if (pid > 0) {
      ++forks;
      child = pid;
    }
    return pid;
  }
  int Resolve(const char* host, const char* port, const addrinfo& hints, addrinfo** out) override {
    if (::getpid() == parent) return System::Resolve(host, port, hints, out);
    while (never) ::pause();
    const timespec delay{0, static_cast<long>(delaySeconds * 1e9)};
    ::nanosleep(&delay, nullptr);
    if (result != 0) {
      errno = error;
      return result;
    }
    return System::Resolve("127.0.0.1", port, hints, out);
  }
};

// No process of that id is left to reap, not even a zombie.
bool Reaped(pid_t child) {
  errno = 0;
  return ::waitpid(child, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

constexpr LineSettings kLine{9600, 'E', 7, 1};
const std::string kUrl = "tcp://scale.invalid:2000";

TEST(NetLookup, NameServerThatNeverAnswersHoldsNothingUpAndIsGivenUpAfter3Seconds) {
  enum class End { kDeadline, kClose, kDestruction };
  for (const End end : {End::kDeadline, End::kClose, End::kDestruction}) {
    TestNameServer names;
    names.never = true;
    DeviceOpener local("/nonexistent", "/nonexistent");
    RecordingLog log;
    NetOpener opener(local, kUrl, "", &log, names);
    std::unique_ptr<SerialDevice> device = opener.Open(1, kLine);
    EXPECT_EQ(names.forks, 0) << "the lookup starts with the open's time";

    const double start = MonotonicSeconds();
    double wakeBy = 0;
    EXPECT_FALSE(device->Settle(100.0, wakeBy));
    EXPECT_EQ(wakeBy, 103.0);
    ASSERT_EQ(names.forks, 1);
    EXPECT_EQ(::kill(names.child, 0), 0) << "the lookup is under way";
    // The wait sleeps on the lookup's descriptor: nothing is ready meanwhile.
    pollfd p{device->PollFd(), POLLIN, 0};
    ASSERT_GE(p.fd, 0);
    EXPECT_EQ(::poll(&p, 1, 50), 0);
    EXPECT_FALSE(device->Settle(102.9, wakeBy));
    EXPECT_EQ(wakeBy, 103.0);
    EXPECT_LT(MonotonicSeconds() - start, 1.0) << "the open was held by the lookup";

    if (end == End::kDeadline) {
      try {
        device->Settle(103.0, wakeBy);
        FAIL() << "a lookup that never ended was taken";
      } catch (const DeviceFault& fault) {
        EXPECT_EQ(fault.code(), kDeviceUnavailable);
        EXPECT_EQ(fault.reason(),
                  "COM1 (" + kUrl + "): cannot find scale.invalid (timed out after 3 s)");
      }
      EXPECT_EQ(device->PollFd(), -1);
    } else if (end == End::kClose) {
      device->Close();
    } else {
      device.reset();
    }
    EXPECT_TRUE(Reaped(names.child)) << "the lookup's child was left behind";
    EXPECT_EQ(names.forks, 1);
  }
}

TEST(NetLookup, NameServerThatAnswersLateStillGetsTheConnection) {
  Listener server;
  TestNameServer names;
  names.delaySeconds = 0.2;
  DeviceOpener local("/nonexistent", "/nonexistent");
  RecordingLog log;
  const std::string url = "tcp://scale.invalid:" + std::to_string(server.port);
  NetOpener opener(local, url, "", &log, names);
  std::unique_ptr<SerialDevice> device = opener.Open(1, kLine);
  ASSERT_TRUE(SettleFor(*device, 50.0)) << log.All();
  EXPECT_TRUE(
      log.Has("NET COM1 (" + url + ") connected to 127.0.0.1 port " + std::to_string(server.port)))
      << log.All();
  ASSERT_EQ(names.forks, 1);
  EXPECT_TRUE(Reaped(names.child)) << "the lookup's child was left behind";
  const int peer = server.Accept();
  ASSERT_GE(peer, 0);
  device->Write("W\r");
  EXPECT_EQ(testing::ReadFor(peer, 2), "W\r");
  ::close(peer);
}

TEST(NetLookup, LookupErrorsAre68WithTheSystemsReason) {
  struct Case {
    int result;
    int error;
    std::string reason;
  };
  const Case cases[] = {
      {EAI_NONAME, 0, gai_strerror(EAI_NONAME)},
      {EAI_AGAIN, 0, gai_strerror(EAI_AGAIN)},
      {EAI_SYSTEM, ENETUNREACH, std::strerror(ENETUNREACH)},
  };
  for (const Case& c : cases) {
    TestNameServer names;
    names.result = c.result;
    names.error = c.error;
    DeviceOpener local("/nonexistent", "/nonexistent");
    RecordingLog log;
    NetOpener opener(local, kUrl, "", &log, names);
    std::unique_ptr<SerialDevice> device = opener.Open(1, kLine);
    try {
      SettleFor(*device, 10.0);
      FAIL() << c.reason;
    } catch (const DeviceFault& fault) {
      EXPECT_EQ(fault.code(), kDeviceUnavailable);
      EXPECT_EQ(fault.reason(),
                "COM1 (" + kUrl + "): cannot find scale.invalid (" + c.reason + ")");
    }
    ASSERT_EQ(names.forks, 1);
    EXPECT_TRUE(Reaped(names.child));
  }
}

TEST(NetLookup, NameOfTheHostsFileIsFoundAtOnceWithNoLookupProcess) {
  if (!HostsFileLists(RealSystem(), "localhost")) {
    GTEST_SKIP() << "this system's hosts file does not give localhost first";
  }
  Listener server;
  TestNameServer names;
  names.never = true;  // a lookup process would never answer
  DeviceOpener local("/nonexistent", "/nonexistent");
  RecordingLog log;
  const std::string url = "tcp://localhost:" + std::to_string(server.port);
  NetOpener opener(local, url, "", &log, names);
  std::unique_ptr<SerialDevice> device = opener.Open(1, kLine);
  // localhost may stand for ::1 before 127.0.0.1: the next address is tried.
  ASSERT_TRUE(SettleFor(*device, 10.0)) << log.All();
  EXPECT_EQ(names.forks, 0);
  EXPECT_TRUE(log.Has("connected to 127.0.0.1 port " + std::to_string(server.port))) << log.All();
}

// The name service switch and the hosts file as the test writes them.
struct SystemFiles {
  std::string switchPath = ::testing::TempDir() + "nsswitch.conf";
  std::string hostsPath = ::testing::TempDir() + "hosts";
  SystemFiles(const char* switchText, const char* hostsText) {
    if (switchText != nullptr) std::ofstream(switchPath) << switchText;
    std::ofstream(hostsPath) << hostsText;
  }
  ~SystemFiles() {
    std::remove(switchPath.c_str());
    std::remove(hostsPath.c_str());
  }
};

TEST(HostsFile, ListsANameOnlyWhenItsLineNamesItAndTheSwitchReadsTheFileFirst) {
  const char* hosts =
      "127.0.0.1\tlocalhost\n"
      "10.0.0.5  scale-a Scale-B.plant   # scale-c, the weigh bridge\n"
      "# 10.0.0.6 scale-d\n"
      "10.0.0.7\n";
  const char* filesFirst = "passwd: files\n#hosts: dns\nhosts:\tfiles mdns4_minimal dns\n";
  struct Case {
    const char* switchText;  // nullptr: no switch file
    const char* host;
    bool listed;
  };
  const Case cases[] = {
      {filesFirst, "scale-a", true},
      {filesFirst, "SCALE-b.Plant", true},
      {filesFirst, "scale-c", false},   // in a comment
      {filesFirst, "scale-d", false},   // a line left out
      {filesFirst, "10.0.0.5", false},  // an address, not a name
      {filesFirst, "scale", false},
      {filesFirst, "", false},
      {"hosts: dns files\n", "scale-a", false},
      {"hosts: dns [!UNAVAIL=return] files\n", "localhost", false},
      {"passwd: files\n", "scale-a", false},  // the system's own order asks a name server first
      {nullptr, "scale-a", false},
  };
  for (const Case& c : cases) {
    SystemFiles files(c.switchText, hosts);
    EXPECT_EQ(
        HostsFileLists(RealSystem(), c.host, files.switchPath.c_str(), files.hostsPath.c_str()),
        c.listed)
        << (c.switchText != nullptr ? c.switchText : "(no switch file)") << c.host;
  }
}

}  // namespace
}  // namespace sd::platform
