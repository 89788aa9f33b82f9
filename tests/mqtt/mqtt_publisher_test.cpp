// The publisher against a real mosquitto on the loopback: every record
// arrives once and in order with the status around it, a broker restarted
// mid-stream loses none, a killed publisher leaves its last will, a refused
// user is final, and a broker that is not there or never answers is tried
// again and again with the records kept. Skipped where mosquitto is absent.
#include "mqtt/mqtt_publisher.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <netdb.h>

#include <set>

#include "platform/system.h"

#include "tests/mqtt/broker_support.h"

namespace sd::mqtt {
namespace {

using testing::Broker;
using testing::Drive;
using testing::Listener;
using testing::SettingsFor;
using testing::Subscriber;
using testing::Told;

std::string Record(int i) {
  return "{\"seq\":" + std::to_string(i) + "}";
}

MqttUrl UrlOf(const std::string& text) {
  std::string error;
  return *ParseMqttUrl(text, error);
}

// The records in the order they first came; a record that came again after
// a reconnect (allowed at QoS 1) counts once.
std::vector<std::string> FirstArrivals(const std::vector<std::string>& payloads) {
  std::vector<std::string> first;
  std::set<std::string> seen;
  for (const std::string& payload : payloads) {
    if (seen.insert(payload).second) first.push_back(payload);
  }
  return first;
}

std::vector<std::string> Records(int from, int to) {
  std::vector<std::string> records;
  for (int i = from; i < to; ++i) records.push_back(Record(i));
  return records;
}

class MqttPublisherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testing::Installed("mosquitto").empty()) GTEST_SKIP() << "mosquitto is not installed";
  }
};

TEST_F(MqttPublisherTest, EveryRecordArrivesOnceInOrderBetweenOnlineAndOffline) {
  Broker broker;
  ASSERT_TRUE(broker.ok()) << broker.Log();
  Subscriber plant(broker.port(), "plant/scale1");
  ASSERT_TRUE(plant.Subscribed());
  Told told;
  MqttPublisher publisher(SettingsFor(UrlOf(broker.Url("plant/scale1"))), told.Say(),
                          testing::Now());
  constexpr int kRecords = 3000;
  // Records come while it connects and while it sends, as from a line.
  for (int i = 0; i < kRecords; ++i) {
    publisher.Publish(Record(i), testing::Now());
    if (i % 100 == 0) testing::Pump(publisher);
  }
  ASSERT_TRUE(Drive(publisher, [&] { return publisher.Unacknowledged() == 0; })) << told.All();
  ASSERT_TRUE(plant.WaitFor([](auto& messages) { return messages.size() >= kRecords + 1; }));
  publisher.Close(testing::Now());
  ASSERT_TRUE(Drive(publisher, [&] { return publisher.Closed(); }));
  ASSERT_TRUE(plant.WaitFor([](auto& messages) { return messages.size() >= kRecords + 2; }));

  const std::vector<Subscriber::Message> messages = plant.Messages();
  EXPECT_EQ(messages.front().topic, "plant/scale1/status");
  EXPECT_EQ(messages.front().payload, "online");
  EXPECT_EQ(messages.back().topic, "plant/scale1/status");
  EXPECT_EQ(messages.back().payload, "offline");
  EXPECT_EQ(plant.On("plant/scale1"), Records(0, kRecords));
  ASSERT_EQ(told.lines.size(), 1u) << told.All();
  EXPECT_EQ(told.Count("connected to 127.0.0.1:" + std::to_string(broker.port()) +
                       ", publishing to plant/scale1"),
            1);
  // Who subscribes later learns that the instrument is gone.
  Subscriber late(broker.port(), "plant/scale1");
  ASSERT_TRUE(late.WaitFor([](auto& messages) { return !messages.empty(); }));
  EXPECT_EQ(late.Messages().front().payload, "offline");
  EXPECT_TRUE(late.Messages().front().retained);
}

