// The network port on real sockets on the loopback: the raw stream against
// scalesim's TCP line server, and the faults a technician meets (a closed
// port, a connect that never completes, a connection dropped while open, a
// server that never reads).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "console/keys.h"
#include "platform/monotonic_clock.h"
#include "platform/net_device.h"
#include "platform/net_opener.h"
#include "platform/serial_opener.h"
#include "port/device_fault.h"
#include "port/scale_port.h"
#include "sim/echo_instrument.h"
#include "sim/tcp_line_server.h"
#include "tests/platform/net_test_support.h"

namespace sd::platform {
namespace {

using testing::Channel;
using testing::Listener;
using testing::PollIo;
using testing::RecordingLog;
using testing::ScriptedServer;
using testing::SettleFor;

constexpr const char* kOpen = "COM1:9600,E,7,1,CS,DS,CD";

std::unique_ptr<sim::TcpLineServer> EchoServer(const std::string& host) {
  return std::make_unique<sim::TcpLineServer>(host, "0", sim::LineSpeed{115200, 10}, [] {
    return std::make_unique<sim::EchoInstrument>();
  });
}

struct RawCase {
  const char* name;
  const char* listen;
  std::string (*url)(const std::string& address);
};

class RawStream : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawStream, CarriesEveryByteBothWaysAndOpensAgain) {
  const RawCase& c = GetParam();
  std::unique_ptr<sim::TcpLineServer> server;
  try {
    server = EchoServer(c.listen);
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no server on " << c.listen << " here (" << e.what() << ")";
  }
  const std::string url = c.url(server->Address());
  Channel channel(url);
  channel.port.Open(kOpen);
  const std::string bytes = std::string("W\xFF\r\x00\x11", 5) + "end";
  channel.port.Write(bytes);
  EXPECT_EQ(channel.port.Read(bytes.size()), bytes) << url;
  EXPECT_TRUE(channel.log.Has("NET COM1 (" + url + ") connected to ")) << channel.log.All();
  EXPECT_TRUE(channel.log.Has("OPEN COM1:9600,E,7,1,CS,DS,CD"));
  channel.port.Close();
  // The channel opens again, as every mode reopens it.
  channel.port.Open(kOpen);
  channel.port.Write("again");
  EXPECT_EQ(channel.port.Read(5), "again") << url;
}

INSTANTIATE_TEST_SUITE_P(
    NetPort, RawStream,
    ::testing::Values(
        RawCase{"ByAddress", "127.0.0.1", [](const std::string& a) { return "tcp://" + a; }},
        // localhost may stand for ::1 before 127.0.0.1: the next address is tried.
        RawCase{"ByName", "127.0.0.1",
                [](const std::string& a) { return "tcp://localhost" + a.substr(a.rfind(':')); }},
        RawCase{"ByIpv6Address", "::1", [](const std::string& a) { return "tcp://" + a; }}),
    [](const ::testing::TestParamInfo<RawCase>& info) { return std::string(info.param.name); });

TEST(NetPort, ServerServesOneClientAtATimeAndTheNextAfterIt) {
  auto server = EchoServer("127.0.0.1");
  Channel first("tcp://" + server->Address());
  Channel second("tcp://" + server->Address());
  first.port.Open(kOpen);
  first.port.Write("1");
  ASSERT_EQ(first.port.Read(1), "1");
  // A second client is let in and closed at once: its channel reports the drop.
  second.port.Open(kOpen);
  EXPECT_THROW(
      {
        for (int i = 0; i < 200; ++i) {
          second.port.Count();
          second.console.Wait(second.console.Now() + 0.01);
        }
      },
      DeviceFault);
  first.port.Close();
  second.port.Close();
  second.port.Open(kOpen);
  second.port.Write("2");
  EXPECT_EQ(second.port.Read(1), "2");
}

TEST(NetPort, ClosedPortIs68WithTheSystemsReasonInTheLog) {
  Listener closed(false);  // bound, not listening: the system refuses the connect
  Channel channel(closed.Url());
  try {
    channel.port.Open(kOpen);
    FAIL() << "opened a closed port";
  } catch (const DeviceFault& fault) {
    EXPECT_EQ(fault.code(), kDeviceUnavailable);
    EXPECT_EQ(fault.reason(), "COM1 (" + closed.Url() + "): cannot connect to 127.0.0.1 port " +
                                  std::to_string(closed.port) + " (Connection refused)");
  }
  EXPECT_TRUE(channel.log.Has("FAULT 68 COM1 (" + closed.Url() + "): cannot connect"));
  EXPECT_FALSE(channel.port.IsOpen());
  EXPECT_FALSE(channel.log.Has("OPEN "));
}

TEST(NetPort, UnknownHostAndMalformedUrlAre68WithTheReason) {
  struct Case {
    const char* url;
    const char* reason;
  };
  const Case cases[] = {
      {"tcp://no-such-host.invalid:2000", "COM1 (tcp://no-such-host.invalid:2000): cannot find "},
      {"rfc2217://host", "COM1 (rfc2217://host): the port number is missing (HOST:PORT)"},
  };
  for (const Case& c : cases) {
    Channel channel(c.url);
    try {
      channel.port.Open(kOpen);
      FAIL() << c.url;
    } catch (const DeviceFault& fault) {
      EXPECT_EQ(fault.code(), kDeviceUnavailable);
      EXPECT_EQ(fault.reason().rfind(c.reason, 0), 0u) << fault.reason();
    }
  }
}

TEST(NetPort, ConnectThatDoesNotCompleteGivesUpAfter3Seconds) {
  // A listener that takes no connection and whose queue is full: the
  // system leaves the next connect waiting for ever.
  Listener full(true, 0);
  int filler[2] = {-1, -1};
  for (int& fd : filler) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(full.port));
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  DeviceOpener local("/nonexistent", "/nonexistent");
  RecordingLog log;
  NetOpener opener(local, full.Url(), "", &log);
  std::unique_ptr<SerialDevice> device = opener.Open(1, {9600, 'E', 7, 1});
  double wakeBy = 0;
  // The connect's time is handed in: at 0 it starts, at 2.9 s it still waits.
  EXPECT_FALSE(device->Settle(100.0, wakeBy));
  EXPECT_EQ(wakeBy, 103.0);
  EXPECT_GE(device->PollFd(), 0);
  EXPECT_FALSE(device->Settle(102.9, wakeBy));
  try {
    device->Settle(103.0, wakeBy);
    FAIL() << "a connect that never completed was taken";
  } catch (const DeviceFault& fault) {
    EXPECT_EQ(fault.code(), kDeviceUnavailable);
    EXPECT_EQ(fault.reason(), "COM1 (" + full.Url() + "): cannot connect to 127.0.0.1 port " +
                                  std::to_string(full.port) + " (timed out after 3 s)");
  }
  EXPECT_EQ(device->PollFd(), -1);
  for (int fd : filler) ::close(fd);
}

