// The RFC 2217 port against a real ser2net on the loopback, in front of a
// pseudo-terminal whose master this test holds: each open sets the speed,
// the stop bits and PARODD the settings ask for (a pseudo-terminal keeps
// only those), the bytes go both ways with 0xFF intact, and ser2net
// stopped mid-stream is 57; and a command sent just before the close of a
// raw stream reaches the port through socat. Each is skipped where its peer
// is not installed (looked for on PATH and where Debian puts daemons).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/net_device.h"
#include "platform/net_opener.h"
#include "platform/pty.h"
#include "platform/serial_opener.h"
#include "port/device_fault.h"
#include "port/scale_port.h"
#include "sim/echo_instrument.h"
#include "sim/tcp_line_server.h"
#include "tests/platform/net_test_support.h"

extern char** environ;

namespace sd::platform {
namespace {

using testing::Channel;
using testing::Listener;
using testing::PollIo;
using testing::ReadFor;
using testing::RecordingLog;

// Where `program` is installed: on PATH, or where Debian puts a daemon
// (/usr/sbin is not on a user's PATH); empty when it is nowhere.
std::string Installed(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = std::string(path != nullptr ? path : "") + ":/usr/local/sbin:/usr/sbin:/sbin";
  for (std::size_t at = 0; at <= dirs.size();) {
    const std::size_t colon = std::min(dirs.find(':', at), dirs.size());
    const std::string dir = dirs.substr(at, colon - at);
    at = colon + 1;
    if (dir.empty()) continue;
    const std::string file = dir + "/" + program;
    if (::access(file.c_str(), X_OK) == 0) return file;
  }
  return "";
}

// A server program of the test's own on a free port of 127.0.0.1, in a
// folder of its own: `argv` of the port and the folder gives its command
// line. Ready once it listens; killed and its folder removed at the end.
class Peer {
 public:
  using Command = std::function<std::vector<std::string>(int port, const std::string& dir)>;
  Peer(const std::string& program, const Command& argv) {
    std::string folder = std::filesystem::temp_directory_path() / "net-peer-test-XXXXXX";
    dir_ = ::mkdtemp(folder.data());
    {
      Listener probe(false);  // a free port, given back for the peer to take
      port_ = probe.port;
    }
    std::vector<std::string> args = argv(port_, dir_);
    args.insert(args.begin(), program);
    std::vector<char*> pointers;
    for (std::string& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    const std::string log = dir_ + "/peer.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT, 0600);
    const std::string path = Installed(program);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, pointers.data(), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // Ready once it listens: /proc tells without connecting to it.
    char hex[8];
    std::snprintf(hex, sizeof hex, ":%04X", port_);
    for (int i = 0; i < 200 && pid_ > 0 && !Listening(hex); ++i) ::usleep(10000);
  }
  ~Peer() {
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  int port() const { return port_; }

 private:
  static bool Listening(const char* hexPort) {
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    while (std::getline(tcp, line)) {
      // local_address is "0100007F:PORT"; state 0A is LISTEN.
      if (line.find(std::string("0100007F") + hexPort + " 00000000:0000 0A") != std::string::npos) {
        return true;
      }
    }
    return false;
  }
  std::string dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// ser2net serving `device` as RFC 2217 on a free port of 127.0.0.1.
class Ser2net {
 public:
  explicit Ser2net(const std::string& device)
      : peer_("ser2net", [&](int port, const std::string& dir) {
          const std::string config = dir + "/ser2net.yaml";
          std::ofstream(config) << "connection: &com1\n"
                                << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << port << "\n"
                                << "  connector: serialdev," << device << ",9600n81,local\n";
          return std::vector<std::string>{"-n", "-c", config, "-P", dir + "/pid"};
        }) {}
  void Stop() { peer_.Stop(); }
  std::string Url() const { return "rfc2217://127.0.0.1:" + std::to_string(peer_.port()); }

 private:
  Peer peer_;
};

class Rfc2217 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Installed("ser2net").empty()) GTEST_SKIP() << "ser2net is not installed";
  }
};

TEST_F(Rfc2217, EachOpenSetsTheLineTheSettingsAskForAndCarriesBytesBothWays) {
  Pty pty;
  Ser2net server(pty.slavePath());
  Channel channel(server.Url());
  struct Case {
    const char* open;
    speed_t speed;
    bool twoStop;
    bool odd;
  };
  const Case cases[] = {
      {"COM1:9600,E,7,1,CS,DS,CD", B9600, false, false},
      {"COM1:300,O,7,2,CS,DS,CD", B300, true, true},
      {"COM1:19200,N,8,1,CS,DS,CD", B19200, false, false},
      {"COM1:1200,O,7,1,CS,DS,CD", B1200, false, true},
  };
  for (const Case& c : cases) {
    channel.port.Open(c.open);
    termios line{};
    ASSERT_EQ(tcgetattr(pty.master(), &line), 0);
    EXPECT_EQ(cfgetospeed(&line), c.speed) << c.open;
    EXPECT_EQ((line.c_cflag & CSTOPB) != 0, c.twoStop) << c.open;
    EXPECT_EQ((line.c_cflag & PARODD) != 0, c.odd) << c.open;

    channel.port.Write("P\xFF\r");
    EXPECT_EQ(ReadFor(pty.master(), 3), "P\xFF\r") << c.open;
    ASSERT_EQ(::write(pty.master(), "\xFF 12.5 kg\r", 10), 10);
    const LineRead reply = channel.port.ReadLine();
    EXPECT_TRUE(reply.complete) << c.open;
    EXPECT_EQ(reply.text, "\xFF 12.5 kg") << c.open;
    channel.port.Close();
  }
  EXPECT_TRUE(
      channel.log.Has("RFC2217 sent: baud 300, data bits 7, parity O, stop bits 2, "
                      "flow control none, DTR on, RTS on"))
      << channel.log.All();
  EXPECT_TRUE(channel.log.Has("RFC2217 server set baud 300"));
  EXPECT_TRUE(channel.log.Has("RFC2217 server set stop bits 2"));
  EXPECT_TRUE(channel.log.Has("NET COM1 (" + server.Url() + ") connected to 127.0.0.1 port "));
}

TEST_F(Rfc2217, Ser2netStoppedMidStreamIs57AndTheSocketIsNotPolledAgain) {
  Pty pty;
  Ser2net server(pty.slavePath());
  Channel channel(server.Url());
  channel.port.Open("COM1:9600,E,7,1,CS,DS,CD");
  ASSERT_EQ(::write(pty.master(), "0001\r", 5), 5);
  ASSERT_TRUE(channel.port.ReadLine().complete);
  server.Stop();
  try {
    for (int i = 0; i < 200; ++i) {
      channel.port.Count();
      channel.console.Wait(channel.console.Now() + 0.02);
    }
    FAIL() << "the stopped server was not seen";
  } catch (const DeviceFault& fault) {
    EXPECT_EQ(fault.code(), kDeviceIoError);
  }
  EXPECT_EQ(channel.port.PollFd(), -1);
}

// Drives `device` with the handed-in time `now` for up to `rounds` times
// 10 ms of real time; the fault it raises, or none.
std::optional<DeviceFault> SettleFor(SerialDevice& device, double now, int rounds = 200) {
  double wakeBy = 0;
  try {
    for (int i = 0; i < rounds; ++i) {
      if (device.Settle(now, wakeBy)) return std::nullopt;
      pollfd p{device.PollFd(), POLLIN, 0};
      ::poll(&p, 1, 10);
    }
  } catch (const DeviceFault& fault) {
    return fault;
  }
  return std::nullopt;
}

TEST_F(Rfc2217, ServerThatDoesNotSpeakTheOptionIs68WithItsReason) {
  DeviceOpener local("/nonexistent", "/nonexistent");
  RecordingLog log;
  const std::string refused = "the server does not do the COM-PORT option (RFC 2217)";

  // A telnet server that refuses the option outright.
  {
    Listener server;
    NetOpener opener(local, server.Url("rfc2217"), "", &log);
    std::unique_ptr<SerialDevice> device = opener.Open(1, {9600, 'E', 7, 1});
    double wakeBy = 0;
    EXPECT_FALSE(device->Settle(0.0, wakeBy));
    const int peer = server.Accept();
    ASSERT_GE(peer, 0);
    ASSERT_EQ(::write(peer, "\xFF\xFE\x2C", 3), 3);  // IAC DONT COM-PORT-OPTION
    const std::optional<DeviceFault> fault = SettleFor(*device, 0.1);
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->code(), kDeviceUnavailable);
    EXPECT_EQ(fault->reason(), "COM1 (" + server.Url("rfc2217") + "): " + refused);
    ::close(peer);
  }
  // A raw server that echoes sends the client's own requests back, and its
  // echo of the client's refusals with them: never taken for agreement.
  {
    sim::TcpLineServer echo("127.0.0.1", "0", sim::LineSpeed{115200, 10},
                            [] { return std::make_unique<sim::EchoInstrument>(); });
    NetOpener opener(local, "rfc2217://" + echo.Address(), "", &log);
    std::unique_ptr<SerialDevice> device = opener.Open(1, {9600, 'E', 7, 1});
    const std::optional<DeviceFault> fault = SettleFor(*device, 0.1);
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->reason(), "COM1 (rfc2217://" + echo.Address() + "): " + refused);
  }
  // A server that says nothing: given up 3 s after the connect, by the
  // handed-in time.
  {
    Listener server;
    NetOpener opener(local, server.Url("rfc2217"), "", &log);
    std::unique_ptr<SerialDevice> device = opener.Open(1, {9600, 'E', 7, 1});
    EXPECT_FALSE(SettleFor(*device, 50.0, 10).has_value());
    const int peer = server.Accept();
    ASSERT_GE(peer, 0);
    EXPECT_FALSE(SettleFor(*device, 52.9, 10).has_value());
    const std::optional<DeviceFault> fault = SettleFor(*device, 53.0);
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->reason(), "COM1 (" + server.Url("rfc2217") +
                                   "): the server did not confirm the line settings within 3 s "
                                   "(does it do the COM-PORT option, RFC 2217?)");
    ::close(peer);
  }
}

// The one-byte commands of the demand modes, each the last thing sent
// before the channel closes, as each pass of their menus does. (ser2net
// itself may drop a byte that its client's close follows closely when the
// machine is busy, whatever the client does: its RFC 2217 close is tested
// against a scripted server in net_device_test.cpp.)
constexpr const char* kLastCommands[] = {"C", "T", "Z"};

TEST(RawTcp, CommandSentJustBeforeTheCloseReachesThePortThroughSocat) {
  if (Installed("socat").empty()) GTEST_SKIP() << "socat is not installed";
  Pty pty;
  Peer socat("socat", [&](int port, const std::string&) {
    return std::vector<std::string>{
        "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
        "FILE:" + pty.slavePath() + ",raw,echo=0"};
  });
  Channel channel("tcp://127.0.0.1:" + std::to_string(socat.port()));
  for (const char* command : kLastCommands) {
    channel.port.Open("COM1:9600,E,7,1,CS,DS,CD");
    channel.port.Write(command);
    channel.port.Close();
    EXPECT_EQ(ReadFor(pty.master(), 1), command);
  }
}

}  // namespace
}  // namespace sd::platform