TEST_F(MqttPublisherTest, ABrokerRestartedMidStreamLosesNoRecord) {
  // The broker keeps the plant's session and what it had taken over its
  // restart, as a plant's broker does; the publisher must send the rest.
  testing::BrokerConfig config;
  config.persistence = true;
  Broker broker(config);
  ASSERT_TRUE(broker.ok()) << broker.Log();
  Subscriber plant(broker.port(), "line/2", "historian");
  ASSERT_TRUE(plant.Subscribed());
  Told told;
  MqttPublisher publisher(SettingsFor(UrlOf(broker.Url("line/2"))), told.Say(), testing::Now());
  int next = 0;
  auto feed = [&](int until) {
    for (; next < until; ++next) {
      publisher.Publish(Record(next), testing::Now());
      testing::Pump(publisher);
    }
  };
  feed(400);
  ASSERT_TRUE(Drive(publisher, [&] { return plant.Messages().size() > 100; })) << told.All();
  broker.Stop();
  feed(800);  // some of these went out before the publisher saw the broker go
  ASSERT_TRUE(Drive(publisher, [&] { return told.Count("lost the broker") == 1; })) << told.All();
  feed(1000);
  EXPECT_FALSE(publisher.Online());
  EXPECT_GT(publisher.Unacknowledged(), 0u);
  ASSERT_TRUE(broker.Start()) << broker.Log();
  ASSERT_TRUE(Drive(
      publisher, [&] { return publisher.Online(); }, 30))
      << told.All();
  feed(1200);
  ASSERT_TRUE(Drive(publisher, [&] { return publisher.Unacknowledged() == 0; })) << told.All();
  ASSERT_TRUE(plant.WaitFor([&](auto& messages) {
    std::vector<std::string> records;
    for (auto& message : messages) {
      if (message.topic == "line/2") records.push_back(message.payload);
    }
    return FirstArrivals(records).size() >= 1200;
  })) <<
      [&] {
        const std::vector<std::string> came = plant.On("line/2");
        const std::set<std::string> got(came.begin(), came.end());
        std::string missing;
        for (const std::string& record : Records(0, 1200)) {
          if (!got.count(record)) missing += record + " ";
        }
        return missing + "\n" + told.All() + broker.Log();
      }();
  EXPECT_EQ(FirstArrivals(plant.On("line/2")), Records(0, 1200));
  EXPECT_EQ(told.Count("connected again to"), 1) << told.All();
  EXPECT_EQ(publisher.Dropped(), 0u);
}

TEST_F(MqttPublisherTest, AQuietConnectionIsKeptAliveByItsPings) {
  Broker broker;
  ASSERT_TRUE(broker.ok()) << broker.Log();
  Subscriber plant(broker.port(), "quiet");
  ASSERT_TRUE(plant.Subscribed());
  Told told;
  MqttSettings settings = SettingsFor(UrlOf(broker.Url("quiet")));
  settings.keepAlive = 5;  // the least the library takes
  MqttPublisher publisher(settings, told.Say(), testing::Now());
  ASSERT_TRUE(Drive(publisher, [&] { return publisher.Online(); })) << told.All();
  // Longer than the broker waits for a silent client (one and a half
  // keep-alives, checked by mosquitto every few seconds: it drops one
  // without pings after about 12 s), with nothing to send: the pings go out
  // when due, and the broker keeps the connection.
  const double quietUntil = testing::Now() + 14;
  Drive(
      publisher, [&] { return testing::Now() >= quietUntil || !publisher.Online(); }, 15);
  EXPECT_TRUE(publisher.Online()) << told.All();
  publisher.Publish(Record(0), testing::Now());
  ASSERT_TRUE(Drive(publisher, [&] { return publisher.Unacknowledged() == 0; }));
  EXPECT_EQ(told.lines.size(), 1u) << told.All();
}

TEST_F(MqttPublisherTest, AKilledPublisherLeavesOfflineAsItsLastWill) {
  Broker broker;
  ASSERT_TRUE(broker.ok()) << broker.Log();
  Subscriber plant(broker.port(), "scale/7");
  ASSERT_TRUE(plant.Subscribed());
  const pid_t child = ::fork();
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    MqttPublisher publisher(SettingsFor(UrlOf(broker.Url("scale/7"))), nullptr, testing::Now());
    publisher.Publish(Record(1), testing::Now());
    Drive(
        publisher, [] { return false; }, 60);
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  const bool online = plant.WaitFor([](auto& messages) { return messages.size() >= 2; });
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(online);
  ASSERT_TRUE(plant.WaitFor([](auto& messages) { return messages.size() >= 3; }));
  EXPECT_EQ(plant.On("scale/7/status"), (std::vector<std::string>{"online", "offline"}));
  EXPECT_EQ(plant.On("scale/7"), Records(1, 2));
  Subscriber late(broker.port(), "scale/7");
  ASSERT_TRUE(late.WaitFor([](auto& messages) { return !messages.empty(); }));
  EXPECT_EQ(late.Messages().front().payload, "offline");
  EXPECT_TRUE(late.Messages().front().retained);
}