// Reads what the client sends until `text` has come; false if it never does.
bool ReadUntil(int peer, ScriptedServer& server, const std::string& text) {
  std::string got;
  char buffer[4096];
  while (got.find(text) == std::string::npos) {
    if (!server.Wait(peer, POLLIN)) return false;
    const ssize_t n = ::read(peer, buffer, sizeof buffer);
    if (n <= 0) return false;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// Ends the connection with a reset rather than an orderly close.
void Reset(int peer) {
  const linger abort{1, 0};
  ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

TEST(NetPort, ConnectionDroppedWhileOpenIs57WithItsReasonAndDeviceOnceAndIsNotPolledAgain) {
  struct Case {
    const char* scheme;
    bool reset;
    const char* reason;
  };
  const Case cases[] = {
      {"tcp", false, "connection closed by the far end"},
      {"tcp", true, "connection reset"},
      {"rfc2217", false, "connection closed by the far end"},
      {"rfc2217", true, "connection reset"},
  };
  for (const Case& c : cases) {
    const bool telnet = std::string(c.scheme) == "rfc2217";
    ScriptedServer server([&](int peer, ScriptedServer& self) {
      if (telnet) ScriptedServer::Send(peer, testing::AgreeTo9600E71());
      if (!ReadUntil(peer, self, "go")) return;
      if (c.reset) Reset(peer);
    });
    const std::string url = server.Url(c.scheme);
    Channel channel(url);
    channel.port.Open(kOpen);
    channel.port.Write("go");
    const std::string expected = "COM1 (" + url + "): " + c.reason;
    try {
      for (int i = 0; i < 200; ++i) {
        channel.port.Count();
        channel.console.Wait(channel.console.Now() + 0.02);
      }
      ADD_FAILURE() << url << ": the drop was not seen";
    } catch (const DeviceFault& fault) {
      EXPECT_EQ(fault.code(), kDeviceIoError) << url;
      EXPECT_EQ(fault.reason(), expected);
    }
    EXPECT_EQ(channel.port.PollFd(), -1) << "a dropped connection would wake every wait at once";
    EXPECT_TRUE(channel.log.Has("FAULT 57 " + expected)) << channel.log.All();
    channel.port.Close();
  }
}

TEST(NetPort, Rfc2217DataThatComesWithTheLastConfirmationIsKept) {
  // An instrument that talks without being asked: its first frame may come
  // in the same segment as the server's last confirmation.
  ScriptedServer server([](int peer, ScriptedServer& self) {
    ScriptedServer::Send(peer, testing::AgreeTo9600E71() + "\x02 0012.5\r");
    ReadUntil(peer, self, "end");
  });
  Channel channel(server.Url("rfc2217"));
  channel.port.Open(kOpen);
  const LineRead frame = channel.port.ReadLine();
  EXPECT_TRUE(frame.complete);
  EXPECT_EQ(frame.text, "\x02 0012.5");
  channel.port.Write("end");
}

TEST(NetPort, ServerThatNeverReadsStallsTheSendInto24) {
  Listener server;
  Channel channel(server.Url());
  channel.port.Open("COM1:19200,N,8,1,CS,DS,CD");
  const int peer = server.Accept();  // accepted, never read
  ASSERT_GE(peer, 0);
  const std::string chunk(512, 'x');
  const double start = MonotonicSeconds();
  int code = 0;
  for (int i = 0; i < 20000 && code == 0; ++i) {
    try {
      channel.port.Write(chunk);
    } catch (const DeviceFault& fault) {
      code = fault.code();
    }
  }
  EXPECT_EQ(code, kDeviceTimeout);
  // The sends fill the system's buffers, then one waits its 1.3 s and gives up.
  EXPECT_LT(MonotonicSeconds() - start, 30.0);
  ::close(peer);
}

TEST(NetPort, Rfc2217ServerThatDropsTheConnectionBeforeAgreeingIsTriedAgainWithin3Seconds) {
  // A device server still closing its last client closes the next at once.
  Listener server;
  DeviceOpener local("/nonexistent", "/nonexistent");
  RecordingLog log;
  NetOpener opener(local, server.Url("rfc2217"), "", &log);
  std::unique_ptr<SerialDevice> device = opener.Open(1, {9600, 'E', 7, 1});
  double wakeBy = 0;
  EXPECT_FALSE(device->Settle(10.0, wakeBy));
  ::close(server.Accept());
  EXPECT_FALSE(SettleFor(*device, 10.05, 20));
  EXPECT_EQ(device->PollFd(), -1) << "nothing to poll until the next try";
  EXPECT_FALSE(device->Settle(10.1, wakeBy));
  EXPECT_DOUBLE_EQ(wakeBy, 10.15);
  // The server's close shows as a reset when the client's first bytes were unread.
  EXPECT_TRUE(log.Has("; connecting again")) << log.All();
  // The next connection is answered: the option, then the four settings.
  EXPECT_FALSE(device->Settle(10.2, wakeBy));
  const int peer = server.Accept();
  ASSERT_GE(peer, 0);
  const char bytes[] =
      "\xFF\xFD\x2C"
      "\xFF\xFA\x2C\x65\x00\x00\x25\x80\xFF\xF0\xFF\xFA\x2C\x66\x07\xFF\xF0"
      "\xFF\xFA\x2C\x67\x03\xFF\xF0\xFF\xFA\x2C\x68\x01\xFF\xF0";
  const std::string answer(bytes, sizeof bytes - 1);
  ASSERT_EQ(::write(peer, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
  EXPECT_TRUE(SettleFor(*device, 10.3)) << log.All();
  ::close(peer);
}

TEST(NetPort, Rfc2217PortHeldByAnotherClientIsTriedAFewTimesWithinTheConnectsTimeAndNamed) {
  // What a server serving another client does with the next: closes it,
  // resets it, or agrees to the options and says so in text before it closes.
  enum class Away { kClose, kReset, kSayInUse };
  const Away cases[] = {Away::kClose, Away::kReset, Away::kSayInUse};
  for (const Away away : cases) {
    Listener server;
    DeviceOpener local("/nonexistent", "/nonexistent");
    RecordingLog log;
    NetOpener opener(local, server.Url("rfc2217"), "", &log);
    std::unique_ptr<SerialDevice> device = opener.Open(1, {9600, 'E', 7, 1});
    double now = 20.0;
    double wakeBy = 0;
    int connections = 0;
    try {
      for (int round = 0; round < 40; ++round) {
        device->Settle(now, wakeBy);
        const int peer = server.Accept();
        ASSERT_GE(peer, 0) << "no connection at " << now;
        ++connections;
        if (away == Away::kReset) Reset(peer);
        if (away == Away::kSayInUse) {
          ScriptedServer::Send(peer, "\xFF\xFB\x03\xFF\xFD\x03\xFF\xFD\x2CPort already in use\r\n");
        }
        ::close(peer);
        // The device sees the close at the same moment, then waits for its next try.
        for (int i = 0; i < 200 && device->PollFd() >= 0; ++i) {
          device->Settle(now, wakeBy);
          pollfd p{device->PollFd(), POLLIN, 0};
          ::poll(&p, device->PollFd() >= 0 ? 1 : 0, 10);
        }
        ASSERT_GT(wakeBy, now);
        now = wakeBy;
      }
      FAIL() << "a server that turns every connection away was taken";
    } catch (const DeviceFault& fault) {
      EXPECT_EQ(fault.code(), kDeviceUnavailable);
      EXPECT_EQ(fault.reason(), "COM1 (" + server.Url("rfc2217") +
                                    "): the server closed the connection at once: the port may "
                                    "be in use by another client");
    }
    // A few tries, later each time, all within the connect's 3 s.
    EXPECT_EQ(connections, 4) << log.All();
    EXPECT_LT(now, 23.0);
  }
}

// Drives `device` from the handed-in time `now` in steps of `step`, up to
// `passes` passes; the fault it raises, and the time it raised it at.
std::optional<DeviceFault> SettleStepping(SerialDevice& device, double& now, double step,
                                          int passes) {
  double wakeBy = 0;
  try {
    for (int pass = 0; pass < passes; ++pass, now += step) {
      if (device.Settle(now, wakeBy)) return std::nullopt;
      pollfd p{device.PollFd(), POLLIN, 0};
      ::poll(&p, device.PollFd() >= 0 ? 1 : 0, 10);
    }
  } catch (const DeviceFault& fault) {
    return fault;
  }
  return std::nullopt;
}

TEST(NetPort, Rfc2217ServerThatStreamsWhileTheOpenIsSetUpIsGivenUpAfterItsTime) {
  struct Case {
    const char* name;
    std::string first;    // sent once
    std::string pattern;  // then sent without end, as fast as it is taken
  };
  const Case cases[] = {
      {"IAC NOP", "", "\xFF\xF1"},
      {"0xFF", "", "\xFF\xFF"},
      {"NUL", "", std::string(1, '\0')},
      {"an endless subnegotiation", "\xFF\xFD\x2C\xFF\xFA\x2C\x65", "x"},
      {"an option storm", "", "\xFF\xFB\x07\xFF\xFD\x09\xFF\xFC\x05\xFF\xFE\x0B"},
  };
  for (const Case& c : cases) {
    ScriptedServer server([&](int peer, ScriptedServer& self) {
      ScriptedServer::Send(peer, c.first);
      self.Stream(peer, c.pattern);
    });
    DeviceOpener local("/nonexistent", "/nonexistent");
    NetOpener opener(local, server.Url("rfc2217"), "", nullptr);
    std::unique_ptr<SerialDevice> device = opener.Open(1, {9600, 'E', 7, 1});
    // Each pass ends however much is waiting, so the deadline is seen on
    // time: connected at once, the open is given up 3 s later.
    const double start = MonotonicSeconds();
    double now = 0;
    const std::optional<DeviceFault> fault = SettleStepping(*device, now, 0.1, 60);
    ASSERT_TRUE(fault.has_value()) << c.name;
    EXPECT_EQ(fault->code(), kDeviceUnavailable) << c.name;
    EXPECT_EQ(fault->reason(), "COM1 (" + server.Url("rfc2217") +
                                   "): the server did not confirm the line settings within 3 s "
                                   "(does it do the COM-PORT option, RFC 2217?)")
        << c.name;
    EXPECT_LE(now, 3.25) << c.name;
    EXPECT_LT(MonotonicSeconds() - start, 10.0) << c.name << ": a pass waited for the stream";
  }
}

TEST(NetPort, EscGivesUpAnOpenWhoseServerStreamsWithoutEnd) {
  ScriptedServer server([](int peer, ScriptedServer& self) { self.Stream(peer, "\xFF\xF1"); });
  Channel channel(server.Url("rfc2217"));
  int waits = 0;
  channel.io.beforeWait = [&] {
    if (++waits == 3) channel.io.typed = keys::kEsc;
  };
  const double start = MonotonicSeconds();
  EXPECT_THROW(channel.port.Open(kOpen), OpenAbandoned);
  EXPECT_LT(MonotonicSeconds() - start, 2.5);
  EXPECT_TRUE(channel.log.Has("open given up (Esc)")) << channel.log.All();
}

// A server that floods option requests and reads nothing: the answers wait
// for room, the wait and the keyboard do not.
std::string OptionFlood() {
  return "\xFF\xFB\x07\xFF\xFD\x09";
}
constexpr int kSmallReceiveBuffer = 4096;

// The real calls, with a send buffer as small as a slow link leaves: the
// client's side fills after a few kilobytes rather than megabytes.
class SmallSendBuffer : public System {
 public:
  int SetOption(int fd, int level, int name, int value) override {
    System::SetOption(fd, SOL_SOCKET, SO_SNDBUF, kSmallReceiveBuffer);
    return System::SetOption(fd, level, name, value);
  }
};

TEST(NetPort, Rfc2217ServerThatFloodsOptionsAndNeverReadsIsTheStalledSendWhileOpening) {
  ScriptedServer server(
      [](int peer, ScriptedServer& self) {
        ScriptedServer::Send(peer, "\xFF\xFD\x2C");
        self.Stream(peer, OptionFlood());
      },
      kSmallReceiveBuffer);
  DeviceOpener local("/nonexistent", "/nonexistent");
  SmallSendBuffer sys;
  NetOpener opener(local, server.Url("rfc2217"), "", nullptr, sys);
  std::unique_ptr<SerialDevice> device = opener.Open(1, {9600, 'E', 7, 1});
  double now = 0;
  const std::optional<DeviceFault> fault = SettleStepping(*device, now, 0.02, 150);
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->code(), kDeviceUnavailable);
  EXPECT_EQ(fault->reason(),
            "COM1 (" + server.Url("rfc2217") + "): the server does not take the output");
  // A second after the answers stopped moving, not at the settings' time-out.
  EXPECT_LT(now, 2.5);
}

TEST(NetPort, Rfc2217OptionFloodAfterTheOpenKeepsEveryReadShortThenIsTheStalledSend) {
  ScriptedServer server(
      [](int peer, ScriptedServer& self) {
        ScriptedServer::Send(peer, testing::AgreeTo9600E71());
        self.Stream(peer, OptionFlood());
      },
      kSmallReceiveBuffer);
  const std::string url = server.Url("rfc2217");
  Channel channel(url);
  channel.port.Open(kOpen);
  double longest = 0;
  int code = 0;
  const double start = MonotonicSeconds();
  while (code == 0 && MonotonicSeconds() - start < 10) {
    const double before = MonotonicSeconds();
    try {
      channel.port.Count();
      channel.port.Drop(channel.port.Count());
      channel.console.Wait(channel.console.Now() + 0.01);
    } catch (const DeviceFault& fault) {
      code = fault.code();
    }
    longest = std::max(longest, MonotonicSeconds() - before);
  }
  // Esc is seen at every wait: no read waits for the server to take an answer.
  EXPECT_LT(longest, 0.5);
  EXPECT_EQ(code, kDeviceTimeout);
  EXPECT_TRUE(channel.log.Has("FAULT 24 COM1 (" + url + "): the server does not take the output"))
      << channel.log.All();
}

// What a client sent: its data, and the values of its SET-CONTROL requests.
void SplitTelnet(std::string_view bytes, std::string& data, std::string& controls) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\xFF') {
      data.push_back(bytes[i]);
    } else if (i + 1 < bytes.size() && bytes[i + 1] == '\xFF') {
      data.push_back(bytes[++i]);
    } else if (i + 1 < bytes.size() && bytes[i + 1] == '\xFA') {
      const std::size_t end = bytes.find("\xFF\xF0", i);
      if (end == std::string_view::npos) return;
      const std::string_view sub = bytes.substr(i + 2, end - i - 2);
      if (sub.size() == 3 && sub[0] == '\x2C' && sub[1] == '\x05') controls.push_back(sub[2]);
      i = end + 1;
    } else {
      i += 2;  // WILL, WONT, DO or DONT and its option
    }
  }
}

TEST(NetPort, Rfc2217CommandSentJustBeforeTheCloseReachesAServerThatAnswersTheCloseFirst) {
  // As a port manager serves: what one read brought goes to the instrument
  // only once the answers to its requests have been sent, and a failed
  // answer drops it. The client's last command and its DTR and RTS requests
  // come in one read here: the server reads up to the client's end.
  for (const char* command : {"C", "T", "Z"}) {
    std::string forwarded;
    std::string controls;
    {
      ScriptedServer server([&](int peer, ScriptedServer& self) {
        ScriptedServer::Send(peer, testing::AgreeTo9600E71());
        std::string read;
        char buffer[4096];
        ssize_t n = 0;
        while (self.Wait(peer, POLLIN) && (n = ::read(peer, buffer, sizeof buffer)) > 0) {
          read.append(buffer, static_cast<std::size_t>(n));
        }
        std::string data;
        SplitTelnet(read, data, controls);
        bool answered = true;
        for (const char value : controls) {
          const std::string answer = std::string("\xFF\xFA\x2C\x69", 4) + value + "\xFF\xF0";
          answered = answered && ScriptedServer::Send(peer, answer);
        }
        if (answered) forwarded = data;
      });
      Channel channel(server.Url("rfc2217"));
      channel.port.Open(kOpen);
      channel.port.Write(command);
      channel.port.Close();
    }
    EXPECT_EQ(forwarded, command);
    // Flow control off, DTR and RTS on at the open; DTR and RTS off at the close.
    EXPECT_EQ(controls, "\x01\x08\x0B\x09\x0C");
  }
}

TEST(NetPort, CloseWaitsForTheServersEndAtMostItsBound) {
  // A server that reads and never closes its end.
  ScriptedServer server([](int peer, ScriptedServer& self) {
    ScriptedServer::Send(peer, testing::AgreeTo9600E71());
    char buffer[4096];
    while (self.Wait(peer, POLLIN) && ::read(peer, buffer, sizeof buffer) > 0) {
    }
    self.Wait(peer, 0);
  });
  Channel channel(server.Url("rfc2217"));
  channel.port.Open(kOpen);
  const double start = MonotonicSeconds();
  channel.port.Close();
  const double took = MonotonicSeconds() - start;
  EXPECT_GE(took, 0.15);
  EXPECT_LT(took, 1.0);
}

}  // namespace
}  // namespace sd::platform