TEST_F(MqttPublisherTest, ARefusedUserIsFinalWithTheBrokersReason) {
  testing::BrokerConfig config;
  config.user = "plant";
  config.password = "weigh-4-real";
  Broker broker(config);
  ASSERT_TRUE(broker.ok()) << broker.Log();
  struct Case {
    const char* user;
    const char* password;
    bool online;
  };
  const Case cases[] = {
      {"plant", "weigh-4-real", true},
      {"plant", "wrong-secret", false},
      {"nobody", "weigh-4-real", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    Told told;
    MqttSettings settings = SettingsFor(UrlOf(broker.Url("w")));
    settings.user = c.user;
    settings.password = c.password;
    MqttPublisher publisher(settings, told.Say(), testing::Now());
    publisher.Publish(Record(0), testing::Now());
    ASSERT_TRUE(Drive(publisher,
                      [&] {
                        return publisher.Failed() ||
                               (publisher.Online() && publisher.Unacknowledged() == 0);
                      }))
        << c.user << "\n"
        << told.All();
    EXPECT_EQ(publisher.Online(), c.online) << c.user;
    if (!c.online) {
      EXPECT_EQ(publisher.failure(),
                "the broker refused the connection: Connection Refused: not authorised.")
          << c.user;
      EXPECT_EQ(told.All(), "");
      EXPECT_EQ(publisher.Undelivered(), "1 record not acknowledged by the broker at 127.0.0.1:" +
                                             std::to_string(broker.port()) + " (" +
                                             publisher.failure() + ")");
      EXPECT_EQ(publisher.Unacknowledged(), 1u);
      EXPECT_EQ(publisher.PollFd(), -1);
    }
    EXPECT_EQ(told.All().find("weigh-4-real"), std::string::npos);
  }
}

TEST_F(MqttPublisherTest, ABrokerThatNeverAnswersIsTriedAgainAndTheRecordsKept) {
  Listener silent;  // takes the connection, reads the CONNECT, says nothing
  std::vector<int> taken;
  Told told;
  MqttSettings settings =
      SettingsFor(UrlOf("mqtt://127.0.0.1:" + std::to_string(silent.port) + "/t"));
  settings.connackWait = 0.5;
  MqttPublisher publisher(settings, told.Say(), testing::Now());
  for (int i = 0; i < 3; ++i) publisher.Publish(Record(i), testing::Now());
  const bool triedAgain = Drive(publisher, [&] {
    pollfd waiting{silent.fd, POLLIN, 0};
    if (::poll(&waiting, 1, 0) == 1)
      taken.push_back(::accept4(silent.fd, nullptr, nullptr, SOCK_CLOEXEC));
    return taken.size() >= 3;
  });
  for (int fd : taken) ::close(fd);
  ASSERT_TRUE(triedAgain) << told.All();
  EXPECT_EQ(told.All(), "cannot reach the broker at 127.0.0.1:" + std::to_string(silent.port) +
                            " (the broker did not answer the connection in 0.5 s); trying again, "
                            "records are kept (up to 10000)\n");
  EXPECT_FALSE(publisher.Online());
  EXPECT_EQ(publisher.Unacknowledged(), 3u);
  EXPECT_EQ(publisher.Undelivered(),
            "3 records not acknowledged by the broker at 127.0.0.1:" + std::to_string(silent.port) +
                " (the broker did not answer the connection in 0.5 s)");
}

TEST_F(MqttPublisherTest, ABrokerNotYetThereGetsTheNewestRecordsOnceItComes) {
  std::unique_ptr<Listener> closed = std::make_unique<Listener>(false);  // refuses connections
  const int port = closed->port;
  Told told;
  MqttSettings settings = SettingsFor(UrlOf("mqtt://127.0.0.1:" + std::to_string(port) + "/t"));
  settings.queueLimit = 5;
  MqttPublisher publisher(settings, told.Say(), testing::Now());
  for (int i = 0; i < 8; ++i) publisher.Publish(Record(i), testing::Now());
  ASSERT_TRUE(Drive(publisher, [&] { return told.Count("Connection refused") > 0; }));
  EXPECT_EQ(publisher.Dropped(), 3u);
  EXPECT_EQ(publisher.Unacknowledged(), 5u);
  EXPECT_EQ(publisher.Undelivered(),
            "5 records not acknowledged by the broker at 127.0.0.1:" + std::to_string(port) +
                " (Connection refused); 3 records dropped while the "
                "queue was full");
  closed.reset();
  // The broker comes up on the port the publisher keeps trying.
  testing::BrokerConfig config;
  config.port = port;
  Broker broker(config);
  ASSERT_TRUE(broker.ok()) << broker.Log();
  Subscriber plant(broker.port(), "t");
  ASSERT_TRUE(plant.Subscribed());
  ASSERT_TRUE(Drive(
      publisher, [&] { return publisher.Unacknowledged() == 0; }, 40))
      << told.All();
  ASSERT_TRUE(plant.WaitFor([](auto& messages) { return messages.size() >= 6; }));
  EXPECT_EQ(plant.On("t"), Records(3, 8));
  EXPECT_EQ(publisher.Undelivered(), "3 records dropped while the queue was full");
  EXPECT_EQ(plant.On("t/status"), std::vector<std::string>{"online"});
  const std::string name = "127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(told.All(), "cannot reach the broker at " + name +
                            " (Connection refused); trying again, "
                            "records are kept (up to 5)\n"
                            "the queue is full (5 records): the oldest records are dropped\n"
                            "connected to " +
                            name +
                            ", publishing to t (5 records kept to send)\n"
                            "3 records were dropped, the oldest, while the queue was full\n");
}

// A certificate authority of the test's own, named `name`, in `dir`;
// with `server`, a certificate it signed for 127.0.0.1 too.
bool MakeAuthority(const std::string& dir, const std::string& name, bool server) {
  const std::string openssl = testing::Installed("openssl");
  const std::string quiet = " >/dev/null 2>&1";
  const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  std::string command = openssl + " req -x509" + key + " -keyout " + dir + "/" + name +
                        ".key -out " + dir + "/" + name + ".crt -days 1 -subj /CN=" + name + quiet;
  if (server) {
    std::ofstream(dir + "/san.cnf") << "subjectAltName=IP:127.0.0.1\n";
    command += " && " + openssl + " req" + key + " -keyout " + dir + "/server.key -out " + dir +
               "/server.csr -subj /CN=127.0.0.1" + quiet + " && " + openssl + " x509 -req -in " +
               dir + "/server.csr -CA " + dir + "/" + name + ".crt -CAkey " + dir + "/" + name +
               ".key -CAcreateserial -days 1 -extfile " + dir + "/san.cnf -out " + dir +
               "/server.crt" + quiet;
  }
  return !openssl.empty() && std::system(command.c_str()) == 0;
}

TEST_F(MqttPublisherTest, OverTlsOnlyABrokerSignedByTheGivenAuthorityIsTrusted) {
  // The plant's software on a plain listener, the publisher on the TLS one.
  std::string folder = std::filesystem::temp_directory_path() / "mqtt-tls-XXXXXX";
  const std::string dir = ::mkdtemp(folder.data());
  struct Remove {
    std::string dir;
    ~Remove() { std::filesystem::remove_all(dir); }
  } remove{dir};
  if (!MakeAuthority(dir, "plant-ca", true) || !MakeAuthority(dir, "other-ca", false)) {
    GTEST_SKIP() << "openssl cannot make the test's certificates";
  }
  int tlsPort = 0;
  {
    Listener probe(false);
    tlsPort = probe.port;
  }
  testing::BrokerConfig config;
  config.extra = "listener " + std::to_string(tlsPort) + " 127.0.0.1\ncafile " + dir +
                 "/plant-ca.crt\ncertfile " + dir + "/server.crt\nkeyfile " + dir + "/server.key\n";
  Broker broker(config);
  ASSERT_TRUE(broker.ok()) << broker.Log();
  Subscriber plant(broker.port(), "secure");
  ASSERT_TRUE(plant.Subscribed());
  const std::string url = "mqtts://127.0.0.1:" + std::to_string(tlsPort) + "/secure";
  struct Case {
    const char* ca;
    bool delivered;
  };
  const Case cases[] = {{"plant-ca.crt", true}, {"other-ca.crt", false}};
  for (const Case& c : cases) {
    Told told;
    MqttSettings settings = SettingsFor(UrlOf(url));
    settings.caFile = dir + "/" + c.ca;
    MqttPublisher publisher(settings, told.Say(), testing::Now());
    publisher.Publish(Record(0), testing::Now());
    if (c.delivered) {
      ASSERT_TRUE(Drive(publisher, [&] { return publisher.Unacknowledged() == 0; })) << told.All();
      ASSERT_TRUE(plant.WaitFor([](auto& messages) { return messages.size() >= 2; }));
      EXPECT_EQ(plant.On("secure"), Records(0, 1));
    } else {
      ASSERT_TRUE(Drive(publisher, [&] { return !told.lines.empty(); })) << told.All();
      EXPECT_EQ(told.Count("cannot reach the broker at 127.0.0.1:" + std::to_string(tlsPort) +
                           " (the TLS handshake failed"),
                1)
          << told.All();
      EXPECT_EQ(publisher.Unacknowledged(), 1u);
    }
  }
  MqttSettings missing = SettingsFor(UrlOf(url));
  missing.caFile = dir + "/none.crt";
  try {
    MqttPublisher publisher(missing, nullptr, testing::Now());
    ADD_FAILURE() << "a CA file that is not there was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot read the CA file " + dir + "/none.crt");
  }
}

// The system's calls, but a name server of the test's own for one name:
// it answers 127.0.0.1, or never answers at all.
class NameServer : public platform::System {
 public:
  explicit NameServer(bool answers) : answers_(answers) {}
  int Resolve(const char* host, const char* port, const addrinfo& hints, addrinfo** out) override {
    const bool asked =
        std::string(host) == "broker.plant.test" && !(hints.ai_flags & AI_NUMERICHOST);
    if (!asked) return System::Resolve(host, port, hints, out);
    if (!answers_) {
      for (;;) ::pause();  // in the lookup's child, until it is killed
    }
    return System::Resolve("127.0.0.1", port, hints, out);
  }

 private:
  bool answers_;
};

TEST_F(MqttPublisherTest, ABrokersNameIsLookedUpWithoutHoldingUpTheWait) {
  Broker broker;
  ASSERT_TRUE(broker.ok()) << broker.Log();
  Subscriber plant(broker.port(), "t");
  ASSERT_TRUE(plant.Subscribed());
  const std::string name = "broker.plant.test:" + std::to_string(broker.port());
  struct Case {
    bool answers;
    std::string told;
  };
  const Case cases[] = {
      {true, "connected to " + name + ", publishing to t"},
      {false, name + " (the name server did not answer in 0.5 s); trying again"},
  };
  for (const Case& c : cases) {
    NameServer names(c.answers);
    Told told;
    MqttSettings settings = SettingsFor(UrlOf("mqtt://" + name + "/t"));
    settings.connackWait = 0.5;
    {
      MqttPublisher publisher(settings, told.Say(), testing::Now(), &names);
      publisher.Publish(Record(0), testing::Now());
      // The lookup's descriptor is what the wait watches, not a blocked call.
      EXPECT_GE(publisher.PollFd(), 0);
      ASSERT_TRUE(Drive(
          publisher, [&] { return told.Count(c.told) == 1; }, 10))
          << told.All();
      if (c.answers) {
        ASSERT_TRUE(Drive(publisher, [&] { return publisher.Unacknowledged() == 0; }));
        ASSERT_TRUE(plant.WaitFor([](auto& messages) { return messages.size() >= 2; }));
        EXPECT_EQ(plant.On("t"), Records(0, 1));
      } else {
        EXPECT_EQ(publisher.Unacknowledged(), 1u);
      }
    }
    // No lookup's child outlives the publisher: the broker is the one child.
    const std::string self = std::to_string(::getpid());
    std::ifstream children("/proc/" + self + "/task/" + self + "/children");
    std::string pids;
    std::getline(children, pids);
    EXPECT_EQ(pids, std::to_string(broker.pid()) + " ");
  }
}

}  // namespace
}  // namespace sd::mqtt
